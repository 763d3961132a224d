// The main window: the settings root over the application model, the router's opener, the
// commands, and the settings adapters answering from the model.
#include "app/fixtures/app_model_fixture.h"

#include "app/pages/account_page.h"
#include "app/pages/change_log_page.h"
#include "app/windows/main_window.h"
#include "app/windows/main_window_router.h"
#include "app/windows/main_window_settings_model.h"

#include "settings/window/settings_root_view.h"
#include "common/test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>

using vl::app::AppModel;
using vl::app::MainWindow;
using vl::core::Capability;

namespace vl::test {
namespace {

class MainWindowTest : public AppModelTest {
protected:
    vl::app::MainWindowRouter router{[] {}};
    int quits = 0;
};

TEST_F(MainWindowTest, HostsTheSettingsOfTheModelAndOpensThroughTheRouter)
{
    compose();
    AppModel& app = build();
    {
        MainWindow window(app, [this] { ++quits; }, router);
        EXPECT_EQ(window.objectName(), QStringLiteral("main"));
        EXPECT_EQ(window.size(), QSize(1240, 944));
        EXPECT_EQ(window.settingsAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        EXPECT_FALSE(window.isVisible());

        ASSERT_TRUE(router.opener);
        EXPECT_TRUE(router.open());
        EXPECT_TRUE(window.isVisible());

        // Closing hides the window; the application keeps running and the router opens it again.
        window.close();
        EXPECT_FALSE(window.isVisible());
        window.settingsAction()->trigger();
        EXPECT_TRUE(window.isVisible());

        window.quitAction()->trigger();
        EXPECT_EQ(quits, 1);

        const QString path = vl::test::screenshotPath(QStringLiteral("main_window"));
        const QImage image = window.grab().toImage();
        EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
        EXPECT_TRUE(image.save(path));
    }
    EXPECT_FALSE(router.opener) << "the opener goes with its window";
}

TEST_F(MainWindowTest, TheSettingsAdaptersAnswerFromTheModelAndNothingOnceItIsGone)
{
    compose();
    journalled(Capability::dictation).needs = {core::MacPermission::microphone};
    AppModel& app = build();
    app.shell().setEnabled(Capability::dictation, true);
    vl::app::MainWindowSettingsModel settings(app);

    EXPECT_EQ(settings.outstandingPermissionCount({Capability::dictation}), 1);
    EXPECT_EQ(settings.appModel().attentionCount(core::SettingsSection::permissions()), 1);
    EXPECT_TRUE(settings.appModel().isEnabled(Capability::dictation));
    settings.appModel().setCapability(Capability::dictation, false);
    EXPECT_FALSE(app.enabledCapabilities().contains(Capability::dictation));
    EXPECT_EQ(settings.appModel().capabilityShortcut(core::CapabilityShortcut::quickSearch),
              app.preferences().bindingsReader().capabilityBinding(core::CapabilityShortcut::quickSearch));
    // A module without a page of its own gets the standard plugin page.
    std::unique_ptr<QWidget> page(settings.makeCapabilitySettingsPage(Capability::timer));
    EXPECT_NE(page, nullptr);

    vl::app::MainWindowRouter::shared().requestedSection = core::SettingsSection::changelog();
    EXPECT_EQ(settings.takeRequestedSection(), core::SettingsSection::changelog());
    EXPECT_EQ(settings.takeRequestedSection(), std::nullopt);

    model.reset();
    EXPECT_EQ(settings.outstandingPermissionCount({Capability::dictation}), 0);
    EXPECT_TRUE(settings.appModel().enabledCapabilities().empty());
    EXPECT_EQ(settings.makeCapabilitySettingsPage(Capability::timer), nullptr);
    settings.appModel().setCapability(Capability::timer, true); // does nothing
}

TEST_F(MainWindowTest, TheChangelogAndAccountPagesWorkOnTheRunningModel)
{
    compose();
    AppModel& app = build();
    MainWindow window(app, [] {}, router);
    window.open();
    settings::SettingsRootView& root = window.settingsRoot();

    root.select(core::SettingsSection::changelog());
    ASSERT_NE(qobject_cast<vl::app::ChangelogSettingsView*>(root.detailPage()), nullptr);
    auto* check = root.detailPage()->findChild<QAbstractButton*>(QStringLiteral("settings.changelog.checkNow"));
    ASSERT_NE(check, nullptr);
    check->click();
    EXPECT_EQ(updater->checks, 1) << "the page's check reaches the application's updater";

    root.select(core::SettingsSection::account());
    ASSERT_NE(qobject_cast<vl::app::AccountView*>(root.detailPage()), nullptr);
    auto* report = root.detailPage()->findChild<QAbstractButton*>(QStringLiteral("settings.account.reportProblem"));
    ASSERT_NE(report, nullptr);
    report->click();
    ASSERT_TRUE(reports->shownDiagnostics.has_value());
    EXPECT_EQ(reports->shownDiagnostics->permissions.size(), 5u);
}

} // namespace
} // namespace vl::test
