#pragma once

// The Search tab: the model's ranked items while something is typed, the recently opened items
// while nothing is. It decides what Return, Ctrl+Return, a Ctrl-click, Ctrl+C, Ctrl+V and
// Backspace do to the selected row, fills the footer, and builds the results view. Applications,
// files and folders open through `openURL` (the composition installs the platform's opener; files
// are opened, never run); opening this program from its own search opens its settings.
// Main thread only.
#include "framework/capability_tab_content.h"
#include "quicksearch/items/quick_search_filter.h"
#include "quicksearch/items/quick_search_item.h"
#include "quicksearch/items/quick_search_text.h"
#include "quicksearch/stores/recent_item_store.h"

#include <QHash>
#include <QIcon>
#include <QObject>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vl::foundation {
class ShellPreferences;
}

namespace vl::quicksearch {

class QuickSearchModel;

class SearchTabContent final : public QObject, public app::CapabilityTabContent {
    Q_OBJECT
public:
    SearchTabContent(QuickSearchModel& model, foundation::ShellPreferences* shell, QObject* parent = nullptr);

    // Opens a result's address in its default application and reports whether it opened, on the
    // main thread. By default nothing opens and the completion never runs.
    std::function<void(const QUrl&, std::function<void(bool)>)> openURL = [](const QUrl&, std::function<void(bool)>) {};
    // Shows the address selected in the file manager.
    std::function<void(const QUrl&)> revealInFiles = [](const QUrl&) {};
    // The filter chosen in the panel now; none when there is none or the panel is gone.
    std::function<std::optional<QuickSearchFilter>()> filter = [] { return std::nullopt; };
    // Called with every emoji copied or pasted, before the copy or paste.
    std::function<void(const QuickSearchEmoji&)> useEmoji = [](const QuickSearchEmoji&) {};
    // Copy and paste a snippet's text; installed while the snippets capability is there.
    std::function<void(const QuickSearchSnippet&, const app::QuickSearchContentActions&)> copySnippet;
    std::function<void(const QuickSearchSnippet&, const app::QuickSearchContentActions&)> pasteSnippet;
    // The icon of an application, file or folder; by default the desktop's icon for it.
    std::function<QIcon(const QuickSearchResult&)> iconFor;

    QuickSearchModel& model() const { return m_model; }
    int hides() const { return m_hides; }

    // ---- the contract ---------------------------------------------------------------------------
    core::QuickSearchTab tab() const override { return m_tab; }
    std::optional<app::QuickSearchQueryBinding> queryBinding() const override;
    bool resetsSelectionWhileTyping() const override { return true; }
    int rowCount(const QString& query) const override;
    void activate(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void activateWithCommand(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void commandClick(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void copy(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    void paste(int row, const QString& query, const app::QuickSearchContentActions& actions) override;
    bool deleteRow(int row, const QString& query) override;
    app::QuickSearchFooterActions footerActions(int row, const QString& query) const override;
    void didBecomeCurrent(const app::QuickSearchContentActions& actions) override;
    void didStopBeingCurrent() override;
    QWidget* resultsView(const app::QuickSearchContentContext& context) override;

    // ---- building blocks --------------------------------------------------------------------------
    static bool isBlank(const QString& query);
    std::vector<QuickSearchItem> visibleItems() const;
    std::vector<RecentItem> visibleRecentItems() const;
    std::optional<QuickSearchItem> itemAtRow(int row, const QString& query) const;
    std::optional<RecentItem> recentItemAtRow(int row, const QString& query) const;
    void openResult(const QuickSearchResult& result, const app::QuickSearchContentActions& actions);
    void reveal(const QuickSearchResult& result, const app::QuickSearchContentActions& actions);
    void chooseEmoji(const QuickSearchEmoji& emoji, bool paste, const app::QuickSearchContentActions& actions);
    std::vector<QuickSearchItem> itemsForQuery(const QString& query) const;
    std::vector<QUrl> recentURLsForQuery(const QString& query) const;
    std::set<core::Capability> enabledCapabilities() const;
    std::vector<core::QuickSearchTab> shownTabs() const;
    QIcon icon(const QuickSearchResult& result);

private:
    core::QuickSearchTab m_tab = core::QuickSearchTab::search();
    QuickSearchModel& m_model;
    foundation::ShellPreferences* m_shell;
    int m_hides = 0;
    QHash<QString, QIcon> m_icons;
};

} // namespace vl::quicksearch
