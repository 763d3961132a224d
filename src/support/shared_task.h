#pragma once

// One asynchronous result with several awaiters. The work is given as a factory and starts on
// the first co_await (QCoro tasks start as soon as they are called, so a ready-made Task could
// not wait for its first awaiter); every awaiter, earlier or later, gets a copy of the same
// result, or the same exception rethrown. Copies of a SharedTask share the one result.
//
// Confined to one thread: start, await and finish it on the thread that created it (in practice
// the main thread). The running work keeps the shared state alive, so awaiters may drop their
// SharedTask while it runs.
#include <QCoro/QCoroTask>

#ifndef Q_MOC_RUN // moc cannot parse <coroutine>; model headers may include this one
#include <coroutine>
#endif
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/precondition.h"

namespace vl::support {

template <class T>
class SharedTask {
public:
    using Factory = std::function<QCoro::Task<T>()>;

    explicit SharedTask(Factory factory) : m_state(std::make_shared<State>())
    {
        VL_PRECONDITION(factory, "a shared task needs work to run");
        m_state->factory = std::move(factory);
    }

    auto operator co_await() const noexcept { return Awaiter{m_state}; }

private:
    struct Unit {};
    using Value = std::conditional_t<std::is_void_v<T>, Unit, T>;

    struct State {
        Factory factory;
        bool started = false;
        bool finished = false;
        std::optional<Value> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    // Runs the work once. Fire-and-forget: QCoro frees the frame when it completes, and the frame's
    // copy of the state keeps everything alive until the last waiter has been resumed.
    static QCoro::Task<> run(std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await state->factory();
                state->value.emplace();
            } else {
                state->value.emplace(co_await state->factory());
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finished = true;
        state->factory = nullptr; // drop what the work captured
        const auto waiters = std::exchange(state->waiters, {});
        for (std::coroutine_handle<> waiter : waiters)
            waiter.resume();
    }

    struct Awaiter {
        std::shared_ptr<State> state;

        bool await_ready() const noexcept { return state->finished; }
        bool await_suspend(std::coroutine_handle<> waiter)
        {
            if (!state->started) {
                state->started = true;
                run(state);
                // The work may have completed without suspending: then do not suspend either.
                if (state->finished)
                    return false;
            }
            state->waiters.push_back(waiter);
            return true;
        }
        T await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };

    std::shared_ptr<State> m_state;
};

} // namespace vl::support
