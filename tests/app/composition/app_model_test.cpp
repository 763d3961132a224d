// The root model: start once, no context before onboarding, the launcher badge, the turn-off
// order, sync reconciliation (an always-on capability stays on), onboarding operations and the
// hooks that lead back to the model.
#include "app/fixtures/app_model_fixture.h"

#include "app/composition/app_switcher.h"
#include "app/updates/update_snapshot_publisher.h"
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/setup_progress.h"
#include "platform/bundle_info.h"
#include "shortcuts/shortcut_settings.h"
#include "shortcuts/spotlight_takeover.h"
#include "support/log.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTimer>

using vl::app::AppModel;
using vl::app::AppModelHooks;
using vl::core::Capability;
using vl::core::MacPermission;
using vl::core::PermissionAuthorizationState;

namespace vl::test {
namespace {

class AppModelStartTest : public AppModelTest {};

TEST_F(AppModelStartTest, StartRunsItsSequenceOnceAndAppliesEveryModuleInCatalogueOrder)
{
    compose(true);
    journalEveryModule();
    AppModel& app = build();
    QSignalSpy started(&app, &AppModel::isStartedChanged);

    app.start();
    app.start();

    EXPECT_TRUE(app.isStarted());
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(updater->starts, 1);
    QStringList expected;
    for (const auto& descriptor : core::CapabilityCatalog::all())
        expected.append(QStringLiteral("apply:") + core::toString(descriptor.capability));
    EXPECT_EQ(journal->starting(QStringLiteral("apply:")), expected);
    // The refresh for activation ran once too, keystrokes first.
    const QStringList refreshes = journal->starting(QStringLiteral("refresh:"));
    ASSERT_EQ(refreshes.size(), 11);
    EXPECT_EQ(refreshes.front(), QStringLiteral("refresh:keystrokes"));
    EXPECT_EQ(refreshes.back(), QStringLiteral("refresh:quickSearch"));
}

TEST_F(AppModelStartTest, WorkAfterTheLaunchRunsOnceOnALaterTurnThanTheStart)
{
    // What nothing of the launch waits for runs after the work the launch already posted (the
    // program's "ready" is such), in the order it was given, and only once.
    compose(true);
    support::ScopedLogCapture capture;
    QStringList ran;
    composition->afterLaunch.push_back([&ran] { ran.append(QStringLiteral("first")); });
    composition->afterLaunch.push_back([&ran] { ran.append(QStringLiteral("second")); });
    AppModel& app = build();
    QTimer::singleShot(0, [&ran] { ran.append(QStringLiteral("posted before the start")); });

    app.start();
    EXPECT_TRUE(ran.isEmpty()) << "work after the launch ran inside the start";
    app.start();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{QStringLiteral("posted before the start"), QStringLiteral("first"),
                                QStringLiteral("second")}));
    // Once, after that work: what waits for the launch to be over waits for this line.
    EXPECT_EQ(capture.messages(QStringLiteral("lifecycle")), QStringList{QStringLiteral("launch work done")});
}

TEST_F(AppModelStartTest, NoModuleReceivesAContextBeforeOnboardingIsComplete)
{
    for (const bool onboarded : {false, true}) {
        SCOPED_TRACE(onboarded);
        journal->entries.clear();
        compose(onboarded);
        journalEveryModule();
        AppModel& app = build();
        app.start();
        EXPECT_EQ(journal->starting(QStringLiteral("apply:")).size(), onboarded ? 11 : 0);
        // Activation refreshes run either way.
        EXPECT_EQ(journal->starting(QStringLiteral("refresh:")).size(), 11);
        model.reset();
    }
}

TEST_F(AppModelStartTest, TurnsTheSwitcherOnEveryDisplayOnOncePerUser)
{
    compose();
    AppModel& first = build();
    first.start();
    EXPECT_TRUE(first.shell().didTurnOnAppSwitcherOnEveryDisplay());
    EXPECT_TRUE(first.appSwitcher().showsOnEveryDisplay());
    EXPECT_EQ(dock->writes, QStringList{QStringLiteral("appswitcher-all-displays=true")});
    EXPECT_EQ(dock->restarts, 1);

    // The user turns it off; the next launch leaves it off.
    first.appSwitcher().setShowsOnEveryDisplay(false);
    model.reset();
    dock->writes.clear();
    compose();
    AppModel& second = build();
    second.start();
    EXPECT_FALSE(second.appSwitcher().showsOnEveryDisplay());
    EXPECT_TRUE(dock->writes.isEmpty());
}

TEST_F(AppModelStartTest, StoresTheRunningVersionAndShowsWhatsNewOnlyForANewVersionAfterOnboarding)
{
    platform::BundleInfo::setMainForTesting(platform::BundleInfo::fromValues(
        {{platform::BundleInfo::versionKey, QStringLiteral("2.0.0")}}));
    struct Case {
        bool onboarded;
        std::optional<QString> lastLaunched;
        std::optional<QString> notes;
        bool shows;
    };
    const Case cases[] = {
        {false, std::nullopt, QStringLiteral("# 2.0.0"), false},              // a fresh install
        {true, QStringLiteral("1.0.0"), QStringLiteral("# 2.0.0"), true},     // an update
        {true, std::nullopt, QStringLiteral("# 2.0.0"), true},                // from a version that stored none
        {true, QStringLiteral("2.0.0"), QStringLiteral("# 2.0.0"), false},    // the same version again
        {true, QStringLiteral("1.0.0"), std::nullopt, false},                 // no notes shipped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastLaunched.value_or(QStringLiteral("none")).toStdString());
        whatsNew->shown.clear();
        if (c.lastLaunched)
            defaults->set(foundation::ShellPreferences::lastLaunchedVersionKey, *c.lastLaunched);
        else
            defaults->remove(foundation::ShellPreferences::lastLaunchedVersionKey);
        compose(c.onboarded).releaseNotes = [notes = c.notes] { return notes; };
        build().start();
        EXPECT_EQ(whatsNew->shown.size(), c.shows ? 1 : 0);
        EXPECT_EQ(defaults->string(foundation::ShellPreferences::lastLaunchedVersionKey), QStringLiteral("2.0.0"));
        model.reset();
    }
    platform::BundleInfo::setMainForTesting(std::nullopt);
}

TEST_F(AppModelStartTest, AfterOnboardingTheSpotlightTakeoverReportsNoConflictAndTheLaunchRequestIsUsedOnce)
{
    defaults->set(foundation::ShellPreferences::takesCommandSpaceFromSpotlightOnLaunchKey, true);
    compose(true);
    AppModel& app = build();
    ASSERT_EQ(app.spotlight().conflictStatus().kind, shortcuts::SpotlightShortcutConflictStatus::Kind::unavailable)
        << "checking until the model starts";

    app.start();

    EXPECT_EQ(app.spotlight().conflictStatus(), shortcuts::SpotlightShortcutConflictStatus::noConflict());
    EXPECT_FALSE(app.shell().takesCommandSpaceFromSpotlightOnLaunch());
}

TEST_F(AppModelStartTest, ApplyingShortcutSettingsReappliesTheContextThroughTheModel)
{
    compose();
    journalEveryModule();
    AppModel& app = build();
    app.shortcutSettings().apply();
    EXPECT_EQ(journal->starting(QStringLiteral("apply:")).size(), 11);
}

class AppModelBadgeTest : public AppModelTest {};

TEST_F(AppModelBadgeTest, ShowsTheBadgeWhileAnEnabledCapabilityMissesAPermission)
{
    using Access = vl::platform::PrivacyAccess;
    struct Case {
        const char* name;
        Access access;
        bool enabled;
        std::optional<QString> badge;
    };
    const Case cases[] = {
        {"missing", Access::missing, true, QStringLiteral("!")},
        {"never asked", Access::notDetermined, true, QStringLiteral("!")},
        {"denied", Access::denied, true, QStringLiteral("!")},
        {"granted", Access::granted, true, std::nullopt},
        {"missing but the capability is off", Access::missing, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        badges.clear();
        compose();
        journalled(Capability::dictation).needs = {MacPermission::microphone};
        setEveryPermission(Access::granted);
        setPermission(MacPermission::microphone, c.access);
        AppModel& app = build();
        app.shell().setEnabled(Capability::dictation, c.enabled);
        app.refreshForActivation();
        EXPECT_EQ(app.dockBadge(), c.badge);
        ASSERT_FALSE(badges.empty());
        EXPECT_EQ(badges.back(), c.badge);
        model.reset();
    }
}

TEST_F(AppModelBadgeTest, APermissionWaitingForARelaunchIsOutstanding)
{
    compose();
    journalled(Capability::windowManagement).needs = {MacPermission::accessibility};
    setEveryPermission(vl::platform::PrivacyAccess::granted);
    setPermission(MacPermission::accessibility, vl::platform::PrivacyAccess::missing);
    AppModel& app = build();
    app.shell().setEnabled(Capability::windowManagement, true);
    // Accessibility was opened in the settings from a settings page, and still reads as missing
    // when the user comes back: it now waits for a relaunch.
    app.permissionRelaunch().advisor().noteSettingsOpened(MacPermission::accessibility);
    app.refreshForActivation();
    app.permissionRelaunch().returnedFromSettings(app.permissions());

    const auto readiness = app.permissionReadiness({Capability::windowManagement});
    EXPECT_EQ(readiness.permissionsRequiringRelaunch, std::set<MacPermission>{MacPermission::accessibility});
    EXPECT_EQ(app.permissionRelaunch().promptPermission(), MacPermission::accessibility);
    EXPECT_EQ(app.dockBadge(), QStringLiteral("!"));

    // Granted after all: it leaves the list, the alert closes and the badge goes.
    setPermission(MacPermission::accessibility, vl::platform::PrivacyAccess::granted);
    app.refreshForActivation();
    EXPECT_TRUE(app.permissionReadiness({Capability::windowManagement}).permissionsRequiringRelaunch.empty());
    EXPECT_EQ(app.permissionRelaunch().promptPermission(), std::nullopt);
    EXPECT_EQ(app.dockBadge(), std::nullopt);
}

TEST_F(AppModelBadgeTest, TheBadgeGoesWhenThePermissionIsGrantedAndTheApplicationBecomesActiveAgain)
{
    compose();
    journalled(Capability::dictation).needs = {MacPermission::microphone};
    AppModel& app = build();
    app.shell().setEnabled(Capability::dictation, true);
    app.start();
    // The launch does not look at the microphone (looking opens the sound system): the first
    // activation does.
    EXPECT_FALSE(app.permissions().wasRead(MacPermission::microphone));
    EXPECT_EQ(app.dockBadge(), std::nullopt);
    app.refreshForActivation();
    ASSERT_EQ(app.dockBadge(), QStringLiteral("!"));
    QSignalSpy changed(&app, &AppModel::dockBadgeChanged);

    setPermission(MacPermission::microphone, vl::platform::PrivacyAccess::granted);
    EXPECT_EQ(app.dockBadge(), QStringLiteral("!")) << "the badge follows activation, not every state change";
    app.refreshForActivation();

    EXPECT_EQ(app.dockBadge(), std::nullopt);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppModelBadgeTest, ReadinessUsesWhatTheModuleNeedsNowNotEverythingItsDescriptorDeclares)
{
    compose();
    // Dictation declares accessibility, microphone and speech recognition; its module needs only
    // the microphone right now.
    journalled(Capability::dictation).needs = {MacPermission::microphone};
    AppModel& app = build();
    const auto readiness = app.permissionReadiness({Capability::dictation});
    EXPECT_EQ(readiness.requiredPermissions, std::vector<MacPermission>{MacPermission::microphone});
    EXPECT_EQ(app.requiredPermissions(Capability::dictation), std::set<MacPermission>{MacPermission::microphone});
    EXPECT_TRUE(app.isPermissionOutstanding(Capability::dictation));
    EXPECT_FALSE(app.isPermissionOutstanding(Capability::timer));
}

class AppModelCapabilityTest : public AppModelTest {};

TEST_F(AppModelCapabilityTest, TurningOffTearsDownBeforeStoringThenReappliesEveryModule)
{
    compose();
    journalEveryModule();
    AppModel& app = build();
    app.shell().setEnabled(Capability::clipboardHistory, true);
    app.menuBarAttention().set(vl::app::MenuBarAttentionReason::forCapability(Capability::clipboardHistory),
                               QStringLiteral("copied"));
    app.menuBarStatus().update(QStringLiteral("3"), std::nullopt, {}, false, Capability::clipboardHistory);
    app.shortcuts().insertTransientName(Capability::clipboardHistory, QStringLiteral("clipboardTransient"));
    app.menuBarAttention().onChange = [this] { journal->add(QStringLiteral("attention changed")); };
    app.menuBarStatus().onChange = [this] { journal->add(QStringLiteral("status changed")); };
    QObject::connect(&app.shell(), &foundation::ShellPreferences::storedEnabledCapabilitiesChanged,
                     [this] { journal->add(QStringLiteral("stored")); });
    journal->entries.clear();

    app.setCapability(Capability::clipboardHistory, false);

    ASSERT_GE(journal->entries.size(), 4);
    EXPECT_EQ(journal->entries.mid(0, 4),
              (QStringList{QStringLiteral("turnOff:clipboardHistory"), QStringLiteral("attention changed"),
                           QStringLiteral("status changed"), QStringLiteral("stored")}));
    EXPECT_EQ(journal->entries.mid(4).size(), 11);
    EXPECT_EQ(journal->count(QStringLiteral("apply:clipboardHistory")), 1);
    EXPECT_FALSE(app.shortcuts().transientOwners().contains(Capability::clipboardHistory));
    EXPECT_FALSE(app.enabledCapabilities().contains(Capability::clipboardHistory));
    EXPECT_TRUE(app.menuBarAttention().phrases().empty());
    EXPECT_TRUE(app.menuBarStatus().parts().empty());
    EXPECT_FALSE(crashReports->tags.contains(QStringLiteral("clipboardHistory")));
}

TEST_F(AppModelCapabilityTest, AnAlwaysOnCapabilityIsNotTurnedOff)
{
    compose();
    journalEveryModule();
    AppModel& app = build();
    ASSERT_TRUE(core::CapabilityCatalog::descriptor(Capability::quickSearch).isAlwaysOn);

    app.setCapability(Capability::quickSearch, false);

    EXPECT_TRUE(journal->entries.isEmpty());
    EXPECT_TRUE(app.enabledCapabilities().contains(Capability::quickSearch));
}

TEST_F(AppModelCapabilityTest, TurningOnCallsTheTurnOnHookOnlyForANewlyEnabledCapability)
{
    compose();
    journalEveryModule();
    AppModel& app = build();
    app.shell().setEnabled(Capability::timer, false);

    app.setCapability(Capability::timer, true);
    EXPECT_EQ(journal->count(QStringLiteral("didTurnOn:timer")), 1);
    EXPECT_EQ(journal->starting(QStringLiteral("apply:")).size(), 11);

    journal->entries.clear();
    app.setCapability(Capability::timer, true);
    EXPECT_EQ(journal->count(QStringLiteral("didTurnOn:timer")), 0);
    EXPECT_EQ(journal->starting(QStringLiteral("apply:")).size(), 11) << "the context is applied again";
    EXPECT_TRUE(crashReports->tags.contains(QStringLiteral("timer")));
}

TEST_F(AppModelCapabilityTest, ContextsCarryTheStoredSetAndThePaletteActionOfAnOffCapabilityIsIgnored)
{
    compose();
    JournalModule& keystrokes = journalled(Capability::keystrokes);
    AppModel& app = build();
    app.shell().setEnabled(Capability::keystrokes, false);
    const auto action = core::CapabilityCatalog::descriptor(Capability::keystrokes).actions.front();

    app.performPaletteAction(Capability::keystrokes, action);
    EXPECT_EQ(journal->count(QStringLiteral("perform:keystrokes:") + action.id), 0);

    app.shell().setEnabled(Capability::keystrokes, true);
    app.performPaletteAction(Capability::keystrokes, action);
    EXPECT_EQ(journal->count(QStringLiteral("perform:keystrokes:") + action.id), 1);

    app.applyContext();
    ASSERT_TRUE(keystrokes.lastContext.has_value());
    EXPECT_EQ(keystrokes.lastContext->scope, Capability::keystrokes);
    EXPECT_EQ(keystrokes.lastContext->enabledCapabilities, app.enabledCapabilities());
    EXPECT_EQ(keystrokes.lastContext->preferences, &app.preferences());
    EXPECT_EQ(keystrokes.lastContext->shortcuts, &app.shortcuts());
    EXPECT_FALSE(keystrokes.lastContext->appliesSyncedChange);
}

class AppModelSyncTest : public AppModelTest {};

TEST_F(AppModelSyncTest, ASyncThatTurnsACapabilityOffTearsItDownAndKeepsAlwaysOnCapabilitiesOn)
{
    compose();
    journalEveryModule();
    AppModel& app = build();
    app.shell().setEnabled(Capability::clipboardHistory, true);
    app.start();
    app.captureEnabledBeforeSync();
    app.menuBarAttention().set(vl::app::MenuBarAttentionReason::forCapability(Capability::clipboardHistory),
                               QStringLiteral("copied"));
    journal->entries.clear();

    // The synced settings drop Clipboard History and, wrongly, Quick Search, which is always on.
    auto synced = app.enabledCapabilities();
    synced.erase(Capability::clipboardHistory);
    synced.erase(Capability::quickSearch);
    app.shell().setStoredEnabledCapabilities(synced);
    app.applySyncedChange();

    EXPECT_EQ(journal->count(QStringLiteral("turnOff:clipboardHistory")), 1);
    EXPECT_EQ(journal->count(QStringLiteral("turnOff:quickSearch")), 0);
    EXPECT_TRUE(app.enabledCapabilities().contains(Capability::quickSearch));
    EXPECT_TRUE(defaults->stringArray(foundation::ShellPreferences::enabledCapabilitiesKey)
                    ->contains(QStringLiteral("quickSearch")));
    EXPECT_TRUE(app.menuBarAttention().phrases().empty());
    auto* timers = dynamic_cast<JournalModule*>(app.capabilities().module(Capability::timer));
    ASSERT_NE(timers, nullptr);
    ASSERT_TRUE(timers->lastContext.has_value());
    EXPECT_TRUE(timers->lastContext->appliesSyncedChange);
}

TEST_F(AppModelSyncTest, ASyncBeforeOnboardingIsCompleteStartsAndStopsNothing)
{
    compose(false);
    journalEveryModule();
    AppModel& app = build();
    app.start();
    app.captureEnabledBeforeSync();
    journal->entries.clear();
    auto synced = app.enabledCapabilities();
    synced.erase(Capability::clipboardHistory);
    app.shell().setStoredEnabledCapabilities(synced);

    app.applySyncedChange();

    EXPECT_TRUE(journal->entries.isEmpty());
}

class AppModelOnboardingTest : public AppModelTest {};

TEST_F(AppModelOnboardingTest, RunningTheSetUpAgainNeedsACompletedOnboarding)
{
    compose(false);
    AppModel& app = build();
    app.shell().setSetupProgress(foundation::SetupProgress{QStringLiteral("welcome"), {}, {}, false, {}});
    app.runSetupAgain();
    EXPECT_FALSE(app.isRunningSetupAgain());
    EXPECT_EQ(app.shell().setupProgress().step, QStringLiteral("welcome"));

    app.shell().setDidCompleteOnboarding(true);
    QSignalSpy changed(&app, &AppModel::isRunningSetupAgainChanged);
    app.runSetupAgain();
    EXPECT_TRUE(app.isRunningSetupAgain());
    EXPECT_TRUE(app.shell().setupProgress().isEmpty());
    app.endSetupRerun();
    EXPECT_FALSE(app.isRunningSetupAgain());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(AppModelOnboardingTest, ChoosingNoPluginsTurnsEveryOfferedOneOffExceptTheAlwaysOnOnes)
{
    compose(false);
    journalEveryModule();
    AppModel& app = build();
    std::vector<Capability> offered;
    for (const auto& descriptor : core::CapabilityCatalog::all())
        offered.push_back(descriptor.capability);

    app.applyPluginChoices({}, offered);

    EXPECT_EQ(app.enabledCapabilities(), core::CapabilityCatalog::alwaysOn());
    EXPECT_EQ(journal->count(QStringLiteral("turnOff:quickSearch")), 0);
    EXPECT_GE(journal->count(QStringLiteral("turnOff:clipboardHistory")), 1);
}

TEST_F(AppModelOnboardingTest, FinishingTheSetUpStartsTheModulesAndRegistersTheLoginItemOfTheRealApplication)
{
    class CountingLoginItem final : public vl::app::LoginItemRegistering {
    public:
        void registerMainApplication() override { ++registrations; }
        bool isRegistered() const override { return registrations > 0; }
        void unregisterMainApplication() override {}
        int registrations = 0;
    };
    for (const QString& identifier : {QStringLiteral("app.vellumet"), QStringLiteral("app.vellumet.dev")}) {
        SCOPED_TRACE(identifier.toStdString());
        platform::BundleInfo::setMainForTesting(
            platform::BundleInfo::fromValues({{platform::BundleInfo::bundleIdentifierKey, identifier}}));
        auto loginItem = std::make_shared<CountingLoginItem>();
        compose(false).loginItem = loginItem;
        journalEveryModule();
        AppModel& app = build();
        app.shell().setSetupProgress(foundation::SetupProgress{QStringLiteral("ready"), {}, {}, true, {}});
        journal->entries.clear();

        app.finishSetup();

        EXPECT_TRUE(app.shell().didCompleteOnboarding());
        EXPECT_TRUE(app.shell().setupProgress().isEmpty());
        EXPECT_EQ(journal->starting(QStringLiteral("apply:")).size(), 11);
        EXPECT_EQ(loginItem->registrations, identifier == QStringLiteral("app.vellumet") ? 1 : 0);
        model.reset();
    }
    platform::BundleInfo::setMainForTesting(std::nullopt);
}

TEST_F(AppModelOnboardingTest, SetupChangesListTheQuickSearchKeyAndPermissionsAllowedDuringTheSetUp)
{
    compose(false);
    journalled(Capability::dictation).needs = {MacPermission::accessibility, MacPermission::microphone,
                                               MacPermission::speechRecognition};
    AppModel& app = build();
    app.start(); // turns the switcher on every display on
    // Accessibility was already granted when onboarding started; the other two were missing.
    app.shell().setSetupProgress(foundation::SetupProgress{
        QStringLiteral("ready"), {}, {}, true,
        {QStringLiteral("microphone"), QStringLiteral("speechRecognition"), QStringLiteral("noSuchPermission")}});
    setEveryPermission(vl::platform::PrivacyAccess::granted);
    app.refreshForActivation();

    const auto changes = app.setupChanges({Capability::dictation});

    const auto quickSearch = app.preferences().bindingsReader().capabilityBinding(core::CapabilityShortcut::quickSearch);
    ASSERT_TRUE(quickSearch.has_value());
    EXPECT_EQ(quickSearch->displayName, QStringLiteral("⌘ Space")) << "the stored binding keeps its glyphs";
    // The switcher on every display is no change on Linux and is not listed.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].title, QStringLiteral("Super+Space opens Quick Search"));
    EXPECT_TRUE(changes[0].opensKeyboardShortcuts);
    EXPECT_EQ(changes[1].title, QStringLiteral("You allowed Microphone and Speech Recognition"));
    EXPECT_EQ(changes[1].detail, QStringLiteral("Undo in Settings › Privacy & Security."));
}

TEST_F(AppModelOnboardingTest, AClashingApplicationIsReportedOnlyOnItsOwnStep)
{
    using vl::onboarding::OnboardingStep;
    using vl::permissions::ReferenceApp;
    compose(false);
    vl::platform::RunningApplication alfred;
    alfred.pid = 4242;
    alfred.name = QStringLiteral("Alfred");
    alfred.executableName = QStringLiteral("Alfred");
    workspace->launch(alfred);
    AppModel& app = build(); // the detector looks at the first question

    EXPECT_EQ(app.runningConflictingApp(OnboardingStep::quickSearch()), ReferenceApp::alfred);
    EXPECT_EQ(app.runningConflictingApp(OnboardingStep::setUp(Capability::windowManagement)), std::nullopt);
    EXPECT_EQ(app.runningConflictingApp(OnboardingStep::welcome()), std::nullopt);

    workspace->quit(4242);
    EXPECT_EQ(app.runningConflictingApp(OnboardingStep::quickSearch()), ReferenceApp::alfred)
        << "the detector answers from its last look";
    app.refreshConflicts();
    EXPECT_EQ(app.runningConflictingApp(OnboardingStep::quickSearch()), std::nullopt);
}

class AppModelHooksTest : public AppModelTest {};

TEST_F(AppModelHooksTest, HooksDoNothingBeforeTheModelExistsAndAfterItIsGone)
{
    compose();
    journalEveryModule();
    auto assembly = vl::app::assembleModel(std::move(*composition));
    composition.reset();
    const AppModelHooks hooks = assembly.parts.hooks;

    // Before the model exists.
    hooks.applyContext();
    hooks.openQuickSearch();
    hooks.applySyncedChange();
    EXPECT_TRUE(hooks.paletteCommands().empty());
    EXPECT_TRUE(hooks.permissionReadiness({Capability::dictation}).requiredPermissions.empty());
    EXPECT_TRUE(journal->entries.isEmpty());

    model = assembly.finish();
    hooks.applyContext();
    EXPECT_EQ(journal->starting(QStringLiteral("apply:")).size(), 11);
    EXPECT_FALSE(hooks.paletteCommands().empty());
    const auto context = model->makeContext();

    // After it is gone.
    model.reset();
    journal->entries.clear();
    hooks.applyContext();
    hooks.captureEnabledBeforeSync();
    hooks.performPaletteAction(Capability::keystrokes,
                               core::CapabilityCatalog::descriptor(Capability::keystrokes).actions.front());
    EXPECT_TRUE(hooks.paletteCommands().empty());
    EXPECT_TRUE(context.readiness({Capability::dictation}).requiredPermissions.empty());
    EXPECT_TRUE(journal->entries.isEmpty());
}

TEST_F(AppModelHooksTest, TheUpdatersHandlersReachTheUpdatesModelWeakly)
{
    compose();
    AppModel& app = build();
    vl::app::UpdateSnapshot ready{vl::app::UpdateStatus::withVersion(vl::app::UpdateStatus::Kind::readyToRestart,
                                                                     QStringLiteral("2.0")),
                                  true, true, std::nullopt};
    ASSERT_TRUE(updater->changeHandler);
    updater->changeHandler(ready);
    EXPECT_EQ(app.updates().snapshot(), ready);
    EXPECT_EQ(app.menuBarAttention().phrases().at(vl::app::MenuBarAttentionReason::update()),
              QStringLiteral("update ready"));

    model.reset();
    updater->changeHandler(ready); // must not reach the destroyed model
    updater->showVersionHistoryHandler();
}

} // namespace
} // namespace vl::test

namespace vl::test {
namespace {

class AppModelProblemReportTest : public AppModelTest {};

// Report a Problem says crash reports are on only when they can be sent: a build without a
// destination shows the Account switch off and sends nothing, whatever was stored.
TEST_F(AppModelProblemReportTest, CrashReportsAreOnlyOnWhereTheAccountPageShowsThemOn)
{
    compose();
    AppModel& app = build();
    app.shell().setSendsCrashReports(true);
    ASSERT_FALSE(crashReports->hasDestination());
    app.presentProblemReport();
    ASSERT_TRUE(reports->shownDiagnostics);
    EXPECT_FALSE(reports->shownDiagnostics->sendsCrashReports);
    EXPECT_TRUE(reports->shownDiagnostics->lines().contains(QStringLiteral("Crash reports: off")));
}

} // namespace
} // namespace vl::test
