#include "support/scheduler.h"

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <mutex>
#include <utility>

namespace vl::support {

void ScheduledCall::cancel()
{
    if (!m_state || !m_state->pending)
        return;
    m_state->pending = false;
    m_state->callback = nullptr;
    if (auto onCancel = std::exchange(m_state->onCancel, nullptr))
        onCancel();
}

bool ScheduledCall::isPending() const
{
    return m_state && m_state->pending;
}

ScheduledCall Scheduler::makeCall(std::function<void()> callback, std::function<void()> onCancel)
{
    auto state = std::make_shared<ScheduledCall::State>();
    state->callback = std::move(callback);
    state->onCancel = std::move(onCancel);
    return ScheduledCall(std::move(state));
}

void Scheduler::fire(const ScheduledCall& call)
{
    const auto& state = call.m_state;
    if (!state || !state->pending)
        return;
    // Not pending while it runs, so the callback cancelling its own call is harmless.
    state->pending = false;
    state->onCancel = nullptr;
    auto callback = std::exchange(state->callback, nullptr);
    if (callback)
        callback();
}

// Cancellation may arrive on any thread; the sleeper must resume on the scheduler's thread. The
// cancellation callback posts to this object, which lives there. The mutex makes the post and the
// scheduler's destruction exclusive, so a late cancellation never posts to a deleted object.
struct Scheduler::WakeTarget {
    std::mutex mutex;
    QObject* context = nullptr;
};

Scheduler::Scheduler() : m_wakeTarget(std::make_shared<WakeTarget>())
{
    m_wakeTarget->context = new QObject;
}

Scheduler::~Scheduler()
{
    QObject* context = nullptr;
    {
        std::lock_guard lock(m_wakeTarget->mutex);
        context = std::exchange(m_wakeTarget->context, nullptr);
    }
    delete context;
}

namespace {

struct SleepState {
    std::coroutine_handle<> sleeper;
    bool done = false;
    bool elapsed = false;
    ScheduledCall call;
    CancellationRegistration registration;
};

// Runs on the scheduler's thread, once: whichever of the timer and the cancellation comes first.
void wake(const std::shared_ptr<SleepState>& state, bool elapsed)
{
    if (state->done)
        return;
    state->done = true;
    state->elapsed = elapsed;
    state->call.cancel();
    state->sleeper.resume();
}

} // namespace

QCoro::Task<bool> Scheduler::sleep(std::chrono::milliseconds delay, CancellationToken token)
{
    struct Awaiter {
        Scheduler& scheduler;
        std::chrono::milliseconds delay;
        const CancellationToken& token;
        // Owned by the sleeping frame; the callbacks only hold weak references, so a finished
        // sleep leaves nothing behind in the scheduler or the token.
        std::shared_ptr<SleepState> state = std::make_shared<SleepState>();

        bool await_ready() const { return token.isCancelled(); }
        void await_suspend(std::coroutine_handle<> sleeper)
        {
            state->sleeper = sleeper;
            std::weak_ptr<SleepState> weak = state;
            state->call = scheduler.schedule(delay, [weak] {
                if (auto s = weak.lock())
                    wake(s, true);
            });
            state->registration = token.onCancelled([weak, target = scheduler.m_wakeTarget] {
                std::lock_guard lock(target->mutex);
                if (!target->context)
                    return;
                QMetaObject::invokeMethod(
                    target->context,
                    [weak] {
                        if (auto s = weak.lock())
                            wake(s, false);
                    },
                    Qt::QueuedConnection);
            });
        }
        bool await_resume() const { return state->elapsed; }
    };
    // A named awaiter: g++ 12 destroys a temporary awaiter twice when co_await does not suspend.
    Awaiter awaiter{*this, delay, token};
    const bool elapsed = co_await awaiter;
    co_return elapsed;
}

} // namespace vl::support
