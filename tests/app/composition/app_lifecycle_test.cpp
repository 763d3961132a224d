// The lifecycle: launch once, activation and deactivation, the shell installation with files that
// waited, the opened-files handler, the reopen, the one-time notification clean-up, and the status
// item pointed at the model.
#include "app/fixtures/app_model_fixture.h"

#include "app/composition/app_lifecycle.h"
#include "app/windows/main_window_router.h"
#include "app/windows/opened_files_router.h"
#include "framework/quick_search_router.h"
#include "app/menubar/status_item_controller.h"
#include "app/updates/update_snapshot_publisher.h"
#include "foundation/global_shortcut_coordinator.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

using vl::app::AppLifecycle;
using vl::app::AppModel;
using vl::core::Capability;

namespace vl::test {
namespace {

class AppLifecycleTest : public AppModelTest {
protected:
    void TearDown() override
    {
        vl::app::OpenedFilesRouter::shared().opener = nullptr;
        vl::app::OpenedFilesRouter::shared().takeWaiting();
        vl::app::QuickSearchRouter::shared().opener = nullptr;
        AppModelTest::TearDown();
    }

    static QUrl file(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/tmp/") + name); }
};

TEST_F(AppLifecycleTest, TheFirstFinishedLaunchStartsTheModelAndInstallsTheShellOnce)
{
    compose();
    AppModel& app = build();
    int installs = 0;
    AppLifecycle lifecycle(app, [&](AppModel& installed) {
        EXPECT_TRUE(installed.isStarted()) << "the shell is installed after the model started";
        ++installs;
    });

    lifecycle.didFinishLaunching();
    lifecycle.didFinishLaunching();

    EXPECT_TRUE(lifecycle.hasLaunched());
    EXPECT_TRUE(app.isStarted());
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(updater->starts, 1);
}

TEST_F(AppLifecycleTest, ActivationRefreshesAndLeavingEndsAShortcutRecording)
{
    compose();
    journalEveryModule();
    AppModel& app = build();
    AppLifecycle lifecycle(app, {});

    lifecycle.didBecomeActive(); // also before launch finished
    EXPECT_EQ(journal->starting(QStringLiteral("refresh:")).size(), 11);

    app.shortcuts().suspendForRecording();
    lifecycle.didResignActive();
    EXPECT_FALSE(app.shortcuts().isSuspendedForRecording());
}

TEST_F(AppLifecycleTest, HandlersDoNothingOnceTheModelIsGone)
{
    compose();
    journalEveryModule();
    build();
    int installs = 0;
    AppLifecycle lifecycle(*model, [&](AppModel&) { ++installs; });
    model.reset();

    lifecycle.didFinishLaunching();
    lifecycle.didBecomeActive();
    lifecycle.didResignActive();

    EXPECT_EQ(installs, 0);
    EXPECT_TRUE(journal->entries.isEmpty());
}

TEST_F(AppLifecycleTest, FilesOpenedBeforeLaunchAreHandledInOrderOnceTheShellIsInstalled)
{
    compose();
    QStringList opened;
    composition->defaultApplication = [](const QUrl&) { return std::optional<QString>(QStringLiteral("viewer.desktop")); };
    composition->openWithDefaultApplication = [&](const QUrl& url) { opened.append(url.fileName()); };
    journalled(Capability::screenshotTools).takesSuffix = QStringLiteral(".png");
    AppModel& app = build();
    vl::app::OpenedFilesRouter::shared().open({file(QStringLiteral("a.txt")), file(QStringLiteral("b.png"))});
    vl::app::OpenedFilesRouter::shared().open({file(QStringLiteral("c.txt"))});
    EXPECT_TRUE(opened.isEmpty());

    AppLifecycle lifecycle(app, &AppLifecycle::installShell);
    lifecycle.didFinishLaunching();

    EXPECT_EQ(opened, (QStringList{QStringLiteral("a.txt"), QStringLiteral("c.txt")}));
    EXPECT_EQ(journal->count(QStringLiteral("took:screenshotTools:b.png")), 1);
    EXPECT_TRUE(vl::app::OpenedFilesRouter::shared().waiting().isEmpty());

    // Afterwards files pass straight through.
    vl::app::OpenedFilesRouter::shared().open({file(QStringLiteral("d.txt"))});
    EXPECT_EQ(opened.last(), QStringLiteral("d.txt"));
}

TEST_F(AppLifecycleTest, AFileIsNotHandedBackToThisApplicationNorOpenedWithoutAnApplication)
{
    compose();
    QStringList opened;
    composition->defaultApplication = [](const QUrl& url) -> std::optional<QString> {
        if (url.fileName() == QStringLiteral("own.vellumet"))
            return vl::app::AppComposition::desktopFileIdentifier;
        if (url.fileName() == QStringLiteral("unknown.xyz"))
            return std::nullopt;
        return QStringLiteral("editor.desktop");
    };
    composition->openWithDefaultApplication = [&](const QUrl& url) { opened.append(url.fileName()); };
    AppModel& app = build();

    AppLifecycle::openFiles({file(QStringLiteral("own.vellumet")), file(QStringLiteral("unknown.xyz")),
                             file(QStringLiteral("notes.txt"))},
                            app);

    EXPECT_EQ(opened, QStringList{QStringLiteral("notes.txt")});
}

TEST_F(AppLifecycleTest, InstallingTheShellOpensTheMainWindowWhileOnboardingIsIncomplete)
{
    for (const bool onboarded : {false, true}) {
        SCOPED_TRACE(onboarded);
        compose(onboarded);
        AppModel& app = build();
        int opens = 0;
        auto& router = vl::app::MainWindowRouter::shared();
        const auto activate = std::exchange(router.activate, [] {});
        router.opener = [&] { ++opens; };

        AppLifecycle::installShell(app);

        EXPECT_EQ(opens, onboarded ? 0 : 1);
        EXPECT_TRUE(vl::app::QuickSearchRouter::shared().opener);
        router.opener = nullptr;
        router.activate = activate;
        model.reset();
    }
}

// The status item's Quick Search entry shows the model's binding and opens Quick Search on the
// default tab; once the model is gone the entry shows no shortcut instead of reading freed memory.
TEST_F(AppLifecycleTest, TheStatusItemReadsTheQuickSearchBindingAndOpensQuickSearch)
{
    compose(true);
    auto assembly = vl::app::assembleModel(std::move(*composition));
    composition.reset();
    std::vector<vl::core::QuickSearchTab> opened;
    assembly.parts.quickSearch.open = [&](const vl::core::QuickSearchTab& tab) { opened.push_back(tab); };
    model = assembly.finish();
    AppModel& app = *model;
    auto& router = vl::app::MainWindowRouter::shared();
    const auto opener = std::exchange(router.opener, [] {});
    AppLifecycle::installShell(app);
    auto& statusItem = vl::app::StatusItemController::shared();

    const auto binding = statusItem.quickSearchShortcut();
    ASSERT_TRUE(binding.has_value());
    EXPECT_EQ(binding->keyCode, 49u);
    EXPECT_EQ(binding->modifiers, 0x100u);

    statusItem.setQuickSearchVisible(true);
    EXPECT_EQ(opened, std::vector{app.shell().defaultQuickSearchTab()});
    vl::app::QuickSearchRouter::shared().open();
    EXPECT_EQ(opened.size(), 2u) << "the router opens it the same way";

    model.reset();
    EXPECT_EQ(statusItem.quickSearchShortcut(), std::nullopt);
    router.opener = opener;
}

TEST_F(AppLifecycleTest, AReopenShowsQuickSearchUnlessTheMainWindowRouterAskedForTheWindowOnce)
{
    vl::app::MainWindowRouter router([] {});
    vl::app::QuickSearchRouter quickSearch;
    int windowOpens = 0;
    int quickSearchOpens = 0;
    router.opener = [&] { ++windowOpens; };
    router.activate = [] {};
    quickSearch.opener = [&] { ++quickSearchOpens; };

    router.relaunch(); // asks for the window on the next reopen
    EXPECT_TRUE(AppLifecycle::handleReopen(router, quickSearch));
    EXPECT_EQ(windowOpens, 1);
    EXPECT_FALSE(router.opensWindowOnNextReopen);

    EXPECT_FALSE(AppLifecycle::handleReopen(router, quickSearch));
    EXPECT_EQ(quickSearchOpens, 0) << "Quick Search opens on the next turn of the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(quickSearchOpens, 1);
    EXPECT_EQ(windowOpens, 1);
}

TEST_F(AppLifecycleTest, TheNotificationCleanUpRunsOnlyOnTheFirstLaunchThatFindsTheKeyUnset)
{
    int clears = 0;
    AppLifecycle::clearLegacyNotificationsOnce(*defaults, [&] { ++clears; });
    AppLifecycle::clearLegacyNotificationsOnce(*defaults, [&] { ++clears; });
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(defaults->boolValue(AppLifecycle::didClearLegacyNotificationBannersKey));
}

} // namespace
} // namespace vl::test

namespace vl::test {
namespace {

class StatusItemWiringTest : public AppModelTest {
protected:
    QAction* entry(vl::app::StatusItemController& item, const QString& title)
    {
        for (QAction* action : item.menu()->actions()) {
            if (action->text() == title)
                return action;
        }
        return nullptr;
    }
};

TEST_F(StatusItemWiringTest, TheMenuReachesTheUpdaterTheProblemReportAndFollowsTheModels)
{
    compose();
    AppModel& app = build();
    app::MainWindowRouter router{[] {}};
    app::StatusItemController item(router);
    AppLifecycle::installStatusItem(item, app);
    item.install();
    app.menuBarAttention().onChange = [&item] { item.refresh(); };

    // Nothing to restart: "Check for Updates…" checks.
    Q_EMIT item.menu()->aboutToShow();
    ASSERT_NE(entry(item, QStringLiteral("Check for Updates…")), nullptr);
    entry(item, QStringLiteral("Check for Updates…"))->trigger();
    EXPECT_EQ(updater->checks, 1);
    EXPECT_EQ(entry(item, QStringLiteral("Restart to Update")), nullptr);
    Q_EMIT item.menu()->aboutToHide();

    // An update is ready: "Restart to Update" comes first and restarts through the updater.
    updater->current = app::UpdateSnapshot{
        app::UpdateStatus::withVersion(app::UpdateStatus::Kind::readyToRestart, QStringLiteral("2.0")), true, true,
        QStringLiteral("2.0")};
    app.updates().setSnapshot(updater->current);
    Q_EMIT item.menu()->aboutToShow();
    ASSERT_FALSE(item.menu()->actions().isEmpty());
    EXPECT_EQ(item.menu()->actions().first()->text(), QStringLiteral("Restart to Update"));
    item.menu()->actions().first()->trigger();
    EXPECT_EQ(updater->restarts, 1);
    Q_EMIT item.menu()->aboutToHide();
    EXPECT_TRUE(item.showsAttentionDot()) << "the update's attention phrase reached the item";

    entry(item, QStringLiteral("Report a Problem…"))->trigger();
    ASSERT_TRUE(reports->shownDiagnostics.has_value());

    // Actions hold the model weakly.
    model.reset();
    EXPECT_FALSE(item.quickSearchIsVisible());
    EXPECT_EQ(item.updateSnapshot(), app::StatusMenuUpdateSnapshot());
    item.reportProblem();
}

TEST_F(StatusItemWiringTest, TheMenuSeesTheUpdateSnapshotItNeeds)
{
    using Kind = app::UpdateStatus::Kind;
    const app::UpdateSnapshot downloading{app::UpdateStatus::withVersion(Kind::downloading, QStringLiteral("2.1")),
                                          false, false, std::nullopt};
    const auto shown = AppLifecycle::statusMenuUpdate(downloading);
    EXPECT_TRUE(shown.statusNamesAnUpdate);
    EXPECT_EQ(shown.badgePhrase(), QStringLiteral("update available"));
    EXPECT_EQ(shown.statusText, downloading.statusText());

    const app::UpdateSnapshot current{app::UpdateStatus{Kind::current, {}}, true, false, std::nullopt};
    const auto upToDate = AppLifecycle::statusMenuUpdate(current);
    EXPECT_TRUE(upToDate.canCheck);
    EXPECT_FALSE(upToDate.statusNamesAnUpdate);
    EXPECT_EQ(upToDate.badgePhrase(), std::nullopt);
}

} // namespace
} // namespace vl::test
