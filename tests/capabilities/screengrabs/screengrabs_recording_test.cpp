// The recording side of ScreenGrabs over a scripted controller: the controller is made on the first
// Record Screen and kept; Stop Recording and Pause & Resume Recording are held as transient
// shortcuts exactly while a take is live, run the controller's stop and pause, and go with the
// take, with recording switched off, or with their binding.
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

// What the scripted controller was asked, and its live-take observer.
struct RecordingSideCalls {
    int made = 0;
    int recordScreens = 0;
    int stops = 0;
    int pauses = 0;
    int turnOffs = 0;
    bool live = false;
    std::function<void(bool)> observer;
    void setLive(bool value)
    {
        live = value;
        if (observer)
            observer(value);
    }
};

class RecordingSideController final : public RecordingControlling {
public:
    explicit RecordingSideController(RecordingSideCalls* calls) : m_calls(calls) {}
    bool isIdle() const override { return !m_calls->live; }
    bool isUnderWay() const override { return m_calls->live; }
    void recordScreen() override { ++m_calls->recordScreens; }
    void turnOff() override
    {
        ++m_calls->turnOffs;
        m_calls->setLive(false);
    }
    void stop() override { ++m_calls->stops; }
    void togglePause() override { ++m_calls->pauses; }
    void observeLive(std::function<void(bool)> observer) override
    {
        m_calls->observer = std::move(observer);
        m_calls->observer(m_calls->live);
    }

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
                        {QStringLiteral("screencastStop"), recordingSideBinding(22)},
                        {QStringLiteral("screencastPause"), recordingSideBinding(26)}};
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

    bool holds(const QString& name) const
    {
        const auto& owners = coordinator.transientOwners();
        const auto found = owners.find(core::Capability::screenshotTools);
        const bool transient = found != owners.end() && found->second.contains(name);
        return coordinator.isActive(name) && transient;
    }

    void press(const QString& name) { coordinator.desiredRegistrations().at(name).handler(); }

    RecordingSideBindings bindings;
    foundation::GlobalShortcutCoordinator coordinator{std::make_unique<RecordingSideHotKeys>()};
    RecordingSideCalls calls;
    int settingsOpened = 0;
};

TEST_F(ScreengrabsRecordingTest, StopAndPauseKeysAreHeldWhileATakeIsLive)
{
    auto recording = make(true);
    recording->apply(context());
    ASSERT_TRUE(recording->isOn());
    EXPECT_TRUE(coordinator.isActive(QStringLiteral("screencast")));
    EXPECT_FALSE(coordinator.isActive(ScreengrabsRecording::stopId)) << "no take yet";
    EXPECT_EQ(calls.made, 0) << "nothing is made before the first Record Screen";

    recording->recordScreen();
    recording->recordScreen();
    EXPECT_EQ(calls.made, 1);
    EXPECT_EQ(calls.recordScreens, 2);
    EXPECT_FALSE(holds(ScreengrabsRecording::stopId)) << "picking is not a live take";

    calls.setLive(true);
    EXPECT_TRUE(holds(ScreengrabsRecording::stopId));
    EXPECT_TRUE(holds(ScreengrabsRecording::pauseId));
    press(ScreengrabsRecording::pauseId);
    press(ScreengrabsRecording::stopId);
    EXPECT_EQ(calls.pauses, 1);
    EXPECT_EQ(calls.stops, 1);

    // A context without the pause binding lets that key go at once.
    bindings.map.erase(QStringLiteral("screencastPause"));
    recording->apply(context());
    EXPECT_TRUE(holds(ScreengrabsRecording::stopId));
    EXPECT_FALSE(coordinator.isActive(ScreengrabsRecording::pauseId));

    calls.setLive(false);
    EXPECT_FALSE(coordinator.isActive(ScreengrabsRecording::stopId));
    EXPECT_TRUE(coordinator.transientOwners().empty() ||
                coordinator.transientOwners().at(core::Capability::screenshotTools).empty());
}

TEST_F(ScreengrabsRecordingTest, LiveKeysGoWithRecordingSwitchedOffOrScreenGrabsTurnedOff)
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
        calls.setLive(true);
        ASSERT_TRUE(holds(ScreengrabsRecording::stopId)) << c.name;
        c.end(*recording);
        EXPECT_FALSE(coordinator.isActive(ScreengrabsRecording::stopId)) << c.name;
        EXPECT_FALSE(coordinator.isActive(ScreengrabsRecording::pauseId)) << c.name;
        EXPECT_EQ(calls.turnOffs, c.turnOffs) << c.name;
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
