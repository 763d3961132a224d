#include "platform/input/synthetic_event_ledger.h"

#include <algorithm>

namespace vl::platform {

SyntheticEventLedger::SyntheticEventLedger(const support::Clock& clock, std::chrono::milliseconds lifetime)
    : m_clock(clock)
    , m_lifetime(lifetime)
{
}

void SyntheticEventLedger::dropExpired(std::chrono::milliseconds now) const
{
    while (!m_entries.empty() && now - m_entries.front().postedAt > m_lifetime)
        m_entries.pop_front();
}

void SyntheticEventLedger::notePosted(quint32 desktopKey, KeyEventKind kind)
{
    const auto now = m_clock.elapsed();
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    m_entries.push_back({desktopKey, kind, now});
}

bool SyntheticEventLedger::takeMatching(quint32 desktopKey, KeyEventKind kind)
{
    const auto now = m_clock.elapsed();
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) {
        return entry.desktopKey == desktopKey && entry.kind == kind;
    });
    if (found == m_entries.end())
        return false;
    m_entries.erase(found);
    return true;
}

std::size_t SyntheticEventLedger::pendingCount() const
{
    const auto now = m_clock.elapsed();
    std::lock_guard lock(m_mutex);
    dropExpired(now);
    return m_entries.size();
}

} // namespace vl::platform
