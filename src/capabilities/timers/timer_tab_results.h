#pragma once

// The Timers tab's results: why the tab is empty (capability off, store not active, nothing
// typed and no timers), or the rows of the tab grouped under "New Timer", "Finished", "Running"
// and "Paused", each with its icon or progress ring, title, second line and countdown or badge.
// Redrawn once a second while a timer runs or something is typed, and whenever the store changes.
//
// Main thread only.
#include "capabilities/timers/timer_tab_content.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;
class QVBoxLayout;

namespace vl::timers {

class TimerRowWindow;

class TimerTabResults final : public QWidget {
    Q_OBJECT
public:
    using Click = std::function<void(const core::QuickSearchClick&, const TimerTabRow&)>;

    static QString turnedOffTitle() { return QStringLiteral("Timer is turned off"); }
    static QString inactiveTitle() { return QStringLiteral("Timers start once Vellumet is set up"); }
    static QString emptyTitle() { return QStringLiteral("Type a duration, like 5m or tea 25, and press Return"); }

    TimerTabResults(TimerStore& store, std::function<bool()> isCapabilityEnabled, QString query, int selection,
                    Click click, QWidget* parent = nullptr);

    // The header above a row: its group's title when the row before it is of another group.
    static std::optional<QString> headerTitle(const TimerTabRow& row, const TimerTabRow* before);
    static QString groupTitle(const TimerTabRow& row);
    static QString title(const TimerTabRow& row);
    static std::optional<QString> subtitle(const TimerTabRow& row, const QDateTime& now);
    static QString spokenLabel(const TimerTabRow& row, const QDateTime& now);
    static QString spokenDuration(double seconds);
    // What the row shows at its end: the countdown (empty: none) and the badge (empty: none).
    static QString countdown(const TimerTabRow& row, const QDateTime& now);
    static QString badge(const TimerTabRow& row);
    static double fractionLeft(const TimerItem& item, const QDateTime& now);

    // Whether the one-second refresh runs now.
    bool isTicking() const;

private:
    void rebuild();

    QPointer<TimerStore> m_store;
    std::function<bool()> m_isCapabilityEnabled;
    QString m_query;
    int m_selection;
    Click m_click;
    QTimer* m_tick;
    QVBoxLayout* m_box;
    // The list of rows while one is shown.
    QPointer<TimerRowWindow> m_rows;
};

} // namespace vl::timers
