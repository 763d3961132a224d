// The simulated and inert permission systems: what tests and sessions without a desktop rely on.
#include "platform/permissions/inert_permission_system.h"
#include "platform/permissions/simulated_permission_system.h"

#include <gtest/gtest.h>

using vl::platform::InertPermissionSystem;
using vl::platform::PermissionStatus;
using vl::platform::PrivacyAccess;
using vl::platform::PrivacyPermission;
using vl::platform::SettingsOpening;
using vl::platform::SettingsPane;
using vl::platform::SimulatedPermissionSystem;

namespace {

TEST(SimulatedPermissionSystemTest, StartsAsASystemThatNeverAsked)
{
    SimulatedPermissionSystem system;
    EXPECT_EQ(system.status(PrivacyPermission::accessibility).access, PrivacyAccess::missing);
    EXPECT_EQ(system.status(PrivacyPermission::inputMonitoring).access, PrivacyAccess::missing);
    EXPECT_EQ(system.status(PrivacyPermission::microphone).access, PrivacyAccess::notDetermined);
    EXPECT_EQ(system.status(PrivacyPermission::speechRecognition).access, PrivacyAccess::notDetermined);
    EXPECT_EQ(system.status(PrivacyPermission::screenRecording).access, PrivacyAccess::missing);
}

TEST(SimulatedPermissionSystemTest, APromptWaitsForItsAnswerAndTheAnswerDecidesTheState)
{
    for (const bool allow : {true, false}) {
        SimulatedPermissionSystem system;
        auto request = system.requestAccess(PrivacyPermission::speechRecognition);
        EXPECT_FALSE(request.isReady());
        EXPECT_EQ(system.pendingRequest(), PrivacyPermission::speechRecognition);
        system.answer(allow);
        EXPECT_TRUE(request.isReady());
        EXPECT_FALSE(system.pendingRequest());
        EXPECT_EQ(system.status(PrivacyPermission::speechRecognition).access,
                  allow ? PrivacyAccess::granted : PrivacyAccess::denied);
    }
}

TEST(SimulatedPermissionSystemTest, APermissionAlreadyAnsweredShowsNoPromptAndAnAutomaticAnswerNeedsNoWaiting)
{
    SimulatedPermissionSystem system;
    system.setAccess(PrivacyPermission::microphone, PrivacyAccess::denied);
    auto asked = system.requestAccess(PrivacyPermission::microphone);
    EXPECT_TRUE(asked.isReady());
    EXPECT_FALSE(system.pendingRequest());
    EXPECT_EQ(system.status(PrivacyPermission::microphone).access, PrivacyAccess::denied);

    system.setAutomaticAnswer(true);
    auto automatic = system.requestAccess(PrivacyPermission::speechRecognition);
    EXPECT_TRUE(automatic.isReady());
    EXPECT_EQ(system.status(PrivacyPermission::speechRecognition).access, PrivacyAccess::granted);
    EXPECT_EQ(system.requests(), (QList<PrivacyPermission>{PrivacyPermission::microphone, PrivacyPermission::speechRecognition}));
}

TEST(SimulatedPermissionSystemTest, RecordsCaptureRequestsAndOpenedPanes)
{
    SimulatedPermissionSystem system;
    system.requestScreenCapture();
    EXPECT_EQ(system.openSettings(SettingsPane::screenRecording), SettingsOpening::opened);
    system.setSettingsOpening(SettingsOpening::showInstructions);
    EXPECT_EQ(system.openSettings(SettingsPane::keyboardShortcuts), SettingsOpening::showInstructions);
    EXPECT_EQ(system.screenCaptureRequests(), 1);
    EXPECT_EQ(system.openedPanes(), (QList<SettingsPane>{SettingsPane::screenRecording, SettingsPane::keyboardShortcuts}));
}

TEST(SimulatedPermissionSystemDeathTest, OnlyThePromptedPermissionsCanBeAskedAndAnsweringNeedsAPrompt)
{
    SimulatedPermissionSystem system;
    EXPECT_DEATH(system.requestAccess(PrivacyPermission::accessibility), "prompt");
    EXPECT_DEATH(system.answer(true), "no prompt waits");
}

TEST(InertPermissionSystemTest, EverythingIsRestrictedWithTheReasonAndNothingOpens)
{
    InertPermissionSystem system(QStringLiteral("Wayland"));
    for (PrivacyPermission permission : allCasesOf(PrivacyPermission{}))
        EXPECT_EQ(system.status(permission), (PermissionStatus{PrivacyAccess::restricted, QStringLiteral("Wayland")}));
    EXPECT_TRUE(system.requestAccess(PrivacyPermission::microphone).isReady());
    EXPECT_EQ(system.openSettings(SettingsPane::microphone), SettingsOpening::showInstructions);
}

} // namespace
