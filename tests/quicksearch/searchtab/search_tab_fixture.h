#pragma once

// A Search tab over a real model and real stores in a temporary folder, with content actions
// that record what the tab asks of the panel.
#include "framework/capability_tab_content.h"
#include "quicksearch/items/quick_search_text.h"
#include "quicksearch/quick_search_model.h"
#include "quicksearch/searchtab/search_tab_content.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

namespace vl::quicksearch::test {

struct RecordedActions {
    int dismissals = 0;
    std::vector<int> selectedRows;
    std::vector<QuickSearchText> copied;
    std::vector<QuickSearchText> pasted;
    std::vector<QuickSearchCommand> commands;
    std::vector<bool> confirmations;

    app::QuickSearchContentActions actions();
};

// A file search that answers when told, with the fixture's files whose name holds the text.
class ListedFileSearch final : public QuickSearchFileSearching {
public:
    void setResultsHandler(ResultsHandler handler) override { m_handler = std::move(handler); }
    void search(const QString& text) override { m_text = text; }
    void cancel() override {}
    void answer();
    std::vector<QuickSearchResult> files;

private:
    ResultsHandler m_handler;
    QString m_text;
};

class SearchTabFixture {
public:
    // Types the query and lets the file search answer.
    void type(const QString& query);

    SearchTabFixture();

    QuickSearchResult application(const QString& name) const;
    QuickSearchResult file(const QString& relativePath) const;
    // Opening answers with `opens`; when `deferred`, the answer waits for answerOpen().
    void answerOpen(bool opened);

    QTemporaryDir dir;
    ListedFileSearch fileSearch;
    std::unique_ptr<RecentItemStore> recents;
    std::unique_ptr<ApplicationUsageStore> usage;
    std::unique_ptr<QuickSearchModel> model;
    std::unique_ptr<SearchTabContent> content;
    std::optional<QuickSearchFilter> filter;
    bool opens = true;
    bool deferred = false;
    std::vector<QUrl> opened;
    std::vector<QUrl> revealed;
    std::vector<std::function<void(bool)>> pendingOpens;
    std::vector<QuickSearchEmoji> usedEmoji;
    std::vector<QuickSearchEmoji> emoji;
    std::vector<QuickSearchSnippet> snippets;
    RecordedActions recorded;
};

} // namespace vl::quicksearch::test
