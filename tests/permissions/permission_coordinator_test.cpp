// The permission coordinator over the simulated permission system: the states it publishes, the
// one-request-at-a-time rule, and what each request asks for.
#include "permissions/permission_coordinator.h"
#include "platform/permissions/simulated_permission_system.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using vl::core::MacPermission;
using vl::core::PermissionAuthorizationState;
using vl::core::PermissionRecoveryAction;
using vl::core::SystemSettingsPage;
using vl::permissions::PermissionCoordinator;
using vl::permissions::PermissionPrompts;
using vl::platform::PrivacyAccess;
using vl::platform::PrivacyPermission;
using vl::platform::SettingsOpening;
using vl::platform::SettingsPane;
using vl::platform::SimulatedPermissionSystem;
using State = PermissionAuthorizationState;

namespace {

class PermissionCoordinatorTest : public ::testing::Test {
protected:
    SimulatedPermissionSystem system;
};

TEST_F(PermissionCoordinatorTest, ANewCoordinatorHoldsTheSystemsStatesBeforeItsConstructorReturns)
{
    // A system that never asked: the yes/no permissions read required, the prompted ones
    // notDetermined.
    {
        PermissionCoordinator coordinator(system);
        EXPECT_EQ(coordinator.accessibilityState(), State::required);
        EXPECT_EQ(coordinator.inputMonitoringState(), State::required);
        EXPECT_EQ(coordinator.microphoneState(), State::notDetermined);
        EXPECT_EQ(coordinator.speechState(), State::notDetermined);
        EXPECT_EQ(coordinator.screenRecordingState(), State::required);
        EXPECT_FALSE(coordinator.activeRequest());
    }
    system.setAll(PrivacyAccess::granted);
    system.setStatus(PrivacyPermission::speechRecognition, {PrivacyAccess::restricted, QStringLiteral("no model")});
    PermissionCoordinator coordinator(system);
    for (MacPermission permission : {MacPermission::accessibility, MacPermission::inputMonitoring,
                                     MacPermission::microphone, MacPermission::screenRecording})
        EXPECT_EQ(coordinator.state(permission), State::granted) << toString(permission).toStdString();
    EXPECT_EQ(coordinator.speechState(), State::restricted);
    EXPECT_EQ(coordinator.reason(MacPermission::speechRecognition), QStringLiteral("no model"));
}

// Reading the microphone opens the sound system, reading accessibility starts the accessibility
// bus: nothing reads them until somebody looks at them.
TEST_F(PermissionCoordinatorTest, TheMicrophoneAndAccessibilityAreReadAtTheFirstLookQuietly)
{
    QList<MacPermission> reads;
    system.setAll(PrivacyAccess::granted);
    PermissionCoordinator coordinator(PermissionPrompts::system(system), [&](MacPermission permission) {
        reads.push_back(permission);
        return system.status(PermissionCoordinator::platformPermission(permission));
    });
    QSignalSpy changed(&coordinator, &PermissionCoordinator::stateChanged);
    coordinator.refresh();
    EXPECT_FALSE(reads.contains(MacPermission::microphone));
    EXPECT_FALSE(reads.contains(MacPermission::accessibility));
    EXPECT_EQ(reads.count(MacPermission::inputMonitoring), 2);

    EXPECT_EQ(coordinator.lastReadState(MacPermission::microphone), State::notDetermined);
    EXPECT_FALSE(coordinator.wasRead(MacPermission::microphone));
    EXPECT_EQ(coordinator.microphoneState(), State::granted);
    EXPECT_EQ(reads.count(MacPermission::microphone), 1);
    EXPECT_EQ(changed.count(), 0) << "the first value is no change";
    coordinator.microphoneState();
    EXPECT_EQ(reads.count(MacPermission::microphone), 1);

    // From then on refreshes read it like the others.
    system.setAccess(PrivacyPermission::microphone, PrivacyAccess::denied);
    coordinator.refresh();
    EXPECT_EQ(reads.count(MacPermission::microphone), 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<MacPermission>(), MacPermission::microphone);
}

TEST_F(PermissionCoordinatorTest, MapsEverySystemAnswerByMeaningAndAnUnknownOneToRestricted)
{
    const struct {
        PrivacyAccess access;
        State state;
    } rows[] = {
        {PrivacyAccess::notDetermined, State::notDetermined}, {PrivacyAccess::missing, State::required},
        {PrivacyAccess::denied, State::denied},               {PrivacyAccess::restricted, State::restricted},
        {PrivacyAccess::granted, State::granted},             {static_cast<PrivacyAccess>(42), State::restricted},
    };
    for (const auto& row : rows) {
        system.setAccess(PrivacyPermission::microphone, row.access);
        PermissionCoordinator coordinator(system);
        EXPECT_EQ(coordinator.microphoneState(), row.state) << static_cast<int>(row.access);
        EXPECT_EQ(PermissionCoordinator::stateFor(row.access), row.state);
    }
}

TEST_F(PermissionCoordinatorTest, ARefreshNotifiesOnlyThePermissionsThatChanged)
{
    PermissionCoordinator coordinator(system);
    ASSERT_EQ(coordinator.accessibilityState(), State::required);
    QSignalSpy changed(&coordinator, &PermissionCoordinator::stateChanged);

    coordinator.refresh();
    EXPECT_EQ(changed.count(), 0);

    system.setAccess(PrivacyPermission::inputMonitoring, PrivacyAccess::granted);
    coordinator.refresh();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<MacPermission>(), MacPermission::inputMonitoring);
    EXPECT_EQ(coordinator.inputMonitoringState(), State::granted);

    // A new reason alone is news too: the Permissions page shows it.
    system.setStatus(PrivacyPermission::accessibility, {PrivacyAccess::missing, QStringLiteral("no bus")});
    coordinator.refresh();
    EXPECT_EQ(changed.count(), 2);
    coordinator.refresh();
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(PermissionCoordinatorTest, AskingForTheMicrophoneShowsThePromptRefreshesAfterwardsAndDropsASecondRequest)
{
    PermissionCoordinator coordinator(system);
    QSignalSpy active(&coordinator, &PermissionCoordinator::activeRequestChanged);

    auto first = coordinator.request(MacPermission::microphone);
    EXPECT_EQ(system.pendingRequest(), PrivacyPermission::microphone);
    EXPECT_EQ(coordinator.activeRequest(), MacPermission::microphone);
    EXPECT_FALSE(first.isReady());

    // While the prompt is up a second request returns at once and asks nothing.
    auto second = coordinator.request(MacPermission::speechRecognition);
    EXPECT_TRUE(second.isReady());
    auto third = coordinator.request(MacPermission::accessibility);
    EXPECT_TRUE(third.isReady());
    EXPECT_EQ(system.requests(), QList<PrivacyPermission>{PrivacyPermission::microphone});
    EXPECT_TRUE(system.openedPanes().isEmpty());
    EXPECT_EQ(coordinator.activeRequest(), MacPermission::microphone);

    system.answer(true);
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(coordinator.microphoneState(), State::granted); // read again after the answer
    EXPECT_FALSE(coordinator.activeRequest());
    EXPECT_EQ(active.count(), 2);
}

TEST_F(PermissionCoordinatorTest, AskingForADeniedMicrophoneOpensItsPageWithoutReadingTheStateAgain)
{
    system.setAccess(PrivacyPermission::microphone, PrivacyAccess::denied);
    PermissionCoordinator coordinator(system);
    ASSERT_EQ(coordinator.microphoneState(), State::denied);
    // The user switches it on meanwhile; only the next refresh may see that.
    system.setAccess(PrivacyPermission::microphone, PrivacyAccess::granted);

    auto request = coordinator.request(MacPermission::microphone);
    EXPECT_TRUE(request.isReady());
    EXPECT_EQ(system.openedPanes(), QList<SettingsPane>{SettingsPane::microphone});
    EXPECT_TRUE(system.requests().isEmpty());
    EXPECT_EQ(coordinator.microphoneState(), State::denied);
    EXPECT_FALSE(coordinator.activeRequest());
}

TEST_F(PermissionCoordinatorTest, AskingForAGrantedPermissionDoesNothingVisible)
{
    system.setAll(PrivacyAccess::granted);
    PermissionCoordinator coordinator(system);
    QSignalSpy active(&coordinator, &PermissionCoordinator::activeRequestChanged);
    for (MacPermission permission : allCasesOf(MacPermission{}))
        coordinator.request(permission);
    EXPECT_EQ(active.count(), 0);
    EXPECT_TRUE(system.openedPanes().isEmpty());
    EXPECT_TRUE(system.requests().isEmpty());
    EXPECT_EQ(system.screenCaptureRequests(), 0);
}

TEST_F(PermissionCoordinatorTest, EachPermissionWithoutAPromptGoesToItsPageAndScreenRecordingAsksForCaptureFirst)
{
    QStringList events;
    PermissionPrompts prompts = PermissionPrompts::system(system);
    prompts.requestScreenRecording = [&] { events << QStringLiteral("capture"); };
    prompts.openSystemSettings = [&](const SystemSettingsPage& page) {
        events << page.url().toString();
        return SettingsOpening::opened;
    };
    PermissionCoordinator coordinator(prompts, [this](MacPermission p) {
        return system.status(PermissionCoordinator::platformPermission(p));
    });

    coordinator.request(MacPermission::screenRecording);
    coordinator.request(MacPermission::accessibility);
    coordinator.request(MacPermission::inputMonitoring);
    EXPECT_EQ(events, (QStringList{
                          QStringLiteral("capture"),
                          SystemSettingsPage::privacy(MacPermission::screenRecording).url().toString(),
                          SystemSettingsPage::privacy(MacPermission::accessibility).url().toString(),
                          SystemSettingsPage::privacy(MacPermission::inputMonitoring).url().toString(),
                      }));
    EXPECT_FALSE(coordinator.activeRequest());
}

TEST_F(PermissionCoordinatorTest, APageThatCannotBeOpenedAsksForTheWrittenInstructions)
{
    PermissionCoordinator coordinator(system);
    QList<SystemSettingsPage> instructions;
    QObject::connect(&coordinator, &PermissionCoordinator::settingsInstructionsNeeded,
                     [&](const SystemSettingsPage& page) { instructions.append(page); });

    EXPECT_EQ(coordinator.openSystemSettings(SystemSettingsPage::keyboardShortcuts()), SettingsOpening::opened);
    EXPECT_EQ(instructions.count(), 0);

    system.setSettingsOpening(SettingsOpening::showInstructions);
    EXPECT_EQ(coordinator.openSettings(MacPermission::accessibility), SettingsOpening::showInstructions);
    EXPECT_EQ(instructions, QList<SystemSettingsPage>{SystemSettingsPage::privacy(MacPermission::accessibility)});
    EXPECT_EQ(system.openedPanes(), (QList<SettingsPane>{SettingsPane::keyboardShortcuts, SettingsPane::accessibility}));
}

TEST_F(PermissionCoordinatorTest, TheInertPromptsAskNothingAndCompleteAtOnce)
{
    PermissionCoordinator coordinator(PermissionPrompts::inert(), [this](MacPermission p) {
        return system.status(PermissionCoordinator::platformPermission(p));
    });
    auto request = coordinator.request(MacPermission::microphone);
    EXPECT_TRUE(request.isReady());
    EXPECT_TRUE(system.requests().isEmpty());
    EXPECT_FALSE(coordinator.activeRequest());
    EXPECT_EQ(coordinator.openSettings(MacPermission::microphone), SettingsOpening::showInstructions);
}

TEST_F(PermissionCoordinatorTest, ACoordinatorDestroyedWhileThePromptIsUpIsNotTouchedWhenItIsAnswered)
{
    // The reader counts the coordinator's reads: an answered prompt makes a living coordinator
    // read the states again, a destroyed one must do nothing at all.
    int reads = 0;
    auto reader = [&](MacPermission permission) {
        ++reads;
        return system.status(PermissionCoordinator::platformPermission(permission));
    };
    {
        PermissionCoordinator living(PermissionPrompts::system(system), reader);
        auto request = living.request(MacPermission::microphone);
        ASSERT_EQ(system.pendingRequest(), PrivacyPermission::microphone);
        const int before = reads;
        system.answer(true);
        ASSERT_TRUE(request.isReady());
        EXPECT_GT(reads, before) << "the living coordinator reads the answer";
        EXPECT_FALSE(living.activeRequest());
    }

    auto coordinator = std::make_unique<PermissionCoordinator>(PermissionPrompts::system(system), reader);
    auto request = coordinator->request(MacPermission::speechRecognition);
    ASSERT_EQ(system.pendingRequest(), PrivacyPermission::speechRecognition);
    ASSERT_FALSE(request.isReady());
    coordinator.reset();
    const int before = reads;
    system.answer(true);
    EXPECT_TRUE(request.isReady());
    EXPECT_EQ(reads, before) << "the destroyed coordinator was used after the prompt was answered";
}

TEST(PermissionCoordinatorRecovery, TellsHowEachStateMovesTowardGranted)
{
    const struct {
        MacPermission permission;
        State state;
        PermissionRecoveryAction action;
    } rows[] = {
        {MacPermission::speechRecognition, State::restricted, PermissionRecoveryAction::openSystemSettings},
        {MacPermission::accessibility, State::notDetermined, PermissionRecoveryAction::openSystemSettings},
        {MacPermission::microphone, State::notDetermined, PermissionRecoveryAction::request},
        {MacPermission::speechRecognition, State::notDetermined, PermissionRecoveryAction::request},
        {MacPermission::microphone, State::denied, PermissionRecoveryAction::openSystemSettings},
        {MacPermission::screenRecording, State::required, PermissionRecoveryAction::openSystemSettings},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PermissionCoordinator::recoveryAction(row.permission, row.state), row.action)
            << toString(row.permission).toStdString() << " " << toString(row.state).toStdString();
    for (MacPermission permission : allCasesOf(MacPermission{}))
        EXPECT_EQ(PermissionCoordinator::recoveryAction(permission, State::granted), PermissionRecoveryAction::none);
}

} // namespace
