#pragma once

// A caller parked until someone resumes it, exactly once, with a value or an error. The first
// resume wins; later ones are ignored. Resuming before the caller has parked hands the outcome
// over at once when it parks. Main thread.
#ifndef Q_MOC_RUN
#include <coroutine>
#endif
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace vl::speech {

template <class T>
class Parked {
public:
    Parked() : m_state(std::make_shared<State>()) {}

    bool isResumed() const { return m_state->resumed; }
    void resume(T value) { settle(std::move(value), nullptr); }
    void fail(std::exception_ptr error) { settle(std::nullopt, std::move(error)); }

    auto operator co_await() const noexcept { return Awaiter{m_state}; }

private:
    struct State {
        bool resumed = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
    };

    void settle(std::optional<T> value, std::exception_ptr error)
    {
        if (m_state->resumed)
            return;
        m_state->resumed = true;
        m_state->value = std::move(value);
        m_state->error = std::move(error);
        if (auto waiter = std::exchange(m_state->waiter, {}))
            waiter.resume();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->resumed; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            return std::move(*state->value);
        }
    };

    std::shared_ptr<State> m_state;
};

} // namespace vl::speech
