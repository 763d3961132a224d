// The Dictation capability module over a real dictation service (simulated microphone, a
// transcriber that never answers), a shortcut coordinator over a recording backend and a
// manual scheduler: which keys it holds in which phase, the critical operation, Start & Stop and
// its set-up offer, and the Try It card.
#include "capabilities/dictation/dictation_module.h"

#include "core/permission_setup_hosting.h"
#include "foundation/file_manager.h"
#include "foundation/global_shortcut_coordinator.h"
#include "onboarding/first_launch_guide.h"
#include "platform/audio/audio_capture.h"
#include "platform/overlay/simulated_overlay_window_system.h"
#include "platform/workspace/simulated_workspace.h"
#include "shortcuts/text_pasting.h"
#include "speech/completed_audio_transcribing.h"
#include "speech/dictation_error.h"
#include "speech/parked.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vl::core::ShortcutBinding;
using vl::dictation::DictationModule;
using vl::speech::DictationPhase;
using Kind = DictationPhase::Kind;

class ModuleSilentTranscriber final : public vl::speech::CompletedAudioTranscribing {
public:
    QString partialTranscript() const override { return {}; }
    // Answers only when cancelled, so a finished recording stays transcribing while the test looks.
    QCoro::Task<vl::speech::TranscriptionResult> transcribe(QString, QString, double) override
    {
        vl::speech::Parked<vl::speech::TranscriptionResult> parked;
        calls.append(parked);
        co_return co_await parked;
    }
    void prepare(const QString&) override {}
    void cancel() override
    {
        for (auto& call : calls)
            call.fail(std::make_exception_ptr(vl::speech::CancellationError()));
        calls.clear();
    }
    QList<vl::speech::Parked<vl::speech::TranscriptionResult>> calls;
};

class ModuleInertPaster final : public vl::shortcuts::TextPasting {
public:
    void paste(const QString&, bool) override {}
    void pressPaste() override {}
    void deleteBackward(int) override {}
};

// Grants every hot key and keeps what was taken and let go, in order, with what `seen` read at
// that moment.
class ModuleHotKeys final : public vl::foundation::GlobalHotKeyRegistering {
public:
    struct Step {
        bool taken = false;
        quint32 keyCode = 0;
        qsizetype seen = 0;
    };

    vl::foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return vl::foundation::GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32 identifier, const ShortcutBinding& binding) override
    {
        keys[identifier] = binding.keyCode;
        steps.push_back({true, binding.keyCode, seen ? seen() : 0});
        return true;
    }
    void unregisterHotKey(quint32 identifier) override { steps.push_back({false, keys[identifier], seen ? seen() : 0}); }

    std::vector<Step> stepsOf(quint32 keyCode) const
    {
        std::vector<Step> result;
        std::copy_if(steps.begin(), steps.end(), std::back_inserter(result), [&](const Step& s) { return s.keyCode == keyCode; });
        return result;
    }

    std::function<qsizetype()> seen;
    std::vector<Step> steps;
    std::map<quint32, quint32> keys;
};

class ModuleSetupHost final : public vl::core::PermissionSetupHosting {
public:
    bool isRunning() const override { return running; }
    void refreshPermissions() override { ++refreshes; }
    std::vector<vl::core::MacPermission> missingPermissions(vl::core::Capability) const override { return missing; }
    void offerCapabilitySetup(const std::vector<vl::core::MacPermission>& offered) override { offers.push_back(offered); }
    void recheckPresentedStep() override { ++rechecks; }

    bool running = false;
    int refreshes = 0;
    int rechecks = 0;
    std::vector<vl::core::MacPermission> missing;
    std::vector<std::vector<vl::core::MacPermission>> offers;
};

class ModuleBindings final : public vl::app::ShortcutBindingsReading {
public:
    std::map<QString, ShortcutBinding> capabilityShortcuts() const override { return map; }
    std::map<QString, ShortcutBinding> windowShortcuts() const override { return {}; }
    std::map<QString, ShortcutBinding> map;
};

const ShortcutBinding startStop{49, ShortcutBinding::optionMask | ShortcutBinding::commandMask, QStringLiteral("⌥⌘ Space")};
const ShortcutBinding escape{53, 0, QStringLiteral("Escape")};

class DictationModuleTest : public ::testing::Test {
protected:
    DictationModuleTest()
    {
        microphone.format = {16000, 1, vl::platform::AudioSampleType::int16};
        workspace.launch({42, "Editor", "org.example.Editor", "editor", "/usr/bin/editor", "Editor", "editor"});
        history = std::make_unique<vl::speech::DictationHistoryService>(vl::foundation::FileManager::standard(),
                                                                        root.filePath(QStringLiteral("recordings")),
                                                                        QStringLiteral("1.0"));
        service = std::make_unique<vl::speech::DictationService>(vl::speech::DictationService::Dependencies{
            *history, transcriber, paster, microphone, workspace, scheduler, true, [] { return true; },
            [] { return true; }, [] { return true; }, [] { return true; },
            [](const QString& locale) { return locale == QLatin1String("en-US"); }, [] { return QStringLiteral("en-US"); },
            QStringLiteral("auto"), vl::speech::DictationDurationLimit::fiveMinutes,
            root.filePath(QStringLiteral("last-dictation.txt"))});

        vl::dictation::DictationIndicatorController::Environment indicator;
        indicator.scheduler = &scheduler;
        indicator.windows = &windows;
        indicator.mainScreen = [] {
            return std::optional<vl::app::NotchScreen>(
                vl::app::NotchScreen{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800), 0, std::nullopt, std::nullopt, nullptr});
        };
        DictationModule::Environment environment;
        environment.dictation = service.get();
        environment.indicator = std::make_unique<vl::dictation::DictationIndicatorController>(std::move(indicator));
        environment.updateSafety.activeCriticalOperations = &active;
        environment.updateSafety.criticalOperationsChanged = [this] { ++updaterTold; };
        environment.updateSafety.criticalOperations = {{QStringLiteral("dictationInProgress"), QStringLiteral("Dictation is still in progress.")}};
        environment.setup = &setup;
        environment.transcribesWithOnDeviceSpeech = [this] { return onDeviceSpeech; };
        module = std::make_unique<DictationModule>(std::move(environment));
        QPointer<DictationModule> weak(module.get());
        service->onPhaseChange = [weak](const DictationPhase& phase) {
            if (weak)
                weak->handlePhaseChange(phase);
        };
        bindings.map = {{QStringLiteral("dictation"), startStop}, {QStringLiteral("cancelDictation"), escape}};
    }

    ~DictationModuleTest() override
    {
        service->onPhaseChange = nullptr;
        service->cancelDictation();
    }

    vl::app::CapabilityContext context(bool enabled = true)
    {
        vl::app::CapabilityContext made;
        if (enabled)
            made.enabledCapabilities = {vl::core::Capability::dictation};
        made.bindings = &bindings;
        made.shortcuts = &coordinator;
        made.scope = vl::core::Capability::dictation;
        return made;
    }

    bool holdsCancel() const
    {
        const auto owners = coordinator.transientOwners();
        const auto found = owners.find(vl::core::Capability::dictation);
        const bool owned = found != owners.end() && found->second.contains(DictationModule::cancelName);
        const bool registered = coordinator.desiredRegistrations().contains(DictationModule::cancelName);
        EXPECT_EQ(owned, registered);
        return registered;
    }
    bool inProgress() const { return !active.isEmpty(); }

    QTemporaryDir root;
    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedAudioCapture microphone;
    vl::platform::SimulatedWorkspace workspace;
    vl::platform::SimulatedOverlayWindowSystem windows;
    ModuleSilentTranscriber transcriber;
    ModuleInertPaster paster;
    ModuleSetupHost setup;
    ModuleBindings bindings;
    QSet<vl::core::ApplicationCriticalOperation> active;
    int updaterTold = 0;
    bool onDeviceSpeech = true;
    std::unique_ptr<ModuleHotKeys> madeHotKeys = std::make_unique<ModuleHotKeys>();
    ModuleHotKeys* hotKeys = madeHotKeys.get();
    vl::foundation::GlobalShortcutCoordinator coordinator{std::move(madeHotKeys)};
    std::unique_ptr<vl::speech::DictationHistoryService> history;
    std::unique_ptr<vl::speech::DictationService> service;
    std::unique_ptr<DictationModule> module;
};

TEST_F(DictationModuleTest, HoldsTheCancelKeyOnlyWhileRecordingOrTranscribing)
{
    module->apply(context());
    EXPECT_TRUE(coordinator.desiredRegistrations().contains(DictationModule::toggleName));
    EXPECT_FALSE(holdsCancel());
    EXPECT_EQ(module->indicator().finishShortcut(), QStringLiteral("⌥⌘ Space"));

    const struct {
        Kind kind;
        bool cancel;
        bool critical;
    } steps[] = {{Kind::recording, true, true},  {Kind::transcribing, true, true}, {Kind::inserting, false, true},
                 {Kind::idle, false, false},     {Kind::recording, true, true},    {Kind::failed, false, false}};
    for (const auto& step : steps) {
        module->handlePhaseChange(DictationPhase{step.kind, QStringLiteral("It broke.")});
        EXPECT_EQ(holdsCancel(), step.cancel) << int(step.kind);
        EXPECT_EQ(inProgress(), step.critical) << int(step.kind);
    }
    EXPECT_EQ(updaterTold, 6);
    // The failure stays on screen for five seconds while the key and the operation are gone.
    EXPECT_TRUE(module->indicator().isPanelVisible());
    scheduler.advance(5s);
    EXPECT_FALSE(module->indicator().isPanelVisible());
}

TEST_F(DictationModuleTest, TurnedOffOrWithoutACancelShortcutNoKeyIsTaken)
{
    module->apply(context(false));
    EXPECT_FALSE(coordinator.desiredRegistrations().contains(DictationModule::toggleName));
    module->handlePhaseChange(DictationPhase{Kind::recording, {}});
    EXPECT_FALSE(holdsCancel());

    bindings.map.erase(QStringLiteral("cancelDictation"));
    module->apply(context(true));
    EXPECT_FALSE(holdsCancel());
    EXPECT_EQ(module->indicator().cancelShortcut(), std::nullopt);

    // A new cancel shortcut in the middle of a recording is taken at once.
    const ShortcutBinding other{12, ShortcutBinding::controlMask, QStringLiteral("⌃Q")};
    bindings.map[QStringLiteral("cancelDictation")] = other;
    module->apply(context(true));
    ASSERT_TRUE(holdsCancel());
    EXPECT_EQ(coordinator.desiredRegistrations().at(DictationModule::cancelName).binding, other);

    module->turnOff(context(true));
    EXPECT_FALSE(holdsCancel());
    EXPECT_FALSE(module->isEnabled());
}

TEST_F(DictationModuleTest, StartAndStopRecordsFinishesAndIgnoresTheWorkingPhases)
{
    module->apply(context());
    module->toggleDictation();
    ASSERT_EQ(service->phase().kind, Kind::recording);
    EXPECT_EQ(module->phase().kind, Kind::recording);
    EXPECT_TRUE(holdsCancel());
    EXPECT_TRUE(module->indicator().isPanelVisible());

    microphone.deliver(QByteArray(4096, '\x10'));
    module->toggleDictation(); // finishes: the transcriber keeps it transcribing
    EXPECT_EQ(service->phase().kind, Kind::transcribing);
    module->toggleDictation(); // ignored while transcribing
    EXPECT_EQ(service->phase().kind, Kind::transcribing);

    // The cancel key's handler cancels the dictation.
    coordinator.desiredRegistrations().at(DictationModule::cancelName).handler();
    EXPECT_EQ(service->phase().kind, Kind::idle);
    EXPECT_FALSE(holdsCancel());
    EXPECT_FALSE(inProgress());
}

TEST_F(DictationModuleTest, TheCancelKeyIsTakenBeforeTheRecordingExistsAndHeldWithoutALapse)
{
    const QDir recordings(root.filePath(QStringLiteral("recordings")));
    const auto folders = [&] { return recordings.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    hotKeys->seen = folders;
    module->apply(context());
    module->toggleDictation();
    ASSERT_EQ(service->phase().kind, Kind::recording);
    ASSERT_EQ(folders(), 1);
    microphone.deliver(QByteArray(4096, '\x10'));
    module->toggleDictation();
    ASSERT_EQ(service->phase().kind, Kind::transcribing);
    // Taken once, before the recording's folder was made, and held from recording to
    // transcribing: never let go in between, when a press would reach the focused application.
    const auto taken = hotKeys->stepsOf(escape.keyCode);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(taken[0].taken);
    EXPECT_EQ(taken[0].seen, 0) << "the folder was there before the key";
    coordinator.desiredRegistrations().at(DictationModule::cancelName).handler();
    EXPECT_EQ(service->phase().kind, Kind::idle);
    EXPECT_FALSE(holdsCancel());

    // A start that fails lets the key go again.
    hotKeys->steps.clear();
    microphone.format = {};
    module->toggleDictation();
    EXPECT_EQ(service->phase().kind, Kind::failed);
    EXPECT_FALSE(holdsCancel());
    const auto lapsed = hotKeys->stepsOf(escape.keyCode);
    ASSERT_EQ(lapsed.size(), 2u);
    EXPECT_TRUE(lapsed[0].taken);
    EXPECT_FALSE(lapsed[1].taken);
}

TEST_F(DictationModuleTest, AMissingMicrophoneOffersSetUpInsteadOfRecording)
{
    module->apply(context());
    setup.missing = {vl::core::MacPermission::microphone};
    module->toggleDictation();
    EXPECT_EQ(service->phase().kind, Kind::idle);
    ASSERT_EQ(setup.offers.size(), 1u);
    EXPECT_EQ(setup.offers[0], setup.missing);
    setup.running = true;
    module->toggleDictation();
    EXPECT_EQ(setup.rechecks, 1);
    EXPECT_EQ(setup.offers.size(), 1u);
}

TEST_F(DictationModuleTest, NeedsEveryDeclaredPermissionButTheRecognisersWhileADownloadedModelTranscribes)
{
    // The readiness of the application (and so the set-up that Start & Stop offers) asks what the
    // module needs now: a missing microphone must count, whatever transcribes.
    using P = vl::core::MacPermission;
    const struct {
        bool onDevice;
        std::set<P> needed;
    } cases[] = {{true, {P::accessibility, P::microphone, P::speechRecognition}}, {false, {P::accessibility, P::microphone}}};
    for (const auto& c : cases) {
        onDeviceSpeech = c.onDevice;
        EXPECT_EQ(module->requiredPermissions(), c.needed) << c.onDevice;
    }
}

TEST_F(DictationModuleTest, TryItCardReadsTheShortcutAndThePhase)
{
    const auto guide = module->setupCard(context());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->tryHint, QStringLiteral("Press Super+Alt+Space, speak, then press it again."));
    EXPECT_EQ(guide->result(), std::nullopt);
    bindings.map.erase(QStringLiteral("dictation"));
    EXPECT_EQ(module->setupCard(context())->tryHint, QStringLiteral("Click Try It, speak, then click it again."));

    const struct {
        DictationPhase phase;
        std::optional<QString> status;
    } cases[] = {{DictationPhase{Kind::idle, {}}, std::nullopt},
                 {DictationPhase{Kind::recording, {}}, QStringLiteral("Recording")},
                 {DictationPhase{Kind::transcribing, {}}, QStringLiteral("Transcribing")},
                 {DictationPhase{Kind::inserting, {}}, QStringLiteral("Inserting")},
                 {DictationPhase{Kind::failed, QStringLiteral("No sound.")}, QStringLiteral("No sound.")}};
    for (const auto& c : cases)
        EXPECT_EQ(DictationModule::statusText(c.phase), c.status);
}

TEST_F(DictationModuleTest, TheLevelReachesTheIndicatorOnlyWhenItChanges)
{
    int changes = 0;
    QObject::connect(&module->indicator().state(), &vl::dictation::DictationNotchState::levelChanged, [&] { ++changes; });
    module->forwardInputLevel(0.5f);
    module->forwardInputLevel(0.5f);
    module->forwardInputLevel(0.25f);
    EXPECT_EQ(changes, 2);
    EXPECT_FLOAT_EQ(module->indicator().state().level(), 0.25f);
}

} // namespace
