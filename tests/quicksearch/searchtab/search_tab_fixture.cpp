#include "quicksearch/searchtab/search_tab_fixture.h"

#include "core/capability_fixture.h"

#include <QDir>
#include <QFile>

namespace vl::quicksearch::test {

app::QuickSearchContentActions RecordedActions::actions()
{
    app::QuickSearchContentActions made;
    made.dismiss = [this] { ++dismissals; };
    made.selectRow = [this](int row) { selectedRows.push_back(row); };
    made.copyText = [this](const QuickSearchText& text) { copied.push_back(text); };
    made.pasteText = [this](const QuickSearchText& text) { pasted.push_back(text); };
    made.runCommand = [this](const QuickSearchCommand& command) { commands.push_back(command); };
    return made;
}

SearchTabFixture::SearchTabFixture()
{
    vl::test::registerFixtureCatalog();
    recents = std::make_unique<RecentItemStore>(dir.filePath(QStringLiteral("recent-items.json")));
    usage = std::make_unique<ApplicationUsageStore>(dir.filePath(QStringLiteral("application-usage.json")));
    QuickSearchModel::Options options;
    options.recentItems = recents.get();
    options.applicationUsage = usage.get();
    options.fileSearching = &fileSearch;
    model = std::make_unique<QuickSearchModel>(options);
    model->commands = [] { return std::vector<QuickSearchCommand>{}; };
    model->emoji = [this](const QString&) { return emoji; };
    model->snippets = [this](const QString&) { return snippets; };
    content = std::make_unique<SearchTabContent>(*model, nullptr);
    content->filter = [this] { return filter; };
    content->useEmoji = [this](const QuickSearchEmoji& used) { usedEmoji.push_back(used); };
    content->revealInFiles = [this](const QUrl& url) { revealed.push_back(url); };
    content->iconFor = [](const QuickSearchResult&) { return QIcon(); };
    content->openURL = [this](const QUrl& url, std::function<void(bool)> done) {
        opened.push_back(url);
        if (deferred)
            pendingOpens.push_back(std::move(done));
        else
            done(opens);
    };
    QDir(dir.path()).mkpath(QStringLiteral("home/Documents"));
}

QuickSearchResult SearchTabFixture::application(const QString& name) const
{
    return QuickSearchResult::application(dir.filePath(QStringLiteral("apps/") + name + QStringLiteral(".desktop")),
                                          name);
}

QuickSearchResult SearchTabFixture::file(const QString& relativePath) const
{
    const QString path = dir.filePath(QStringLiteral("home/") + relativePath);
    QFile touch(path);
    touch.open(QIODevice::WriteOnly);
    return QuickSearchResult::file(path);
}

void ListedFileSearch::answer()
{
    std::vector<QuickSearchResult> found;
    for (const auto& file : files) {
        if (file.displayName().contains(m_text, Qt::CaseInsensitive))
            found.push_back(file);
    }
    if (m_handler)
        m_handler(m_text, found);
}

void SearchTabFixture::type(const QString& query)
{
    model->setQuery(query);
    if (!SearchTabContent::isBlank(query))
        fileSearch.answer();
}

void SearchTabFixture::answerOpen(bool opened)
{
    auto pending = std::move(pendingOpens);
    for (auto& done : pending)
        done(opened);
}

} // namespace vl::quicksearch::test
