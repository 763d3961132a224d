// The permission layer and the onboarding inside the running application model: the refresh
// chain, set-up runs that stop with their capability, the paste set-up offer, resuming the
// onboarding, the restart alert, and the settings window's Setup and Permissions pages and
// onboarding sheet clicked on the offscreen platform.
#include "app/fixtures/app_model_fixture.h"

#include "app/composition/app_lifecycle.h"
#include "app/windows/main_window.h"
#include "app/windows/main_window_router.h"
#include "app/updates/update_snapshot.h"

#include "onboarding/onboarding_view.h"
#include "onboarding/setup_settings_view.h"
#include "permissions/permission_assistant_controller.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permission_setup_flow.h"
#include "permissions/permissions_settings_page.h"
#include "settings/window/settings_root_view.h"
#include "shortcuts/spotlight_takeover.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>

using namespace std::chrono_literals;
using vl::app::AppModel;
using vl::app::MainWindow;
using vl::core::Capability;
using vl::core::MacPermission;
using vl::platform::PrivacyAccess;

namespace vl::test {
namespace {

class AppPermissionsTest : public AppModelTest {
protected:
    void TearDown() override
    {
        app::UpdateInstallationSafetyPolicy::shared().activeCriticalOperations.clear();
        AppModelTest::TearDown();
    }

    static QAbstractButton* button(QWidget& root, const QString& name)
    {
        auto* found = root.findChild<QAbstractButton*>(name);
        return found && found->isVisible() ? found : nullptr;
    }
    static void click(QWidget& root, const QString& name)
    {
        QAbstractButton* found = button(root, name);
        ASSERT_NE(found, nullptr) << name.toStdString();
        ASSERT_TRUE(found->isEnabled()) << name.toStdString();
        QTest::mouseClick(found, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    app::MainWindowRouter router{[] {}};
};

TEST_F(AppPermissionsTest, ARefreshReadsThePermissionsAndAdvancesARunningSetUp)
{
    compose();
    journalled(Capability::keyboardShortcutter).needs = {MacPermission::accessibility, MacPermission::inputMonitoring};
    // What the other capabilities on by default need (Dictation's microphone) is there already.
    setEveryPermission(PrivacyAccess::granted);
    setPermission(MacPermission::accessibility, PrivacyAccess::missing);
    setPermission(MacPermission::inputMonitoring, PrivacyAccess::missing);
    AppModel& app = build();
    app.shell().setEnabled(Capability::keyboardShortcutter, true);
    ASSERT_EQ(app.permissionSetup().shell(), &app) << "the model is the flow's shell";

    app.permissionSetup().start(Capability::keyboardShortcutter);
    ASSERT_TRUE(app.permissionSetup().isRunning());
    scheduler->advance(0ms); // the run asks on the next turn
    EXPECT_EQ(app.permissionSetup().presentedStep(), MacPermission::accessibility);
    EXPECT_TRUE(permissions->openedPanes().contains(platform::SettingsPane::accessibility));

    // The user switches Accessibility on in the settings; the next refresh (a poll, or coming
    // back to the application) moves the run on.
    setPermission(MacPermission::accessibility, PrivacyAccess::granted);
    app.refreshForActivation();
    scheduler->advance(permissions::PermissionSetupFlow::dragCardDelay); // its settings page, then its card
    EXPECT_EQ(app.permissions().accessibilityState(), core::PermissionAuthorizationState::granted);
    EXPECT_EQ(app.permissionSetup().presentedStep(), MacPermission::inputMonitoring);

    setPermission(MacPermission::inputMonitoring, PrivacyAccess::granted);
    scheduler->advance(1s); // the run's own poll refreshes through the model
    EXPECT_FALSE(app.permissionSetup().isRunning());
    EXPECT_EQ(app.dockBadge(), std::nullopt);
}

TEST_F(AppPermissionsTest, TurningACapabilityOffEndsItsSetUpRun)
{
    compose();
    journalled(Capability::windowManagement).needs = {MacPermission::accessibility};
    AppModel& app = build();
    app.shell().setEnabled(Capability::windowManagement, true);
    app.permissionSetup().start(Capability::windowManagement);
    ASSERT_TRUE(app.permissionSetup().isRunning());

    app.setCapability(Capability::windowManagement, false);

    EXPECT_FALSE(app.permissionSetup().isRunning());
    EXPECT_FALSE(app.permissionSetup().isPolling());
}

TEST_F(AppPermissionsTest, ThePasteOfferShowsItsCardAndItsButtonAsksForAccessibility)
{
    compose();
    AppModel& app = build();
    ASSERT_TRUE(app.parts().offerPasteSetup);

    app.parts().offerPasteSetup(Capability::clipboardHistory);

    const auto shown = app.permissionAssistant().presentation();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->kind, permissions::PermissionSetupFlowAssistant::Presentation::Kind::pasteSetup);
    QWidget* card = app.permissionAssistant().card();
    ASSERT_NE(card, nullptr);
    auto* go = card->findChild<QAbstractButton*>(QStringLiteral("permission.assistant.continue"));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->text(), QStringLiteral("Set Up Paste…"));

    go->click();
    scheduler->advance(0ms);
    EXPECT_TRUE(permissions->openedPanes().contains(platform::SettingsPane::accessibility));
}

TEST_F(AppPermissionsTest, ANewOnboardingNotesWhatIsMissingAndAResumedOneRedoesWhatItPassed)
{
    compose(false);
    journalEveryModule();
    setPermission(MacPermission::accessibility, PrivacyAccess::granted);
    AppModel& app = build();
    app.refreshForActivation();

    const auto fresh = app.continueSetup();
    EXPECT_EQ(fresh.step, onboarding::OnboardingStep::welcome());
    EXPECT_EQ(app.shell().setupProgress().missingPermissions,
              (QStringList{QStringLiteral("inputMonitoring"), QStringLiteral("microphone"),
                           QStringLiteral("speechRecognition"), QStringLiteral("screenRecording")}));
    EXPECT_EQ(app.shell().setupProgress().step, QStringLiteral("welcome"));
    EXPECT_TRUE(journal->starting(QStringLiteral("apply:")).isEmpty());

    // Quit on the first set-up page; the next launch resumes there, past Quick Search and the
    // choice of plugins: the context reaches the modules again.
    auto flow = fresh;
    flow.advance();
    flow.advance();
    flow.chosen = {Capability::snippets};
    flow.advance();
    ASSERT_EQ(flow.step, onboarding::OnboardingStep::setUp(Capability::snippets));
    app.recordOnboardingProgress(flow);
    const QStringList missing = app.shell().setupProgress().missingPermissions;

    const auto resumed = app.continueSetup();
    EXPECT_EQ(resumed.step, onboarding::OnboardingStep::setUp(Capability::snippets));
    EXPECT_EQ(journal->starting(QStringLiteral("apply:")).size(), 11);
    EXPECT_EQ(app.shell().setupProgress().missingPermissions, missing) << "a resumed run keeps what it noted";
}

TEST_F(AppPermissionsTest, ComingBackWithAPermissionStillMissingAsksToRestartOverTheWindow)
{
    compose();
    AppModel& app = build();
    MainWindow window(app, [] {}, router);
    app::AppLifecycle lifecycle(app, {});

    app.permissionRelaunch().advisor().noteSettingsOpened(MacPermission::accessibility);
    lifecycle.didBecomeActive();
    ASSERT_EQ(app.permissionRelaunch().promptPermission(), MacPermission::accessibility);
    QMessageBox* alert = window.restartAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(window.isVisible()) << "the alert shows over the settings window";
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), QStringLiteral("Restart Vellumet to finish setup"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("Accessibility isn’t available to this running copy of Vellumet yet. "
                             "Restart now to finish setup."));

    // "Not Now" drops the question.
    click(*alert, QStringLiteral("main.restartAlert.notNow"));
    EXPECT_EQ(app.permissionRelaunch().promptPermission(), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.restartAlert(), nullptr);

    // Asked again while a recording runs: the restart is refused with a notice and the question
    // stays; once nothing critical runs, the restart goes ahead.
    app.permissionRelaunch().setPromptPermission(MacPermission::accessibility);
    ASSERT_NE(window.restartAlert(), nullptr);
    const core::ApplicationCriticalOperation recording{QStringLiteral("recording"),
                                                       QStringLiteral("A screen recording is in progress.")};
    app::UpdateInstallationSafetyPolicy::shared().activeCriticalOperations.insert(recording);
    click(*window.restartAlert(), QStringLiteral("main.restartAlert.restart"));
    QCoreApplication::processEvents();
    EXPECT_EQ(relaunches, 0);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().startsWith(QStringLiteral("Vellumet can’t restart now."))) << notices.first().toStdString();
    ASSERT_NE(window.restartAlert(), nullptr);
    EXPECT_TRUE(window.restartAlert()->isVisible());

    app::UpdateInstallationSafetyPolicy::shared().activeCriticalOperations.clear();
    click(*window.restartAlert(), QStringLiteral("main.restartAlert.restart"));
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(terminations, 1);
}

TEST_F(AppPermissionsTest, TheSetupAndPermissionsPagesAreLiveAndReportAProblemShowsTheWindow)
{
    compose();
    AppModel& app = build();
    MainWindow window(app, [] {}, router);
    window.open();
    settings::SettingsRootView& root = window.settingsRoot();

    root.select(core::SettingsSection::setup());
    EXPECT_NE(qobject_cast<onboarding::SetupSettingsView*>(root.detailPage()), nullptr);
    // Running set-up again from the page brings the onboarding over the window.
    click(*root.detailPage(), QStringLiteral("settings.setup.runAgain"));
    EXPECT_TRUE(app.isRunningSetupAgain());
    ASSERT_NE(root.onboardingSheet(), nullptr);
    EXPECT_NE(root.onboardingSheet()->findChild<onboarding::OnboardingView*>(), nullptr);
    app.endSetupRerun();
    EXPECT_EQ(root.onboardingSheet(), nullptr);

    root.select(core::SettingsSection::permissions());
    EXPECT_NE(qobject_cast<permissions::PermissionsView*>(root.detailPage()), nullptr);
    click(*root.detailPage(), QStringLiteral("permission.button.microphone"));
    EXPECT_EQ(permissions->pendingRequest(), platform::PrivacyPermission::microphone)
        << "the page's button reaches the system's prompt";
    permissions->answer(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.permissions().microphoneState(), core::PermissionAuthorizationState::granted);

    ASSERT_TRUE(window.reportProblemAction()->isEnabled());
    window.reportProblemAction()->trigger();
    ASSERT_TRUE(reports->shownDiagnostics.has_value());
    const auto& lines = reports->shownDiagnostics->permissions;
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], (std::pair{QStringLiteral("Microphone"), QStringLiteral("Granted")}));
}

TEST_F(AppPermissionsTest, AFirstLaunchClicksThroughTheOnboardingOverTheSettingsWindow)
{
    compose(false);
    journalEveryModule();
    AppModel& app = build();
    MainWindow window(app, [] {}, router);
    ASSERT_TRUE(router.open());
    QDialog* sheet = window.settingsRoot().onboardingSheet();
    ASSERT_NE(sheet, nullptr);
    auto* view = sheet->findChild<onboarding::OnboardingView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(sheet->isVisible());

    click(*sheet, QStringLiteral("onboarding.continue")); // welcome
    ASSERT_EQ(view->flow().step, onboarding::OnboardingStep::quickSearch());
    click(*sheet, QStringLiteral("onboarding.continue")); // Quick Search
    ASSERT_EQ(view->flow().step, onboarding::OnboardingStep::choosePlugins());
    // Keep only Timers.
    for (const Capability capability : view->flow().choices) {
        auto* toggle = sheet->findChild<QAbstractButton*>(QStringLiteral("onboarding.plugin.") + toString(capability));
        ASSERT_NE(toggle, nullptr);
        if (toggle->isChecked() != (capability == Capability::timer))
            QTest::mouseClick(toggle, Qt::LeftButton);
    }
    click(*sheet, QStringLiteral("onboarding.continue"));
    EXPECT_TRUE(app.enabledCapabilities().contains(Capability::timer));
    EXPECT_FALSE(app.enabledCapabilities().contains(Capability::snippets));
    ASSERT_EQ(view->flow().step, onboarding::OnboardingStep::setUp(Capability::timer));
    click(*sheet, QStringLiteral("onboarding.continue"));
    ASSERT_EQ(view->flow().step, onboarding::OnboardingStep::ready());
    journal->entries.clear();
    click(*sheet, QStringLiteral("onboarding.done"));

    EXPECT_TRUE(app.shell().didCompleteOnboarding());
    EXPECT_TRUE(app.shell().setupProgress().isEmpty());
    EXPECT_EQ(journal->starting(QStringLiteral("apply:")).size(), 11) << "finishing starts the modules";
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible()) << "the first run's Done closes the settings window";
    EXPECT_EQ(window.settingsRoot().onboardingSheet(), nullptr);
}

} // namespace
} // namespace vl::test
