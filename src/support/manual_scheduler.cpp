#include "support/manual_scheduler.h"

#include "support/precondition.h"

#include <algorithm>

namespace vl::support {

ManualScheduler::ManualScheduler(QDateTime start) : m_start(std::move(start)) {}

ScheduledCall ManualScheduler::schedule(std::chrono::milliseconds delay, std::function<void()> callback)
{
    const auto due = m_elapsed + std::max(delay, std::chrono::milliseconds(0));
    const auto key = std::make_pair(due, m_nextSequence++);
    // Cancelling removes the entry, so a cancelled call never holds on to what it captured.
    ScheduledCall call = makeCall(std::move(callback), [calls = std::weak_ptr<Calls>(m_calls), key] {
        if (auto pending = calls.lock())
            pending->erase(key);
    });
    m_calls->emplace(key, call);
    return call;
}

QDateTime ManualScheduler::now() const
{
    return m_start.addMSecs(m_elapsed.count());
}

void ManualScheduler::advance(std::chrono::milliseconds duration)
{
    VL_PRECONDITION(duration.count() >= 0, "virtual time only moves forward");
    VL_PRECONDITION(!m_advancing, "advance is not called from a scheduled callback");
    m_advancing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_advancing};
    const auto end = m_elapsed + duration;
    Calls& calls = *m_calls;
    while (!calls.empty() && calls.begin()->first.first <= end) {
        auto entry = calls.begin();
        const ScheduledCall call = entry->second;
        m_elapsed = entry->first.first;
        calls.erase(entry);
        fire(call);
    }
    m_elapsed = end;
}

} // namespace vl::support
