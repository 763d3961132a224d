// The recording side of ScreenGrabs over a scripted controller: the controller is made on the first
// Record Screen and kept; it receives every capability context while recording is on (the one
// before it was made too), so that its controls hold the recording shortcuts with the current
// bindings, and is disabled when recording is switched off or ScreenGrabs goes off.
#include "capabilities/screengrabs/composition/screengrabs_recording.h"

#include "core/shortcut_binding.h"
#include "foundation/global_shortcut_coordinator.h"

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

class RecordingSideHotKeys final : public foundation::GlobalHotKeyRegistering {
public:
    foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return foundation::GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32, const core::ShortcutBinding&) override { return true; }
    void unregisterHotKey(quint32) override {}
};

class RecordingSideBindings final : public app::ShortcutBindingsReading {
public:
    std::map<QString, core::ShortcutBinding> capabilityShortcuts() const override { return map; }
    std::map<QString, core::ShortcutBinding> windowShortcuts() const override { return {}; }
    std::map<QString, core::ShortcutBinding> map;
};

// What the scripted controller was asked.
struct RecordingSideCalls {
    int made = 0;
    int recordScreens = 0;
    int turnOffs = 0;
    int disables = 0;
    // The stop binding of every context the controller received.
    std::vector<std::optional<core::ShortcutBinding>> stopBindings;
};

class RecordingSideController final : public RecordingControlling {
public:
    explicit RecordingSideController(RecordingSideCalls* calls) : m_calls(calls) {}
    bool isIdle() const override { return true; }
    bool isUnderWay() const override { return false; }
    void recordScreen() override { ++m_calls->recordScreens; }
    void turnOff() override { ++m_calls->turnOffs; }
    void refresh(const app::CapabilityContext& context) override
    {
        m_calls->stopBindings.push_back(context.binding(core::CapabilityShortcut::screencastStop));
    }
    void disable() override { ++m_calls->disables; }

private:
    RecordingSideCalls* m_calls;
};

core::ShortcutBinding recordingSideBinding(quint32 keyCode)
{
    return core::ShortcutBinding{keyCode, 0x300, QStringLiteral("⇧⌘%1").arg(keyCode)};
}

class ScreengrabsRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bindings.map = {{QStringLiteral("screencast"), recordingSideBinding(23)},
                        {QStringLiteral("screencastStop"), recordingSideBinding(22)}};
    }

    std::unique_ptr<ScreengrabsRecording> make(bool builtIn)
    {
        RecordingParts parts;
        parts.recordingBuiltIn = builtIn;
        parts.makeController = [this] {
            ++calls.made;
            return std::unique_ptr<RecordingControlling>(new RecordingSideController(&calls));
        };
        parts.openSettings = [this] { ++settingsOpened; };
        return std::make_unique<ScreengrabsRecording>(std::move(parts));
    }

    app::CapabilityContext context(bool screenGrabsOn = true)
    {
        app::CapabilityContext c;
        if (screenGrabsOn)
            c.enabledCapabilities = {core::Capability::screenshotTools};
        c.bindings = &bindings;
        c.shortcuts = &coordinator;
        // A system that records.
        c.compatibility.macOSMajorVersion = 15;
        return c.scopedTo(core::Capability::screenshotTools);
    }

    RecordingSideBindings bindings;
    foundation::GlobalShortcutCoordinator coordinator{std::make_unique<RecordingSideHotKeys>()};
    RecordingSideCalls calls;
    int settingsOpened = 0;
};

TEST_F(ScreengrabsRecordingTest, TheControllerIsMadeOnceAndFollowsEveryContext)
{
    auto recording = make(true);
    recording->apply(context());
    ASSERT_TRUE(recording->isOn());
    EXPECT_TRUE(coordinator.isActive(QStringLiteral("screencast")));
    EXPECT_EQ(calls.made, 0) << "nothing is made before the first Record Screen";

    recording->recordScreen();
    recording->recordScreen();
    EXPECT_EQ(calls.made, 1);
    EXPECT_EQ(calls.recordScreens, 2);
    // The context before the controller was made reached it as it was made.
    ASSERT_EQ(calls.stopBindings.size(), 1u);
    EXPECT_EQ(calls.stopBindings.back(), recordingSideBinding(22));

    bindings.map.erase(QStringLiteral("screencastStop"));
    recording->apply(context());
    ASSERT_EQ(calls.stopBindings.size(), 2u);
    EXPECT_EQ(calls.stopBindings.back(), std::nullopt);
    EXPECT_EQ(calls.disables, 0);
}

TEST_F(ScreengrabsRecordingTest, SwitchingOffOrScreenGrabsOffDisablesTheControls)
{
    struct Case {
        const char* name;
        std::function<void(ScreengrabsRecording&)> end;
        int turnOffs;
    };
    const std::vector<Case> cases = {
        {"switched off", [](ScreengrabsRecording& r) { r.switchOff(); }, 1},
        {"ScreenGrabs off in a new context", [this](ScreengrabsRecording& r) { r.apply(context(false)); }, 0},
    };
    for (const Case& c : cases) {
        calls = {};
        auto recording = make(true);
        recording->apply(context());
        recording->recordScreen();
        c.end(*recording);
        EXPECT_EQ(calls.disables, 1) << c.name;
        EXPECT_EQ(calls.turnOffs, c.turnOffs) << c.name;
        EXPECT_EQ(calls.stopBindings.size(), 1u) << c.name << ": no context reaches a disabled controller";
    }
}

TEST_F(ScreengrabsRecordingTest, WithoutTheRecordingModulesRecordScreenOpensTheSettings)
{
    auto recording = make(false);
    recording->apply(context());
    EXPECT_FALSE(recording->isOn());
    EXPECT_FALSE(coordinator.isActive(QStringLiteral("screencast")));
    recording->recordScreen();
    EXPECT_EQ(calls.made, 0);
    EXPECT_EQ(settingsOpened, 1);
}

} // namespace
} // namespace vl::screengrabs
