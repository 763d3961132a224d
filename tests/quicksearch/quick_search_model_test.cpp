#include "core/capability_fixture.h"
#include "quicksearch/quick_search_model.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::quicksearch;

namespace {

// A file search that answers only when the test says so, like a slow index.
class FakeFileSearch final : public QuickSearchFileSearching {
public:
    void setResultsHandler(ResultsHandler handler) override { m_handler = std::move(handler); }
    void search(const QString& text) override { searches.push_back(text); }
    void cancel() override { ++cancels; }
    void answer(const QString& text, const std::vector<QuickSearchResult>& results)
    {
        if (m_handler)
            m_handler(text, results);
    }
    std::vector<QString> searches;
    int cancels = 0;

private:
    ResultsHandler m_handler;
};

QuickSearchResult app(const QString& name)
{
    return QuickSearchResult::application("/usr/share/applications/" + QString(name).replace(' ', '-').toLower()
                                              + ".desktop",
                                          name);
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::test::registerFixtureCatalog();
        recents = std::make_unique<RecentItemStore>(dir.filePath("recent-items.json"));
        usage = std::make_unique<ApplicationUsageStore>(dir.filePath("application-usage.json"));
        QuickSearchModel::Options options;
        options.recentItems = recents.get();
        options.applicationUsage = usage.get();
        options.fileSearching = &files;
        model = std::make_unique<QuickSearchModel>(options);
        // Only the ranked results matter here.
        model->commands = [] { return std::vector<QuickSearchCommand>{}; };
    }

    std::vector<QString> shown() const
    {
        std::vector<QString> names;
        for (const auto& item : model->items()) {
            if (const auto* result = item.result())
                names.push_back(result->displayName());
        }
        return names;
    }

    QTemporaryDir dir;
    FakeFileSearch files;
    std::unique_ptr<RecentItemStore> recents;
    std::unique_ptr<ApplicationUsageStore> usage;
    std::unique_ptr<QuickSearchModel> model;
};

} // namespace

TEST_F(ModelTest, BlankQueryEmptiesItemsAndStartsNoSearch)
{
    model->setApplications({app("Calendar")});
    model->setQuery("cal");
    EXPECT_EQ(shown(), std::vector<QString>{"Calendar"});
    model->setQuery(" \n\t ");
    EXPECT_TRUE(model->items().empty());
    EXPECT_EQ(files.searches, std::vector<QString>{"cal"});
}

TEST_F(ModelTest, SameQueryTwiceRunsTwiceButNotifiesOnce)
{
    QSignalSpy changes(model.get(), &QuickSearchModel::queryChanged);
    model->setQuery("doc");
    model->setQuery("doc");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(files.searches, (std::vector<QString>{"doc", "doc"}));
}

TEST_F(ModelTest, ApplicationScoresAndOrder)
{
    model->setApplications({app("Musical"), app("Time Calculator"), app("Calendar"), app("Cal"), app("Notes")});
    model->setQuery("cal");
    EXPECT_EQ(shown(), (std::vector<QString>{"Cal", "Calendar", "Time Calculator", "Musical"}));
    // Usage lifts an application: Musical opened three times today gets 4500 + 1000.
    usage->recordOpen(app("Musical").usageKey());
    usage->recordOpen(app("Musical").usageKey());
    usage->recordOpen(app("Musical").usageKey());
    model->setQuery("cal");
    EXPECT_EQ(shown(), (std::vector<QString>{"Cal", "Musical", "Calendar", "Time Calculator"}));
}

TEST_F(ModelTest, OnlyTheBestTwelveApplicationsAreRanked)
{
    std::vector<QuickSearchResult> apps;
    for (int i = 0; i < 20; ++i)
        apps.push_back(app(QStringLiteral("Zed %1 tool").arg(i, 2, 10, QChar('0'))));
    apps.push_back(app("Tool"));
    apps.push_back(app("Toolbox"));
    model->setApplications(apps);
    model->setQuery("tool");
    const auto names = shown();
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[0], "Tool");
    EXPECT_EQ(names[1], "Toolbox");
    // Ties are ordered by name.
    EXPECT_EQ(names[2], "Zed 00 tool");
    EXPECT_EQ(names[11], "Zed 09 tool");
}

TEST_F(ModelTest, FileResultsFollowAndAreCapped)
{
    model->setApplications({app("Report Viewer")});
    model->setQuery("report");
    std::vector<QuickSearchResult> found;
    for (int i = 0; i < 40; ++i)
        found.push_back(QuickSearchResult::file(QStringLiteral("/home/u/report-%1.txt").arg(i, 2, 10, QChar('0'))));
    found.insert(found.begin(), QuickSearchResult::folder("/home/u/reports"));
    files.answer("report", found);
    const auto names = shown();
    ASSERT_EQ(names.size(), 31u);
    EXPECT_EQ(names[0], "Report Viewer");
    EXPECT_EQ(names[1], "reports");
    EXPECT_EQ(names.back(), "report-28");
    EXPECT_EQ(model->items()[1].result()->kind, QuickSearchResult::Kind::folder);
}

TEST_F(ModelTest, ASlowSearchOfAnEarlierTextNeverLands)
{
    model->setQuery("ab");
    model->setQuery("abc");
    EXPECT_GE(files.cancels, 1);
    files.answer("ab", {QuickSearchResult::file("/home/u/ab.txt")});
    EXPECT_TRUE(shown().empty());
    files.answer("abc", {QuickSearchResult::file("/home/u/abc.txt")});
    EXPECT_EQ(shown(), std::vector<QString>{"abc"});
    // After the query is cleared, nothing of the last search lands either.
    model->setQuery("");
    files.answer("abc", {QuickSearchResult::file("/home/u/abc.txt")});
    EXPECT_TRUE(model->items().empty());
}

TEST_F(ModelTest, ThisApplicationIsLeftOut)
{
    const auto own = QuickSearchResult::application("/usr/share/applications/vellumet.desktop", "Vellumet");
    model->setApplications({own, app("Vellum Editor")});
    ASSERT_EQ(model->applications().size(), 1u);
    recents->record(own);
    recents->record(QuickSearchResult::file("/home/u/gone.txt"));
    const auto recent = model->shownRecentItems();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].result.url.toLocalFile(), "/home/u/gone.txt");
}

TEST(ModelWithoutDesktop, SearchesNoFiles)
{
    vl::test::registerFixtureCatalog();
    QTemporaryDir dir;
    RecentItemStore recents(dir.filePath("r.json"));
    ApplicationUsageStore usage(dir.filePath("u.json"));
    FakeFileSearch files;
    QuickSearchModel::Options options;
    options.recentItems = &recents;
    options.applicationUsage = &usage;
    options.fileSearching = &files;
    options.reachesDesktop = false;
    QuickSearchModel model(options);
    EXPECT_FALSE(model.searchesFiles());
    model.setQuery("x");
    EXPECT_TRUE(files.searches.empty());
}
