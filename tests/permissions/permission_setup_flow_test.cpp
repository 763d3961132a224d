// The permission set-up run against the simulated permissions and the manual scheduler: the order
// of its steps, the cards it asks for, its polling and its ends.
#include "core/capability_fixture.h"
#include "foundation/shell_preferences.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permission_setup_flow.h"
#include "permissions/permission_setup_flow_assistant.h"
#include "permissions/permission_setup_flow_settings_adapter.h"
#include "permissions/permission_setup_flow_shell.h"
#include "platform/permissions/simulated_permission_system.h"
#include "platform/user_defaults.h"
#include "support/manual_scheduler.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using vl::core::Capability;
using vl::core::MacPermission;
using vl::core::PermissionRecoveryAction;
using vl::core::SystemSettingsPage;
using vl::permissions::CapabilitySetupOffer;
using vl::permissions::PermissionCoordinator;
using vl::permissions::PermissionPrompts;
using vl::permissions::PermissionRelaunchPlan;
using vl::permissions::PermissionRelaunchPrompt;
using vl::permissions::PermissionRelaunchSeams;
using vl::permissions::PermissionSetupFlow;
using vl::permissions::PermissionSetupFlowAssistant;
using vl::permissions::PermissionSetupShell;
using vl::platform::PrivacyAccess;
using vl::platform::PrivacyPermission;
using vl::platform::SettingsOpening;
using vl::platform::SimulatedPermissionSystem;
using Presentation = PermissionSetupFlowAssistant::Presentation;
using Permissions = std::vector<MacPermission>;

namespace {

// The assistant panel without a panel: it records what it was asked to show, in the shared log.
class RecordingAssistant final : public PermissionSetupFlowAssistant {
public:
    explicit RecordingAssistant(QStringList& log) : m_log(log) {}

    std::optional<Presentation> presentation() const override { return shown; }
    void present(const CapabilitySetupOffer& o, const Presentation& p, std::function<void()> action) override
    {
        m_log << QStringLiteral("offer");
        shown = p;
        offer = o;
        continueAction = std::move(action);
    }
    void presentEnableSwitch(MacPermission permission) override
    {
        if (permission == MacPermission::accessibility || permission == MacPermission::inputMonitoring)
            return;
        m_log << QStringLiteral("switch:") + toString(permission);
        shown = Presentation::enableSwitch(permission);
    }
    void presentFollowUp(MacPermission permission, std::function<void()> openSettings,
                         std::function<void()> restart) override
    {
        m_log << QStringLiteral("follow-up:") + toString(permission);
        shown = Presentation::systemSettingsFollowUp(permission);
        openSettingsAction = std::move(openSettings);
        restartAction = std::move(restart);
    }
    void presentApplicationDrag(MacPermission permission) override
    {
        m_log << QStringLiteral("drag:") + toString(permission);
        shown = Presentation::applicationDrag(permission);
    }
    void close() override
    {
        if (shown)
            m_log << QStringLiteral("close");
        shown.reset();
    }

    std::optional<Presentation> shown;
    CapabilitySetupOffer offer;
    std::function<void()> continueAction;
    std::function<void()> openSettingsAction;
    std::function<void()> restartAction;

private:
    QStringList& m_log;
};

// The application model as far as the flow goes: the enabled set, readiness snapshots and the
// refresh that runs on every activation and poll.
class FakeShell final : public PermissionSetupShell {
public:
    FakeShell(PermissionCoordinator& c, PermissionRelaunchPrompt& r, RecordingAssistant& a)
        : coordinator(c), relaunch(r), assistant(a) {}

    std::set<Capability> enabledCapabilities() const override { return enabled; }
    vl::core::PermissionReadinessSnapshot permissionReadiness(const std::set<Capability>& capabilities) const override
    {
        std::map<MacPermission, vl::core::PermissionAuthorizationState> states;
        for (MacPermission p : allCasesOf(MacPermission{}))
            states[p] = coordinator.state(p);
        const auto& waiting = relaunch.permissionsRequiringRelaunch();
        return {capabilities, states, {waiting.begin(), waiting.end()}, [](Capability) { return std::set<MacPermission>{}; }};
    }
    void refreshForActivation() override
    {
        ++refreshes;
        coordinator.refresh();
        relaunch.permissionsChanged(coordinator);
        assistant.refreshState(coordinator);
        if (flow)
            flow->advance();
    }

    PermissionCoordinator& coordinator;
    PermissionRelaunchPrompt& relaunch;
    RecordingAssistant& assistant;
    PermissionSetupFlow* flow = nullptr;
    std::set<Capability> enabled;
    int refreshes = 0;
};

class PermissionSetupFlowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::test::registerFixtureCatalog();
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<vl::platform::UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        preferences = std::make_unique<vl::foundation::ShellPreferences>(
            *defaults, std::set<Capability>{Capability::dictation, Capability::windowManagement},
            vl::core::PluginCompatibility{15});

        // The system's prompts, logged in the same order as the cards.
        PermissionPrompts prompts = PermissionPrompts::system(system);
        prompts.requestScreenRecording = [this] {
            log << QStringLiteral("capture");
            system.requestScreenCapture();
        };
        prompts.openSystemSettings = [this](const SystemSettingsPage& page) {
            log << QStringLiteral("open:") + toString(*page.permission());
            return SettingsOpening::opened;
        };
        coordinator = std::make_unique<PermissionCoordinator>(
            prompts, [this](MacPermission p) { return system.status(PermissionCoordinator::platformPermission(p)); });
        relaunch = std::make_unique<PermissionRelaunchPrompt>(PermissionRelaunchSeams{
            .activeCriticalOperations = [] { return QList<vl::core::ApplicationCriticalOperation>{}; },
            .showNotice = [](const QString&) {},
            .plan = [] { return PermissionRelaunchPlan::make(10, QStringLiteral("/bin/true")); },
            .launch = [this](const PermissionRelaunchPlan&) { ++relaunches; },
            .terminate = [] {},
        });
        flow = std::make_unique<PermissionSetupFlow>(*coordinator, *relaunch, *preferences, assistant, scheduler, 1s);
        shell = std::make_unique<FakeShell>(*coordinator, *relaunch, assistant);
        shell->enabled = preferences->storedEnabledCapabilities();
        shell->flow = flow.get();
        flow->setShell(shell.get());
    }

    void grant(MacPermission permission) { system.setAccess(PermissionCoordinator::platformPermission(permission), PrivacyAccess::granted); }
    void grantAllBut(std::initializer_list<MacPermission> missing)
    {
        system.setAll(PrivacyAccess::granted);
        for (MacPermission p : missing)
            system.setAccess(PermissionCoordinator::platformPermission(p), p == MacPermission::microphone || p == MacPermission::speechRecognition
                                                 ? PrivacyAccess::notDetermined
                                                 : PrivacyAccess::missing);
        coordinator->refresh();
    }

    QTemporaryDir dir;
    std::unique_ptr<vl::platform::UserDefaults> defaults;
    std::unique_ptr<vl::foundation::ShellPreferences> preferences;
    SimulatedPermissionSystem system;
    QStringList log;
    RecordingAssistant assistant{log};
    vl::support::ManualScheduler scheduler;
    std::unique_ptr<PermissionCoordinator> coordinator;
    std::unique_ptr<PermissionRelaunchPrompt> relaunch;
    std::unique_ptr<PermissionSetupFlow> flow;
    std::unique_ptr<FakeShell> shell;
    int relaunches = 0;
};

TEST_F(PermissionSetupFlowTest, ARunWhosePermissionsAreAllGrantedEndsWithinStart)
{
    grantAllBut({});
    QSignalSpy running(flow.get(), &PermissionSetupFlow::isRunningChanged);
    flow->start(Capability::dictation);
    EXPECT_FALSE(flow->isRunning());
    EXPECT_EQ(running.count(), 2);
    EXPECT_FALSE(flow->isPolling());
    EXPECT_TRUE(flow->steps().empty());
}

TEST_F(PermissionSetupFlowTest, ARunForACapabilityThatIsNotEnabledEndsAtItsFirstAdvance)
{
    grantAllBut({MacPermission::inputMonitoring});
    flow->start(Capability::keystrokes);
    EXPECT_FALSE(flow->isRunning());
    scheduler.advance(5s);
    EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
    EXPECT_EQ(shell->refreshes, 0);
}

TEST_F(PermissionSetupFlowTest, StepsFollowTheCaseOrderOfEveryRequiredPermission)
{
    grantAllBut({MacPermission::microphone, MacPermission::speechRecognition});
    flow->start(Capability::dictation);
    EXPECT_EQ(flow->steps(), (Permissions{MacPermission::accessibility, MacPermission::microphone,
                                          MacPermission::speechRecognition}));
    EXPECT_EQ(flow->presentedStep(), MacPermission::microphone);
    EXPECT_EQ(flow->presentedAction(), PermissionRecoveryAction::request);
}

TEST_F(PermissionSetupFlowTest, TheSpeechPromptFollowsAnAllowedMicrophoneWithoutWaitingForAPoll)
{
    grantAllBut({MacPermission::microphone, MacPermission::speechRecognition});
    flow->start(Capability::dictation);
    scheduler.advance(0ms);
    EXPECT_EQ(system.pendingRequest(), PrivacyPermission::microphone);
    EXPECT_EQ(coordinator->activeRequest(), MacPermission::microphone);

    system.answer(true);
    scheduler.advance(0ms);
    EXPECT_EQ(system.pendingRequest(), PrivacyPermission::speechRecognition);
    EXPECT_EQ(flow->pollCount(), 0);

    system.answer(true);
    scheduler.advance(0ms);
    EXPECT_FALSE(flow->isRunning()); // nothing missing: complete
    EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString(); // no card, no settings page
}

TEST_F(PermissionSetupFlowTest, ARefusedPromptEndsTheRunWithoutASwitchCard)
{
    grantAllBut({MacPermission::microphone, MacPermission::speechRecognition});
    flow->start(Capability::dictation);
    scheduler.advance(0ms);
    system.answer(false);
    scheduler.advance(10s);
    EXPECT_FALSE(flow->isRunning());
    EXPECT_EQ(system.requests(), QList<PrivacyPermission>{PrivacyPermission::microphone});
    EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
}

TEST_F(PermissionSetupFlowTest, AccessibilityOpensItsPageAndShowsTheDragCardAfterAPauseUntilAPollReadsItGranted)
{
    grantAllBut({MacPermission::accessibility});
    flow->start(Capability::windowManagement);
    scheduler.advance(0ms);
    EXPECT_EQ(log, QStringList{QStringLiteral("open:accessibility")});
    EXPECT_EQ(relaunch->advisor().permissionsOpenedFromCard, std::set<MacPermission>{MacPermission::accessibility});
    EXPECT_TRUE(relaunch->advisor().permissionsAwaitingReturn.empty());

    scheduler.advance(449ms);
    EXPECT_FALSE(assistant.shown);
    scheduler.advance(1ms);
    EXPECT_EQ(assistant.shown, Presentation::applicationDrag(MacPermission::accessibility));

    grant(MacPermission::accessibility);
    scheduler.advance(550ms); // the first poll
    EXPECT_FALSE(assistant.shown);
    EXPECT_FALSE(flow->isRunning());
    EXPECT_EQ(log.last(), QStringLiteral("close"));
}

TEST_F(PermissionSetupFlowTest, ScreenRecordingShowsTheSwitchCardThenTheCaptureRequestThenItsPage)
{
    shell->enabled.insert(Capability::screenshotTools);
    grantAllBut({MacPermission::screenRecording});
    flow->start(Capability::screenshotTools);
    scheduler.advance(0ms);
    EXPECT_EQ(log, (QStringList{QStringLiteral("switch:screenRecording"), QStringLiteral("capture"),
                                QStringLiteral("open:screenRecording")}));
    scheduler.advance(2s);
    EXPECT_EQ(assistant.shown, Presentation::enableSwitch(MacPermission::screenRecording)); // no drag card
    grant(MacPermission::screenRecording);
    scheduler.advance(1s);
    EXPECT_FALSE(assistant.shown);
    EXPECT_FALSE(flow->isRunning());
}

TEST_F(PermissionSetupFlowTest, ARunOfEveryEnabledCapabilityWorksThroughTheirPermissionsInOrder)
{
    grantAllBut({MacPermission::accessibility, MacPermission::microphone});
    flow->start();
    EXPECT_EQ(flow->capability(), std::nullopt);
    scheduler.advance(0ms);
    EXPECT_EQ(flow->presentedStep(), MacPermission::accessibility);
    grant(MacPermission::accessibility);
    scheduler.advance(1s);
    scheduler.advance(0ms);
    EXPECT_EQ(flow->presentedStep(), MacPermission::microphone);
    EXPECT_EQ(system.pendingRequest(), PrivacyPermission::microphone);
}

TEST_F(PermissionSetupFlowTest, TurningTheRunsCapabilityOffStopsItAndClosesItsCard)
{
    grantAllBut({MacPermission::accessibility});
    flow->start(Capability::windowManagement);
    scheduler.advance(1s - 1ms);
    ASSERT_EQ(assistant.shown, Presentation::applicationDrag(MacPermission::accessibility));

    flow->capabilityTurnedOff(Capability::dictation); // another capability: nothing
    EXPECT_TRUE(flow->isRunning());
    flow->capabilityTurnedOff(Capability::windowManagement);
    EXPECT_FALSE(flow->isRunning());
    EXPECT_FALSE(assistant.shown);
    EXPECT_FALSE(flow->isPolling());
}

TEST_F(PermissionSetupFlowTest, TurningDictationOffClosesItsOfferEvenWithoutARun)
{
    flow->offerCapabilitySetup({MacPermission::microphone});
    ASSERT_TRUE(assistant.shown);
    flow->capabilityTurnedOff(Capability::windowManagement);
    EXPECT_TRUE(assistant.shown);
    flow->capabilityTurnedOff(Capability::dictation);
    EXPECT_FALSE(assistant.shown);
}

TEST_F(PermissionSetupFlowTest, ARunEndsByItselfAfterItsSixHundredthPollAndARecheckRestartsTheCount)
{
    grantAllBut({MacPermission::accessibility});
    flow->start(Capability::windowManagement);
    scheduler.advance(500s);
    EXPECT_EQ(flow->pollCount(), 500);
    flow->recheckPresentedStep(); // offers the follow-up card and starts a fresh budget
    EXPECT_EQ(flow->pollCount(), 0);
    scheduler.advance(599s);
    EXPECT_TRUE(flow->isRunning());
    EXPECT_EQ(flow->pollCount(), 599);
    scheduler.advance(1s);
    EXPECT_FALSE(flow->isRunning());
    EXPECT_FALSE(flow->isPolling());
    const int refreshes = shell->refreshes;
    scheduler.advance(10s);
    EXPECT_EQ(shell->refreshes, refreshes);
}

TEST_F(PermissionSetupFlowTest, TheDictationOfferNamesWhatIsMissingAndItsButtonStartsADictationRun)
{
    grantAllBut({MacPermission::microphone, MacPermission::speechRecognition});
    flow->offerCapabilitySetup({MacPermission::microphone, MacPermission::speechRecognition});
    EXPECT_EQ(assistant.shown, Presentation::dictationSetup({MacPermission::microphone, MacPermission::speechRecognition}));
    EXPECT_EQ(assistant.offer, (CapabilitySetupOffer{
                                   QStringLiteral("Dictation"), QStringLiteral("Microphone and Speech Recognition"),
                                   QStringLiteral("Set up Microphone and Speech Recognition to use Dictation."),
                                   QStringLiteral("Set Up Dictation…")}));
    // A refresh never closes the offer.
    grantAllBut({});
    assistant.refreshState(*coordinator);
    EXPECT_TRUE(assistant.shown);

    grantAllBut({MacPermission::microphone});
    assistant.continueAction();
    EXPECT_TRUE(flow->isRunning());
    EXPECT_EQ(flow->capability(), Capability::dictation);
}

TEST_F(PermissionSetupFlowTest, APermissionAlreadySentToSettingsGetsTheFollowUpCardInsteadOfTheOffer)
{
    relaunch->advisor().noteOpenedFromCard(MacPermission::accessibility);
    flow->offerCapabilitySetup({MacPermission::accessibility});
    EXPECT_EQ(assistant.shown, Presentation::systemSettingsFollowUp(MacPermission::accessibility));

    assistant.restartAction();
    EXPECT_EQ(relaunches, 1);
    assistant.openSettingsAction();
    EXPECT_EQ(flow->capability(), Capability::dictation);
}

TEST_F(PermissionSetupFlowTest, TheFollowUpCardRestartsTheRunOfTheCapabilityThatShowedIt)
{
    grantAllBut({MacPermission::accessibility});
    flow->start(Capability::windowManagement);
    scheduler.advance(1s - 1ms);
    flow->recheckPresentedStep();
    ASSERT_EQ(assistant.shown, Presentation::systemSettingsFollowUp(MacPermission::accessibility));

    flow->stop();
    assistant.openSettingsAction();
    EXPECT_TRUE(flow->isRunning());
    EXPECT_EQ(flow->capability(), Capability::windowManagement); // not Dictation
}

TEST_F(PermissionSetupFlowTest, WithoutAShellNothingIsMissingAndEveryRunStopsAtOnce)
{
    flow->setShell(nullptr);
    EXPECT_TRUE(flow->missingPermissions(Capability::dictation).empty());
    grantAllBut({MacPermission::accessibility});
    flow->start(Capability::windowManagement);
    EXPECT_FALSE(flow->isRunning()); // no shell: no enabled capability
}

TEST_F(PermissionSetupFlowTest, MissingPermissionsCountThoseWaitingForARelaunch)
{
    grantAllBut({MacPermission::microphone});
    relaunch->advisor().noteSettingsOpened(MacPermission::accessibility);
    relaunch->returnedFromSettings(*coordinator); // granted now, so it does not wait
    EXPECT_EQ(flow->missingPermissions(Capability::dictation), Permissions{MacPermission::microphone});

    relaunch->advisor().permissionsRequiringRelaunch = {MacPermission::accessibility};
    relaunch->returnedFromSettings(*coordinator);
    EXPECT_EQ(flow->missingPermissions(Capability::dictation),
              (Permissions{MacPermission::accessibility, MacPermission::microphone}));
}

TEST_F(PermissionSetupFlowTest, RecoverFromASettingsPageNotesTheReturnAndShowsTheDragCardAfterThePause)
{
    grantAllBut({MacPermission::inputMonitoring});
    flow->recover(MacPermission::inputMonitoring, false);
    EXPECT_EQ(relaunch->advisor().permissionsAwaitingReturn, Permissions{MacPermission::inputMonitoring});
    EXPECT_TRUE(relaunch->advisor().permissionsOpenedFromCard.empty());
    EXPECT_EQ(log, QStringList{QStringLiteral("open:inputMonitoring")});
    scheduler.advance(PermissionSetupFlow::dragCardDelay);
    EXPECT_EQ(assistant.shown, Presentation::applicationDrag(MacPermission::inputMonitoring));
}

TEST_F(PermissionSetupFlowTest, TheSettingsAdapterRecoversFromThePageAndFollowsTheCoordinator)
{
    grantAllBut({MacPermission::inputMonitoring});
    vl::permissions::PermissionSetupFlowSettingsAdapter adapter(*coordinator, *relaunch, *flow);
    QSignalSpy changed(&adapter, &vl::settings::PermissionStateProviding::changed);
    adapter.recover(MacPermission::inputMonitoring);
    EXPECT_EQ(relaunch->advisor().permissionsAwaitingReturn, Permissions{MacPermission::inputMonitoring});
    EXPECT_EQ(changed.count(), 2); // the request started and ended
    grant(MacPermission::inputMonitoring);
    coordinator->refresh();
    EXPECT_EQ(adapter.state(MacPermission::inputMonitoring), vl::core::PermissionAuthorizationState::granted);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(PermissionSetupFlowTest, ARecheckWithoutARunPollsOnceAndDoesNothingElse)
{
    flow->recheckPresentedStep();
    EXPECT_TRUE(flow->isPolling());
    scheduler.advance(1s);
    EXPECT_FALSE(flow->isPolling());
    EXPECT_EQ(shell->refreshes, 0);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(PermissionSetupFlowTest, ADiscardedFlowEndsItsPendingWork)
{
    grantAllBut({MacPermission::accessibility});
    flow->start(Capability::windowManagement);
    scheduler.advance(0ms); // the page is open; the drag card waits for its pause
    shell->flow = nullptr;
    flow.reset();
    const int refreshes = shell->refreshes;
    scheduler.advance(10s);
    EXPECT_FALSE(assistant.shown);
    EXPECT_EQ(shell->refreshes, refreshes); // no poll, no pause ending in a card
}

} // namespace
