#include "capabilities/coach/history/shortcut_coach_history.h"

#include "capabilities/coach/shortcut_coach_log.h"

#include <algorithm>

namespace vl::coach {

using shortcuts::CoachingEvent;

ShortcutCoachHistory::ShortcutCoachHistory(std::shared_ptr<EventPersistence> persistence, qint64 capacity,
                                           QObject* parent)
    : QObject(parent)
    , m_persistence(std::move(persistence))
    , m_capacity(capacity)
    , m_limit(capacity)
{
    std::vector<CoachingEvent> loaded;
    try {
        loaded = m_persistence->load();
    } catch (const std::exception& error) {
        shortcutCoachFailureLog().record(QStringLiteral("history-read"), error);
    }
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const CoachingEvent& a, const CoachingEvent& b) { return a.occurredAt > b.occurredAt; });
    m_limit = std::max<qint64>(m_capacity, qint64(loaded.size()));
    m_events = std::move(loaded);
}

void ShortcutCoachHistory::record(const CoachingEvent& event)
{
    std::vector<CoachingEvent> events = m_events;
    events.insert(events.begin(), event);
    setEvents(events);
    if (qint64(m_events.size()) > m_limit) {
        events.resize(size_t(m_limit));
        setEvents(std::move(events));
    }
    m_persistence->save(m_events);
}

void ShortcutCoachHistory::clear()
{
    setEvents({});
    setLimit(m_capacity);
    m_persistence->remove();
}

void ShortcutCoachHistory::setEvents(std::vector<CoachingEvent> events)
{
    if (events == m_events)
        return;
    m_events = std::move(events);
    Q_EMIT eventsChanged();
}

void ShortcutCoachHistory::setLimit(qint64 limit)
{
    if (limit == m_limit)
        return;
    m_limit = limit;
    Q_EMIT limitChanged();
}

} // namespace vl::coach
