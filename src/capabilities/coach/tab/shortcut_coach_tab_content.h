#pragma once

// The Hotkeys tab of Quick Search: the coach history newest first, filtered by the search text,
// with a "Clear All" button. Rows can be selected but not activated, copied, pasted or deleted.
//
// Main thread only.
#include "capabilities/coach/history/shortcut_coach_history.h"

#include "framework/capability_tab_content.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace vl::coach {

class ShortcutCoachTabContent final : public app::CapabilityTabContent {
public:
    enum class Outcome { off, nothing, rows };
    struct Rows {
        Outcome outcome = Outcome::nothing;
        std::vector<shortcuts::CoachingEvent> events;
    };

    static QString turnedOffTitle() { return QStringLiteral("Shortcut Coach is turned off"); }
    static QString noMatchTitle() { return QStringLiteral("No matching hotkeys"); }
    static QString clearTitle() { return QStringLiteral("Clear Shortcut Coach history?"); }
    static QString clearMessage() { return QStringLiteral("This permanently removes all saved Shortcut Coach events."); }
    static QString clearLaterFileMessage()
    {
        return QStringLiteral("This permanently removes all saved Shortcut Coach events and replaces the history file "
                              "that a later version of Vellumet wrote.");
    }

    // `isOn`: whether the Shortcut Coach is among the enabled capabilities.
    ShortcutCoachTabContent(core::QuickSearchTab tab, ShortcutCoachHistory& history, std::function<bool()> isOn);
    ~ShortcutCoachTabContent() override;

    // The events a query lists: those whose action, application or shortcut (as stored, or as the
    // Linux desktop writes it: "Ctrl+N") contain the trimmed query, ignoring case.
    Rows rows(const QString& query) const;
    ShortcutCoachHistory& history() const { return *m_history; }

    core::QuickSearchTab tab() const override { return m_tab; }
    bool resetsSelectionWhileTyping() const override { return false; }
    bool showsGrid(const QString&) const override { return false; }
    int rowCount(const QString& query) const override;
    void activate(int, const QString&, const app::QuickSearchContentActions&) override {}
    void activateWithCommand(int, const QString&, const app::QuickSearchContentActions&) override {}
    void commandClick(int, const QString&, const app::QuickSearchContentActions&) override {}
    void copy(int, const QString&, const app::QuickSearchContentActions&) override {}
    void paste(int, const QString&, const app::QuickSearchContentActions&) override {}
    bool deleteRow(int, const QString&) override { return false; }
    QWidget* resultsView(const app::QuickSearchContentContext& context) override;

private:
    core::QuickSearchTab m_tab;
    QPointer<ShortcutCoachHistory> m_history;
    std::function<bool()> m_isOn;
    std::shared_ptr<ShortcutCoachTabContent*> m_self;
};

} // namespace vl::coach
