#pragma once

// Owns every timer of the application: keeps the list, writes it to the timers file after every
// change, notices when running timers reach their end and turns them into finished timers, which
// it reports with how late they were noticed. Ends are wall-clock moments, so a timer keeps its
// end across sleep and across a quit and relaunch: one that ended meanwhile finishes, late, at the
// next check. Checks run when the store is turned on, at the earliest end (through the scheduler)
// and on every wake from sleep. Turning the store off discards every timer.
//
// Main thread only. The scheduler and the wake events are held, not owned.
#include "capabilities/timers/timer_item.h"
#include "foundation/json_file_store.h"
#include "foundation/lenient_list.h"
#include "platform/timers/system_wake_events.h"
#include "platform/timers/timer_scheduling.h"

#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::timers {

// A timer that has just finished, as stored afterwards, and how long after its end it was found.
struct TimerFinish {
    TimerItem item;
    double lateness = 0; // seconds, 0 or more
    friend bool operator==(const TimerFinish&, const TimerFinish&) = default;
};

// Read record by record: one damaged timer is skipped (and the file kept as a copy), never the list.
using TimersFile = foundation::JSONFileStore<foundation::LenientList<TimerItem>>;

class TimerStore final : public QObject {
    Q_OBJECT
public:
    static constexpr double longestDuration = 86400;

    struct Environment {
        // The timers file; none keeps the timers in memory only.
        std::unique_ptr<TimersFile> file;
        // The current date and time.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // Wakes the finish check at the earliest end (not owned; required).
        platform::TimerScheduling* scheduler = nullptr;
        // Wakes from sleep (not owned); none: no check on wake.
        platform::SystemWakeEvents* wakeEvents = nullptr;
    };

    // The timers file of the product folder: "timers/timers.json", or "timers.json" directly in
    // the product folder when the launch move left it in its old place.
    static std::unique_ptr<TimersFile> standardFile();
    // The production store over standardFile(), loaded, inactive.
    static std::unique_ptr<TimerStore> standard(platform::TimerScheduling& scheduler,
                                                platform::SystemWakeEvents* wakeEvents);

    // Loads the file (once). Inactive.
    explicit TimerStore(Environment environment, QObject* parent = nullptr);
    ~TimerStore() override;

    // Told about timers that have just finished (the earliest end first); nothing until set.
    std::function<void(const std::vector<TimerFinish>&)> onFinish;
    // Told after every change of the stored list; nothing until set.
    std::function<void()> onChange;

    const std::vector<TimerItem>& items() const { return m_items; }
    bool isActive() const { return m_isActive; }
    QDateTime now() const { return m_environment.now(); }
    // Whether a finish check is pending.
    bool hasScheduledCheck() const { return m_scheduled != nullptr; }

    void activate();
    // Stops watching and discards every timer (saving the empty list when there were any).
    void deactivate();

    // A new running timer at the end of the list; scheduled only while active.
    TimerItem start(double duration, const std::optional<QString>& name);
    void togglePause(const QUuid& id);
    // Runs the timer again for its full duration, whatever its state.
    void restart(const QUuid& id);
    void remove(const QUuid& id);
    // Marks every unseen finished timer seen; false (and nothing saved) when there was none.
    bool markFinishedSeen();
    int unseenFinishedCount() const;
    // Finished (latest end first), then running (soonest end first), then paused (stored order).
    std::vector<TimerItem> orderedItems() const;

    // Finishes every running timer whose end has come, then schedules the next check.
    void checkFinished();

Q_SIGNALS:
    void itemsChanged();
    void isActiveChanged();

private:
    void reload();
    void save();
    void setItems(std::vector<TimerItem> items);
    void reschedule();
    void changed();
    TimerItem* find(const QUuid& id);

    Environment m_environment;
    std::vector<TimerItem> m_items;
    std::unique_ptr<platform::TimerScheduledAction> m_scheduled;
    QMetaObject::Connection m_wakeObservation;
    bool m_isActive = false;
};

} // namespace vl::timers
