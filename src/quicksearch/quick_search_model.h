#pragma once

// The model behind the Search tab: the typed query and the ranked items for it. For each query it
// gathers the matching applications, the commands, the capability actions, snippets and emoji,
// ranks them, and appends the files and folders that the file search finds once it answers. It
// owns the recent items and the application usage, and offers the recent items the tab shows
// while nothing is typed. Main thread only.
#include "quicksearch/stores/application_usage_store.h"
#include "quicksearch/file_searching_seam.h"
#include "quicksearch/items/quick_search_item.h"
#include "quicksearch/stores/recent_item_store.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::quicksearch {

class QuickSearchModel : public QObject {
    Q_OBJECT
public:
    static constexpr size_t applicationLimit = 12;
    static constexpr size_t fileLimit = 30;

    struct Options {
        // None: made with the default files.
        RecentItemStore* recentItems = nullptr;
        ApplicationUsageStore* applicationUsage = nullptr;
        foundation::FileManager* fileManager = nullptr;
        // None: no file search.
        QuickSearchFileSearching* fileSearching = nullptr;
        bool searchesFiles = true;
        // Whether the model may touch the file system and the desktop at all; without it there
        // are no stores of its own on disk... nor file searches.
        bool reachesDesktop = true;
    };

    explicit QuickSearchModel(Options options, QObject* parent = nullptr);
    ~QuickSearchModel() override;

    const QString& query() const { return m_query; }
    // Every assignment runs the update; observers hear only of a change.
    void setQuery(const QString& query);
    const std::vector<QuickSearchItem>& items() const { return m_items; }

    RecentItemStore& recentItems() { return *m_recentItems; }
    ApplicationUsageStore& applicationUsage() { return *m_applicationUsage; }
    // The recent items without this application itself, newest first.
    std::vector<RecentItem> shownRecentItems() const;

    // The installed applications (from the applications provider); this application itself is
    // left out. Refreshes the items of the current query.
    void setApplications(const std::vector<QuickSearchResult>& applications);
    const std::vector<QuickSearchResult>& applications() const { return m_applications; }
    bool searchesFiles() const { return m_searchesFiles; }

    // Providers, replaced by the composition root and the emoji picker.
    std::function<std::vector<QuickSearchSnippet>(const QString& text)> snippets = [](const QString&) {
        return std::vector<QuickSearchSnippet>{};
    };
    std::function<std::vector<QuickSearchEmoji>(const QString& text)> emoji = [](const QString&) {
        return std::vector<QuickSearchEmoji>{};
    };
    std::function<std::vector<QuickSearchAction>()> actions = [] { return std::vector<QuickSearchAction>{}; };
    // The commands offered; QuickSearchCommand::all() unless replaced.
    std::function<std::vector<QuickSearchCommand>()> commands = [] { return QuickSearchCommand::all(); };

    // An application result that is this program itself.
    static bool isExcludedApplication(const QuickSearchResult& result);
    // The applications whose name contains the text, best first (name score plus usage).
    std::vector<QuickSearchResult> matchingApplications(const QString& text) const;

Q_SIGNALS:
    void queryChanged();
    void itemsChanged();

private:
    void update();
    void applyFileResults(const QString& text, const std::vector<QuickSearchResult>& found);
    void publish(const QString& text, const std::vector<QuickSearchResult>& matches,
                 std::vector<QuickSearchResult> files);
    void setItems(std::vector<QuickSearchItem> items);

    std::unique_ptr<RecentItemStore> m_ownRecentItems;
    std::unique_ptr<ApplicationUsageStore> m_ownApplicationUsage;
    RecentItemStore* m_recentItems;
    ApplicationUsageStore* m_applicationUsage;
    QuickSearchFileSearching* m_fileSearching;
    bool m_searchesFiles;
    QString m_query;
    // The text of the current file search; empty when none is running.
    QString m_searchedText;
    std::vector<QuickSearchItem> m_items;
    std::vector<QuickSearchResult> m_applications;
    std::vector<QString> m_foldedNames;
};

} // namespace vl::quicksearch
