#pragma once

// Timers, delays and debounces go through a Scheduler, so tests can run them in virtual time
// (ManualScheduler) while the program uses Qt timers (QtScheduler).
//
// A scheduler is confined to the thread that created it (in practice the main thread): call
// schedule() and ScheduledCall::cancel() there; callbacks and sleeping coroutines resume there.
// Only the cancellation of a sleep may come from any thread. Destroying a scheduler drops its
// pending calls unrun; a coroutine still sleeping on it then never resumes.
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

#include "support/cancellation_token.h"

namespace vl::support {

// A handle to one scheduled call. Copies refer to the same call; a default-constructed handle
// refers to none. Dropping the handle does not cancel the call.
class ScheduledCall {
public:
    ScheduledCall() = default;

    // The callback will not run. No effect once it has run or when already cancelled.
    void cancel();
    // Scheduled and neither run nor cancelled yet.
    bool isPending() const;

private:
    friend class Scheduler;
    struct State {
        bool pending = true;
        std::function<void()> callback;
        std::function<void()> onCancel;
    };
    explicit ScheduledCall(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

class Scheduler {
public:
    Scheduler();
    virtual ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs `callback` once after `delay` (a negative delay counts as zero), unless cancelled.
    virtual ScheduledCall schedule(std::chrono::milliseconds delay, std::function<void()> callback) = 0;

    // Suspends the calling coroutine for `delay`. Yields true when the delay elapsed, false when
    // `token` was cancelled first (at once when it already is). A cancelled sleep resumes on the
    // next turn of this thread's event loop, for every scheduler, virtual or not. As with every
    // QCoro task, the timer starts when sleep() is called.
    QCoro::Task<bool> sleep(std::chrono::milliseconds delay, CancellationToken token = {});

protected:
    // For implementations: a pending call around `callback`; `onCancel` (optional) releases the
    // implementation's resources when the call is cancelled.
    static ScheduledCall makeCall(std::function<void()> callback, std::function<void()> onCancel = {});
    // Runs the call's callback when still pending; afterwards it is no longer pending.
    static void fire(const ScheduledCall& call);

private:
    struct WakeTarget;
    std::shared_ptr<WakeTarget> m_wakeTarget;
};

} // namespace vl::support
