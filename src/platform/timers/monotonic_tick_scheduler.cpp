#include "platform/timers/monotonic_tick_scheduler.h"

#include "support/qt_scheduler.h"

#include <algorithm>

namespace vl::platform {

namespace {

class Tick final : public TimerScheduledAction {
public:
    explicit Tick(support::ScheduledCall call) : m_call(std::move(call)) {}
    ~Tick() override { m_call.cancel(); }
    void cancel() override { m_call.cancel(); }

private:
    support::ScheduledCall m_call;
};

} // namespace

MonotonicTickScheduler::MonotonicTickScheduler()
    : m_ownScheduler(std::make_unique<support::QtScheduler>()),
      m_ownClock(std::make_unique<support::SystemClock>()),
      m_scheduler(m_ownScheduler.get()),
      m_clock(m_ownClock.get())
{
}

MonotonicTickScheduler::MonotonicTickScheduler(support::Scheduler& scheduler, const support::Clock& clock)
    : m_scheduler(&scheduler), m_clock(&clock)
{
}

MonotonicTickScheduler::~MonotonicTickScheduler() = default;

std::unique_ptr<TimerScheduledAction> MonotonicTickScheduler::schedule(const QDateTime& date,
                                                                       std::function<void()> handler)
{
    const qint64 delay = std::max<qint64>(0, m_clock->now().msecsTo(date));
    return std::make_unique<Tick>(m_scheduler->schedule(std::chrono::milliseconds(delay), std::move(handler)));
}

} // namespace vl::platform
