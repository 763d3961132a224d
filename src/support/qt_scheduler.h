#pragma once

// The production scheduler: one single-shot QTimer per call, on the creating thread's event loop.
#include <memory>

#include "support/scheduler.h"

class QObject;

namespace vl::support {

class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;

    // Precondition: called on the thread that created the scheduler.
    ScheduledCall schedule(std::chrono::milliseconds delay, std::function<void()> callback) override;

private:
    // Parent of the pending timers: destroying the scheduler stops them.
    std::unique_ptr<QObject> m_timers;
};

} // namespace vl::support
