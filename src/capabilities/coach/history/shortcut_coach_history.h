#pragma once

// Every coaching event the coach has shown, newest first, for the Hotkeys tab. The list is bound
// by `capacity` (1000 in the product), or by the number of stored events when an older file holds
// more, until the history is cleared. Every record rewrites the whole file.
//
// Main thread only.
#include "capabilities/coach/history/event_persistence.h"

#include <QObject>

#include <memory>
#include <vector>

namespace vl::coach {

class ShortcutCoachHistory final : public QObject {
    Q_OBJECT
public:
    // Loads the stored events at once; a failing load is logged ("history-read") and starts empty.
    ShortcutCoachHistory(std::shared_ptr<EventPersistence> persistence, qint64 capacity, QObject* parent = nullptr);

    const std::vector<shortcuts::CoachingEvent>& events() const { return m_events; }
    qint64 capacity() const { return m_capacity; }
    qint64 limit() const { return m_limit; }
    EventPersistence& persistence() const { return *m_persistence; }

    // Puts the event first, trims to the limit and saves; throws the save's error, with the event
    // kept in memory all the same.
    void record(const shortcuts::CoachingEvent& event);
    // Empties the history and its file; never fails.
    void clear();

Q_SIGNALS:
    void eventsChanged();
    void limitChanged();

private:
    void setEvents(std::vector<shortcuts::CoachingEvent> events);
    void setLimit(qint64 limit);

    std::shared_ptr<EventPersistence> m_persistence;
    qint64 m_capacity;
    qint64 m_limit;
    std::vector<shortcuts::CoachingEvent> m_events;
};

} // namespace vl::coach
