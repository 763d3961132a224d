// The lifecycle: launch once, activation and deactivation, the shell installation with files that
// waited, the opened-files handler, the reopen and the one-time notification clean-up.
#include "app_model_fixture.h"

#include "app/app_lifecycle.h"
#include "app/main_window_router.h"
#include "app/opened_files_router.h"
#include "app/quick_search_router.h"
#include "app/status_item_controller.h"
#include "foundation/global_shortcut_coordinator.h"

#include <QCoreApplication>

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

// The status item's Quick Search entry shows the model's binding and opens Quick Search through
// its router; once the model is gone the entry shows no shortcut instead of reading freed memory.
TEST_F(AppLifecycleTest, TheStatusItemReadsTheQuickSearchBindingAndOpensQuickSearch)
{
    compose(true);
    AppModel& app = build();
    auto& router = vl::app::MainWindowRouter::shared();
    const auto opener = std::exchange(router.opener, [] {});
    AppLifecycle::installShell(app);
    auto& statusItem = vl::app::StatusItemController::shared();

    const auto binding = statusItem.quickSearchShortcut();
    ASSERT_TRUE(binding.has_value());
    EXPECT_EQ(binding->keyCode, 49u);
    EXPECT_EQ(binding->modifiers, 0x100u);

    int quickSearchOpens = 0;
    vl::app::QuickSearchRouter::shared().opener = [&] { ++quickSearchOpens; };
    statusItem.setQuickSearchVisible(true);
    EXPECT_EQ(quickSearchOpens, 1);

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
