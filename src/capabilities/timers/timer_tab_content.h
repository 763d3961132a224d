#pragma once

// The Timers tab of Quick Search. What is typed is read as a timer request: the first row offers
// to start a timer of that duration (or says why it cannot) and every existing timer follows.
// Return starts the typed timer, pauses a running one, resumes a paused one and restarts a
// finished one; the delete command removes a timer. The content keeps no list of its own: every
// operation rebuilds the rows from the query and the store, so the rows always match the store.
//
// Main thread only.
#include "framework/capability_tab_content.h"
#include "capabilities/timers/timer_duration_parser.h"
#include "capabilities/timers/timer_store.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vl::app {
class NotchNoticePresenting;
}

namespace vl::timers {

// One row of the tab: a typed timer to start, an existing timer, or why the typed text cannot be
// started.
struct TimerTabRow {
    struct Start {
        TimerDurationParser::Parsed parsed;
        friend bool operator==(const Start& a, const Start& b)
        {
            return a.parsed.duration == b.parsed.duration && a.parsed.name == b.parsed.name;
        }
    };
    struct Timer {
        TimerItem item;
        friend bool operator==(const Timer&, const Timer&) = default;
    };
    struct TooLong {
        friend bool operator==(const TooLong&, const TooLong&) = default;
    };
    struct Unreadable {
        friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    std::variant<Start, Timer, TooLong, Unreadable> kind;

    friend bool operator==(const TimerTabRow&, const TimerTabRow&) = default;

    // The timer's UUID for a timer row; "new" for the one typed row.
    QString id() const;
    // What Return does, by the row: "Start", "Pause", "Resume", "Restart"; none when it does nothing.
    std::optional<QString> primaryActionTitle() const;
    const TimerItem* timer() const;
};

class TimerTabContent final : public app::CapabilityTabContent {
public:
    struct Environment {
        std::shared_ptr<TimerStore> store;
        // Whether the timer capability is among the enabled ones; empty: never.
        std::function<bool()> isCapabilityEnabled;
        // Shows the started notice (not owned); none: no notice.
        app::NotchNoticePresenting* notices = nullptr;
    };

    TimerTabContent(core::QuickSearchTab tab, Environment environment);
    ~TimerTabContent() override;

    // Run when the tab becomes the shown tab; the module installs it.
    std::function<void()> shown = [] {};

    bool isAvailable() const;
    // The rows for a query over timers in display order.
    static std::vector<TimerTabRow> rows(const QString& query, const std::vector<TimerItem>& ordered);
    // The current rows: none while the tab is unavailable.
    std::vector<TimerTabRow> currentRows(const QString& query) const;
    std::optional<int> indexOfTimer(const QUuid& id, const QString& query) const;
    QStringList rowIDs(const QString& query) const;
    // Keeps the highlight on the timer selected when the results were last built.
    void reselectDrawnTimer();
    void handleClick(const core::QuickSearchClick& click, const TimerTabRow& row,
                     const app::QuickSearchContentContext& context);

    core::QuickSearchTab tab() const override { return m_tab; }
    bool resetsSelectionWhileTyping() const override { return true; }
    int rowCount(const QString& query) const override;
    void activate(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    bool deleteRow(int row, const QString& query) override;
    app::QuickSearchFooterActions footerActions(int row, const QString& query) const override;
    void didBecomeCurrent(const app::QuickSearchContentActions& actions) override;
    // Records the drawn selection and returns the tab's results view.
    QWidget* resultsView(const app::QuickSearchContentContext& context) override;

private:
    struct DrawnSelection {
        QUuid timerID;
        QString query;
        app::QuickSearchContentActions actions;
    };

    core::QuickSearchTab m_tab;
    Environment m_environment;
    std::optional<DrawnSelection> m_drawnSelection;
    // Lets closures handed out hold the content weakly.
    std::shared_ptr<TimerTabContent*> m_self;
};

} // namespace vl::timers
