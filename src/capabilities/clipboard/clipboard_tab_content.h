#pragma once

// The Clipboard tab of the Quick Search panel: which history entries it lists for the query and
// the "/" filter, and what its keys do. Return, Ctrl+Return and Ctrl+C copy the selected item,
// Ctrl+V pastes it, Delete deletes it and Ctrl+E edits an image. It owns no data: every call reads
// the history's entries afresh.
#include "framework/capability_tab_content.h"
#include "capabilities/clipboard/clipboard_history_service.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace vl::clipboard {

// The panel's "/" filters as far as this tab honours them; `other` stands for every filter of
// another tab, which lists nothing here.
enum class ClipboardTabFilter { text, images, links, today, thisWeek, other };

// An http or https address with a host, nothing around it but white space.
bool isWebLink(const QString& text);

class ClipboardTabContent final : public app::CapabilityTabContent {
public:
    struct Environment {
        ClipboardHistoryService* clipboard = nullptr;
        // The panel's active filter; none without one (or once the panel is gone).
        std::function<std::optional<ClipboardTabFilter>()> filter;
        // The ScreenGrabs capability is on (it installs the image editor).
        std::function<bool()> isScreenGrabsOn;
        // The registered tab (its primary title and secondary actions).
        core::QuickSearchTab tab{QStringLiteral("clipboard")};
        // The clock of the Today and This Week filters; none: the system's.
        std::function<QDateTime()> now;
    };

    static constexpr int shownLimit = 50;

    explicit ClipboardTabContent(Environment environment);
    ~ClipboardTabContent() override;

    std::vector<ClipboardEntry> shownEntries(const QString& query) const;
    std::optional<ClipboardEntry> entry(int row, const QString& query) const;
    std::vector<QUuid> shownEntryIDs(const QString& query) const;

    core::QuickSearchTab tab() const override { return m_environment.tab; }
    bool resetsSelectionWhileTyping() const override { return false; }
    int rowCount(const QString& query) const override;
    void activate(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void copy(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void paste(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    bool canPaste(int row, const QString& query) const override;
    bool deleteRow(int row, const QString& query) override;
    app::QuickSearchFooterActions footerActions(int row, const QString& query) const override;
    std::set<QString> commandKeys() const override { return {QStringLiteral("e")}; }
    void performCommandKey(const QString& character, int row, const QString& query,
                           const app::QuickSearchContentActions& actions) override;
    bool handlesCommandClicks() const override { return true; }
    QWidget* resultsView(const app::QuickSearchContentContext& context) override;

private:
    bool passesFilter(const ClipboardEntry& entry, ClipboardTabFilter filter, const QDateTime& now) const;
    bool matchesQuery(const ClipboardEntry& entry, const QString& query) const;

    Environment m_environment;
    // Held by the results view's click closure, so a view outliving the content does nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vl::clipboard
