// The relaunch prompt's rules: which permissions wait for a relaunch, which one the alert asks
// about, and when a restart goes ahead, is refused (with a notice) or fails (logged).
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "platform/permissions/simulated_permission_system.h"
#include "support/log.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

using vl::core::ApplicationCriticalOperation;
using vl::core::MacPermission;
using vl::permissions::PermissionCoordinator;
using vl::permissions::PermissionRelaunchError;
using vl::permissions::PermissionRelaunchPlan;
using vl::permissions::PermissionRelaunchPrompt;
using vl::permissions::PermissionRelaunchSeams;
using vl::platform::PrivacyAccess;
using vl::platform::PrivacyPermission;
using vl::platform::SimulatedPermissionSystem;
using Permissions = std::vector<MacPermission>;

namespace {

class PermissionRelaunchPromptTest : public ::testing::Test {
protected:
    PermissionRelaunchPromptTest()
        : prompt(PermissionRelaunchSeams{
              .activeCriticalOperations = [this] { return running; },
              .showNotice = [this](const QString& text) { notices << text; },
              .plan = [] { return PermissionRelaunchPlan::make(812, QStringLiteral("/opt/vellumet/vellumet")); },
              .launch =
                  [this](const PermissionRelaunchPlan& plan) {
                      if (launchFails)
                          throw PermissionRelaunchError("no shell");
                      launched.push_back(plan);
                  },
              .terminate = [this] { ++terminations; },
          })
    {
    }

    // The user went to the permission's page from the Permissions page and came back.
    void openFromSettingsPageAndReturn(MacPermission permission)
    {
        prompt.advisor().noteSettingsOpened(permission);
        coordinator.refresh();
        prompt.permissionsChanged(coordinator);
        prompt.returnedFromSettings(coordinator);
    }

    SimulatedPermissionSystem system;
    PermissionCoordinator coordinator{system};
    QList<ApplicationCriticalOperation> running;
    QStringList notices;
    std::vector<PermissionRelaunchPlan> launched;
    bool launchFails = false;
    int terminations = 0;
    PermissionRelaunchPrompt prompt;
};

TEST_F(PermissionRelaunchPromptTest, OnlyAccessibilityAndInputMonitoringAreTracked)
{
    for (MacPermission permission : {MacPermission::microphone, MacPermission::speechRecognition,
                                     MacPermission::screenRecording}) {
        prompt.advisor().noteSettingsOpened(permission);
        prompt.advisor().noteOpenedFromCard(permission);
    }
    EXPECT_EQ(prompt.advisor(), vl::permissions::PermissionRelaunchAdvisor{});

    prompt.advisor().noteSettingsOpened(MacPermission::inputMonitoring);
    prompt.advisor().noteSettingsOpened(MacPermission::inputMonitoring);
    EXPECT_EQ(prompt.advisor().permissionsAwaitingReturn, Permissions{MacPermission::inputMonitoring});
}

TEST_F(PermissionRelaunchPromptTest, APermissionStillMissingAfterTheUserReturnsWaitsForARelaunchOnce)
{
    QSignalSpy published(&prompt, &PermissionRelaunchPrompt::permissionsRequiringRelaunchChanged);
    openFromSettingsPageAndReturn(MacPermission::accessibility);
    EXPECT_EQ(prompt.permissionsRequiringRelaunch(), Permissions{MacPermission::accessibility});
    EXPECT_TRUE(prompt.requiresRelaunch(MacPermission::accessibility));
    EXPECT_EQ(prompt.promptPermission(), MacPermission::accessibility);
    EXPECT_TRUE(prompt.advisor().permissionsAwaitingReturn.empty());

    // Going to look again takes it off the list until the user is back; then it is listed once.
    prompt.advisor().noteSettingsOpened(MacPermission::accessibility);
    EXPECT_TRUE(prompt.advisor().permissionsRequiringRelaunch.empty());
    prompt.returnedFromSettings(coordinator);
    EXPECT_EQ(prompt.permissionsRequiringRelaunch(), Permissions{MacPermission::accessibility});
    // The published list never differed between the two returns, so observers heard once.
    EXPECT_EQ(published.count(), 1);
}

TEST_F(PermissionRelaunchPromptTest, AnAlertAlreadyUpKeepsItsPermission)
{
    openFromSettingsPageAndReturn(MacPermission::accessibility);
    openFromSettingsPageAndReturn(MacPermission::inputMonitoring);
    EXPECT_EQ(prompt.permissionsRequiringRelaunch(),
              (Permissions{MacPermission::accessibility, MacPermission::inputMonitoring}));
    EXPECT_EQ(prompt.promptPermission(), MacPermission::accessibility);

    // "Not Now", then the next return asks about the first waiting permission again.
    prompt.setPromptPermission(std::nullopt);
    prompt.returnedFromSettings(coordinator);
    EXPECT_EQ(prompt.promptPermission(), MacPermission::accessibility);
}

TEST_F(PermissionRelaunchPromptTest, AGrantedPermissionLeavesEveryListAndClosesItsAlert)
{
    openFromSettingsPageAndReturn(MacPermission::accessibility);
    prompt.advisor().noteSettingsOpened(MacPermission::accessibility);
    prompt.advisor().noteOpenedFromCard(MacPermission::accessibility);
    prompt.advisor().noteOpenedFromCard(MacPermission::inputMonitoring);
    prompt.advisor().permissionsRequiringRelaunch.push_back(MacPermission::accessibility);

    system.setAccess(PrivacyPermission::accessibility, PrivacyAccess::granted);
    coordinator.refresh();
    QSignalSpy alert(&prompt, &PermissionRelaunchPrompt::promptPermissionChanged);
    prompt.permissionsChanged(coordinator);

    EXPECT_TRUE(prompt.advisor().permissionsAwaitingReturn.empty());
    EXPECT_TRUE(prompt.advisor().permissionsRequiringRelaunch.empty());
    EXPECT_EQ(prompt.advisor().permissionsOpenedFromCard, std::set<MacPermission>{MacPermission::inputMonitoring});
    EXPECT_TRUE(prompt.permissionsRequiringRelaunch().empty());
    EXPECT_FALSE(prompt.promptPermission());
    EXPECT_EQ(alert.count(), 1);
}

TEST_F(PermissionRelaunchPromptTest, AnAlertAboutAnotherPermissionStaysWhenOneIsGranted)
{
    openFromSettingsPageAndReturn(MacPermission::inputMonitoring);
    system.setAccess(PrivacyPermission::accessibility, PrivacyAccess::granted);
    coordinator.refresh();
    prompt.permissionsChanged(coordinator);
    EXPECT_EQ(prompt.promptPermission(), MacPermission::inputMonitoring);
}

TEST_F(PermissionRelaunchPromptTest, ARestartLaunchesThePlanClosesTheAlertAndQuits)
{
    openFromSettingsPageAndReturn(MacPermission::accessibility);
    EXPECT_TRUE(prompt.restart());
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched.front(), PermissionRelaunchPlan::make(812, QStringLiteral("/opt/vellumet/vellumet")));
    EXPECT_FALSE(prompt.promptPermission());
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(PermissionRelaunchPromptTest, ARestartWhileACriticalOperationRunsIsRefusedWithANotice)
{
    openFromSettingsPageAndReturn(MacPermission::accessibility);
    running = {ApplicationCriticalOperation{QStringLiteral("dictationInProgress"),
                                            QStringLiteral("Dictation is still in progress.")}};
    EXPECT_FALSE(prompt.restart());
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(prompt.promptPermission(), MacPermission::accessibility);
    EXPECT_EQ(notices, QStringList{QStringLiteral("Vellumet can’t restart now. Dictation is still in progress.")});

    running = {ApplicationCriticalOperation{QStringLiteral("recording"), std::nullopt}};
    EXPECT_FALSE(prompt.restart());
    EXPECT_EQ(notices.last(), QStringLiteral("Vellumet can’t restart while a task is in progress."));

    running.clear();
    EXPECT_TRUE(prompt.restart());
}

TEST_F(PermissionRelaunchPromptTest, AFailedLaunchIsLoggedAndTheProgramKeepsRunning)
{
    openFromSettingsPageAndReturn(MacPermission::accessibility);
    launchFails = true;
    vl::support::ScopedLogCapture log;
    EXPECT_FALSE(prompt.restart());
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(prompt.promptPermission(), MacPermission::accessibility);
    const QStringList lines = log.messages(QStringLiteral("permissions"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("failed stage=permission-relaunch domain="))) << lines.first().toStdString();
    EXPECT_FALSE(lines.first().contains(QStringLiteral("no shell"))); // never the error's text
}

TEST(PermissionRelaunchPlanTest, PassesEverythingAsPositionalParametersOfTheWaitingShell)
{
    const PermissionRelaunchPlan plan = PermissionRelaunchPlan::make(
        812, QStringLiteral("/opt/my apps/vellumet"), {QStringLiteral("--flag"), QStringLiteral("$(rm -rf ~)")});
    EXPECT_EQ(plan.executable, QStringLiteral("/bin/sh"));
    EXPECT_EQ(plan.arguments,
              (QStringList{QStringLiteral("-c"), PermissionRelaunchPlan::script, QStringLiteral("vellumet-relaunch"),
                           QStringLiteral("812"), QStringLiteral("/opt/my apps/vellumet"), QStringLiteral("--flag"),
                           QStringLiteral("$(rm -rf ~)")}));
    EXPECT_EQ(PermissionRelaunchPlan::script.count(QLatin1Char('\n')), 6); // seven lines
    EXPECT_FALSE(PermissionRelaunchPlan::script.endsWith(QLatin1Char('\n')));
}

TEST(PermissionRelaunchPlanDeathTest, NeedsARealProcessAndAProgram)
{
    EXPECT_DEATH(PermissionRelaunchPlan::make(0, QStringLiteral("/bin/true")), "real process");
    EXPECT_DEATH(PermissionRelaunchPlan::make(12, QString()), "program");
}

} // namespace
