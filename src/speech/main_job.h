#pragma once

// A background job of the main thread: the work starts at once, any number of callers may await
// its outcome (each gets the value, or the same exception), and it can be asked to cancel (the
// work sees it through its token). The handle is a cheap shared copy; the work keeps itself alive.
#include "support/cancellation_token.h"
#include "support/shared_task.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vl::speech {

template <class T>
class MainJob {
public:
    using Work = std::function<QCoro::Task<T>(support::CancellationToken)>;

    static MainJob start(Work work)
    {
        MainJob job;
        job.m_state = std::make_shared<State>(work, job.m_source);
        kick(job.m_state->shared);
        return job;
    }

    void cancel() const { m_source.cancel(); }
    bool isCancelled() const { return m_source.isCancelled(); }
    bool isValid() const { return bool(m_state); }
    // Identity of the job, for "is this still the same job".
    const void* identity() const { return m_state.get(); }

    auto operator co_await() const noexcept { return m_state->shared.operator co_await(); }

private:
    struct State {
        State(Work work, support::CancellationSource source)
            : shared([work = std::move(work), token = source.token()] { return work(token); })
        {
        }
        support::SharedTask<T> shared;
    };

    static QCoro::Task<> kick(support::SharedTask<T> shared)
    {
        try {
            co_await shared;
        } catch (...) {
        }
    }

    mutable support::CancellationSource m_source;
    std::shared_ptr<State> m_state;
};

} // namespace vl::speech
