#include "app/windows/main_window_router.h"
#include "app/windows/opened_files_router.h"
#include "framework/quick_search_router.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>
#include <QUrl>

using vl::app::MainWindowRouter;
using vl::app::OpenedFilesRouter;
using vl::app::QuickSearchRouter;
using vl::core::SettingsSection;

namespace {

class MainWindowRouterTest : public ::testing::Test {
protected:
    QStringList journal;
    MainWindowRouter router{[this] { journal.append(QStringLiteral("reopen")); }};
    QSignalSpy sectionRequests{&router, &MainWindowRouter::settingsSectionRequested};
    const SettingsSection changelog = SettingsSection::changelog();
};

TEST_F(MainWindowRouterTest, withoutAWindowItRelaunchesAndOpensTheWindowOnTheNextReopen)
{
    EXPECT_TRUE(router.open());
    EXPECT_TRUE(router.opensWindowOnNextReopen);
    EXPECT_EQ(journal, QStringList{QStringLiteral("reopen")});
    EXPECT_EQ(sectionRequests.count(), 0);
}

TEST_F(MainWindowRouterTest, theOpenerRunsBeforeTheActivation)
{
    router.opener = [this] { journal.append(QStringLiteral("open")); };
    router.activate = [this] { journal.append(QStringLiteral("activate")); };

    EXPECT_TRUE(router.open(changelog));

    EXPECT_EQ(journal, (QStringList{QStringLiteral("open"), QStringLiteral("activate")}));
    EXPECT_FALSE(router.opensWindowOnNextReopen);
    EXPECT_EQ(router.requestedSection, changelog);
    EXPECT_EQ(sectionRequests.count(), 1);
}

TEST_F(MainWindowRouterTest, openingWithoutSectionClearsTheRequestAndAnnouncesNothing)
{
    router.opener = [] {};
    router.open(changelog);
    router.open();
    EXPECT_EQ(router.requestedSection, std::nullopt);
    EXPECT_EQ(sectionRequests.count(), 1);
}

TEST_F(MainWindowRouterTest, withNothingToOpenTheSectionIsStillAnnounced)
{
    router.openWithoutWindow = nullptr;
    EXPECT_FALSE(router.open(changelog));
    EXPECT_TRUE(journal.isEmpty());
    EXPECT_EQ(router.requestedSection, changelog);
    EXPECT_EQ(sectionRequests.count(), 1); // an open settings window still switches section
}

TEST(OpenedFilesRouterTest, onlyFileURLsAreQueuedInArrivalOrderUntilTheOpenerIsInstalled)
{
    OpenedFilesRouter router;
    const QUrl first = QUrl::fromLocalFile(QStringLiteral("/tmp/b.mov"));
    const QUrl second = QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"));
    const QUrl web(QStringLiteral("https://example.org/a.png"));

    router.open({web});
    EXPECT_TRUE(router.waiting().isEmpty());
    router.open({first, web});
    router.open({second});
    EXPECT_EQ(router.waiting(), (QList<QUrl>{first, second}));

    QList<QList<QUrl>> handed;
    router.opener = [&](const QList<QUrl>& files) { handed.append(files); };
    EXPECT_EQ(router.takeWaiting(), (QList<QUrl>{first, second}));
    EXPECT_TRUE(router.waiting().isEmpty());

    router.open({web, second, web});
    router.open({web});
    EXPECT_EQ(handed, (QList<QList<QUrl>>{{second}}));
    EXPECT_TRUE(router.waiting().isEmpty());
}

TEST(QuickSearchRouterTest, runsTheOpenerOnlyOnceInstalled)
{
    QuickSearchRouter router;
    EXPECT_FALSE(router.open());
    int shown = 0;
    router.opener = [&] { ++shown; };
    EXPECT_TRUE(router.open());
    EXPECT_EQ(shown, 1);
}

TEST(RoutersTest, theSharedInstancesAreSingle)
{
    EXPECT_EQ(&MainWindowRouter::shared(), &MainWindowRouter::shared());
    EXPECT_EQ(&OpenedFilesRouter::shared(), &OpenedFilesRouter::shared());
    EXPECT_EQ(&QuickSearchRouter::shared(), &QuickSearchRouter::shared());
    EXPECT_FALSE(MainWindowRouter::shared().opensWindowOnNextReopen);
}

} // namespace
