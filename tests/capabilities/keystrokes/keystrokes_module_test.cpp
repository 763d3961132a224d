// The Keystrokes capability over the real key display, the simulated desktop's keyboard and the
// overlay panels on a simulated window system: its hold and configuration from the preferences,
// hiding and showing (palette action with a notice, menu entry without), turning off and on, the
// shortcut and the sidebar badge.
#include "capabilities/keystrokes/module/keystrokes_module.h"

#include "capabilities/keystrokes/engine/key_display.h"
#include "capabilities/keystrokes/keystrokes_descriptor.h"
#include "capabilities/keystrokes/ui/key_display_overlay_presenter.h"
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/keyboard_monitor.h"
#include "foundation/system_global_hot_key_backend.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "platform/overlay/simulated_overlay_window_system.h"
#include "platform/timers/monotonic_tick_scheduler.h"
#include "support/manual_scheduler.h"

#include "table_keyboard_layout.h"

#include <gtest/gtest.h>

using vl::keystrokes::KeyDisplay;
using vl::keystrokes::KeyDisplayConfiguration;
using vl::keystrokes::KeyDisplayOwner;
using vl::keystrokes::KeystrokesModule;
using vl::platform::InputModifier;
using vl::platform::SimulatedInput;
using Value = vl::core::PluginPreference::Value;

namespace {

struct ShownNotice {
    QString message;
    QString symbol;
    bool green = false;
};

class NoticeLog final : public vl::app::NotchNoticePresenting {
public:
    std::optional<qint64> notify(const QString& message, const QString& systemImage, const QColor& tint,
                                 const std::optional<QString>&, std::optional<double>) override
    {
        shown.push_back({message, systemImage, isNoticeGreen(tint)});
        return qint64(shown.size());
    }
    std::vector<ShownNotice> shown;
};

class KeystrokesBindings final : public vl::app::ShortcutBindingsReading {
public:
    std::map<QString, vl::core::ShortcutBinding> capabilityShortcuts() const override { return capability; }
    std::map<QString, vl::core::ShortcutBinding> windowShortcuts() const override { return {}; }
    std::map<QString, vl::core::ShortcutBinding> capability;
};

class KeystrokesModuleTest : public ::testing::Test {
protected:
    KeystrokesModuleTest()
        : input(scheduler, &secure)
        , keys(input, scheduler)
        , pointer(input)
        , ticker(scheduler, scheduler)
        , presenter(overlayEnvironment())
        , display(KeyDisplay::Seams{&keys, &pointer, &presenter, &layout, &scheduler, &ticker,
                                    [this] { return secure.isEnabled(); }})
        , coordinator(std::make_unique<vl::foundation::SystemGlobalHotKeyBackend>(input.createHotKeys(), scheduler))
    {
        display.pointerDisplay = [] { return std::optional<vl::keystrokes::DisplayID>(1); };
        for (const auto& preference : vl::keystrokes::keystrokesDescriptor().preferences)
            stored[preference.key] = preference.defaultValue();
        KeystrokesModule::Environment environment;
        environment.display = &display;
        environment.preference = [this](const QString& key) { return stored.at(key); };
        environment.setPreference = [this](const QString& key, const Value& value) { stored[key] = value; };
        environment.menuBarStatus = &menuBar;
        environment.notices = &notices;
        environment.openSettings = [this](const vl::core::SettingsSection& section) { opened.push_back(section); };
        environment.secureInput = [this] { return secure.isEnabled(); };
        module = std::make_unique<KeystrokesModule>(std::move(environment));
        display.onShowingChange = [weak = QPointer<KeystrokesModule>(module.get())] {
            if (weak)
                weak->updateMenuBar();
        };
    }

    vl::keystrokes::KeyDisplayOverlayController::Environment overlayEnvironment()
    {
        vl::keystrokes::KeyDisplayOverlayController::Environment environment;
        environment.windows = &windows;
        environment.scheduler = &scheduler;
        environment.clock = &scheduler;
        environment.screens = [] {
            return std::vector<vl::keystrokes::OverlayScreen>{{1, QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 900)}};
        };
        environment.observesScreens = false;
        return environment;
    }

    vl::app::CapabilityContext context(bool enabled)
    {
        vl::app::CapabilityContext context;
        if (enabled)
            context.enabledCapabilities = {vl::core::Capability::keystrokes};
        context.bindings = &bindings;
        context.shortcuts = &coordinator;
        return context;
    }

    void turnOn()
    {
        module->didTurnOn(context(true));
        module->apply(context(true));
    }

    void holdRecording(bool hidden = false)
    {
        if (display.holds().hold(KeyDisplayOwner::screencast(), KeyDisplayConfiguration{}, true, hidden))
            display.applyHolds();
    }

    const vl::keystrokes::KeyDisplayHolds::Holder* holder(const QString& owner) const
    {
        for (const auto& holder : display.holds().holders) {
            if (holder.owner.id == owner)
                return &holder;
        }
        return nullptr;
    }

    const vl::app::MenuBarItem* menuItem() const
    {
        const auto part = menuBar.parts().find(vl::core::Capability::keystrokes);
        if (part == menuBar.parts().end() || part->second.items.empty())
            return nullptr;
        return &part->second.items.front();
    }

    vl::core::PluginAction toggleAction() const { return vl::keystrokes::keystrokesDescriptor().actions.front(); }

    QStringList shownLines()
    {
        QStringList lines;
        if (const auto& content = presenter.controller().state().content()) {
            for (const auto& line : content->lines)
                lines.append(line.text);
        }
        return lines;
    }

    vl::support::ManualScheduler scheduler;
    vl::platform::SecureInputState secure;
    SimulatedInput input;
    vl::foundation::KeyTypingMonitor keys;
    vl::platform::PointerEventMonitor pointer;
    vl::test::TableKeyboardLayout layout;
    vl::platform::MonotonicTickScheduler ticker;
    vl::platform::SimulatedOverlayWindowSystem windows;
    vl::keystrokes::KeyDisplayOverlayPresenter presenter;
    KeyDisplay display;
    vl::foundation::GlobalShortcutCoordinator coordinator;
    KeystrokesBindings bindings;
    std::map<QString, Value> stored;
    vl::app::MenuBarStatus menuBar;
    NoticeLog notices;
    std::vector<vl::core::SettingsSection> opened;
    std::unique_ptr<KeystrokesModule> module;
};

} // namespace

TEST_F(KeystrokesModuleTest, TurnedOnItHoldsTheDisplayWithTheDefaults)
{
    turnOn();
    const auto* own = holder(QStringLiteral("keystrokes"));
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->isHidden);
    EXPECT_FALSE(own->keepsWindowsOnScreen);
    KeyDisplayConfiguration expected;
    expected.style = KeyDisplayConfiguration::Style::keycaps;
    expected.position = KeyDisplayConfiguration::Position::bottomCenter;
    expected.size = KeyDisplayConfiguration::Size::medium;
    expected.linger = 1.5;
    expected.keys = KeyDisplayConfiguration::Keys::shortcutsOnly;
    expected.namesActions = true;
    expected.showsClicks = false;
    EXPECT_EQ(own->configuration, expected);
    ASSERT_TRUE(display.isListening());
    const auto* item = menuItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->id, QStringLiteral("keystrokes.showing"));
    EXPECT_EQ(item->title, QStringLiteral("Show Keystrokes"));
    EXPECT_TRUE(item->isChecked);
}

TEST_F(KeystrokesModuleTest, PreferencesMakeTheConfiguration)
{
    struct Case {
        QString key;
        Value value;
        std::function<bool(const KeyDisplayConfiguration&)> holds;
    };
    const std::vector<Case> cases{
        {"duration", Value::choice("2"), [](const auto& c) { return c.linger == 2.0; }},
        {"duration", Value::choice("0.5x"), [](const auto& c) { return c.linger == 1.5; }},
        {"duration", Value::choice(" 3"), [](const auto& c) { return c.linger == 1.5; }},
        {"style", Value::choice("bezel"), [](const auto& c) { return c.style == KeyDisplayConfiguration::Style::bezel; }},
        {"position", Value::choice("bottomRight"),
         [](const auto& c) { return c.position == KeyDisplayConfiguration::Position::bottomRight; }},
        {"position", Value::choice("top"),
         [](const auto& c) { return c.position == KeyDisplayConfiguration::Position::bottomCenter; }},
        {"size", Value::choice("large"), [](const auto& c) { return c.size == KeyDisplayConfiguration::Size::large; }},
        {"keys", Value::choice("all"), [](const auto& c) { return c.keys == KeyDisplayConfiguration::Keys::allKeys; }},
        {"keys", Value::choice("shortcutsOnly"),
         [](const auto& c) { return c.keys == KeyDisplayConfiguration::Keys::shortcutsOnly; }},
        {"namesActions", Value::choice("yes"), [](const auto& c) { return !c.namesActions; }},
        {"showsClicks", Value::boolean(true), [](const auto& c) { return c.showsClicks; }},
    };
    turnOn();
    for (const Case& c : cases) {
        const Value before = stored.at(c.key);
        stored[c.key] = c.value;
        module->preferencesChanged();
        EXPECT_TRUE(c.holds(holder(QStringLiteral("keystrokes"))->configuration)) << c.key.toStdString();
        stored[c.key] = before;
    }
}

TEST_F(KeystrokesModuleTest, PressedShortcutReachesTheOverlayPanel)
{
    turnOn();
    input.typeKey(SimulatedInput::usKey(vl::platform::MacKeyCode::k,
                                        InputModifier::control | InputModifier::shift));
    EXPECT_EQ(shownLines(), QStringList{QStringLiteral("Ctrl+Shift+K")});
    ASSERT_EQ(presenter.overlayWindows().size(), 1);
    EXPECT_EQ(presenter.overlayWindows().front()->objectName(), QStringLiteral("keyDisplay"));
    // Plain typing does not show with "Shortcuts only".
    input.typeKey(SimulatedInput::usKey(vl::platform::MacKeyCode::a));
    EXPECT_EQ(shownLines(), QStringList{QStringLiteral("Ctrl+Shift+K")});
}

TEST_F(KeystrokesModuleTest, PaletteActionHidesEveryHolderWithANoticeAndShowsAgain)
{
    turnOn();
    holdRecording();
    EXPECT_EQ(module->actionTitle(toggleAction(), context(true)), QStringLiteral("Hide Keystrokes"));
    module->perform(toggleAction(), context(true));
    EXPECT_TRUE(display.holds().isHidden(QStringLiteral("keystrokes")));
    EXPECT_TRUE(display.holds().isHidden(QStringLiteral("screencast")));
    EXPECT_EQ(stored.at("showing"), Value::boolean(false));
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown.back().message, QStringLiteral("Keystrokes hidden"));
    EXPECT_TRUE(notices.shown.back().green);
    EXPECT_EQ(module->actionTitle(toggleAction(), context(true)), QStringLiteral("Show Keystrokes"));
    ASSERT_NE(menuItem(), nullptr);
    EXPECT_FALSE(menuItem()->isChecked);

    module->perform(toggleAction(), context(true));
    EXPECT_FALSE(display.holds().isHidden(QStringLiteral("screencast")));
    EXPECT_EQ(notices.shown.back().message, QStringLiteral("Keystrokes shown"));
    EXPECT_TRUE(opened.empty());
}

TEST_F(KeystrokesModuleTest, MenuEntryTogglesWithoutANotice)
{
    turnOn();
    ASSERT_NE(menuItem(), nullptr);
    const auto action = menuItem()->action;
    action();
    EXPECT_EQ(stored.at("showing"), Value::boolean(false));
    EXPECT_TRUE(notices.shown.empty());
    ASSERT_NE(menuItem(), nullptr);
    EXPECT_FALSE(menuItem()->isChecked);
}

TEST_F(KeystrokesModuleTest, ShowingWithoutInputMonitoringWarnsAndOpensTheSettingsPage)
{
    stored["showing"] = Value::boolean(false);
    input.setMonitoringRefused(true);
    module->apply(context(true));
    module->perform(toggleAction(), context(true));
    EXPECT_EQ(stored.at("showing"), Value::boolean(true));
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown.back().message, QStringLiteral("Keystrokes can't show keys without Key and Pointer Reading"));
    EXPECT_FALSE(notices.shown.back().green);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), vl::core::SettingsSection(QStringLiteral("keystrokes")));
}

TEST_F(KeystrokesModuleTest, ShowingDuringSecureInputSaysSo)
{
    stored["showing"] = Value::boolean(false);
    module->apply(context(true));
    secure.setEnabled(true);
    module->setShowing(true, true);
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown.back().message, QStringLiteral("Keystrokes can't show keys while secure input is on"));
}

TEST_F(KeystrokesModuleTest, TurningOffReleasesTheHoldAndKeepsThePreference)
{
    turnOn();
    stored["showing"] = Value::boolean(false);
    module->preferencesChanged();
    module->turnOff(context(false));
    module->apply(context(false));
    EXPECT_EQ(holder(QStringLiteral("keystrokes")), nullptr);
    EXPECT_FALSE(display.isListening());
    EXPECT_EQ(menuItem(), nullptr);
    EXPECT_EQ(stored.at("showing"), Value::boolean(false));
    EXPECT_EQ(module->appliedShowing(), std::nullopt);
    turnOn();
    EXPECT_EQ(stored.at("showing"), Value::boolean(true));
    ASSERT_NE(holder(QStringLiteral("keystrokes")), nullptr);
    EXPECT_FALSE(holder(QStringLiteral("keystrokes"))->isHidden);
}

TEST_F(KeystrokesModuleTest, AnUnchangedShowingValueLeavesOtherHoldersAlone)
{
    turnOn();
    holdRecording(true);
    module->apply(context(true));
    EXPECT_TRUE(display.holds().isHidden(QStringLiteral("screencast")));
    EXPECT_FALSE(display.holds().isHidden(QStringLiteral("keystrokes")));
}

TEST_F(KeystrokesModuleTest, ShortcutIsRegisteredOnlyWhileOnAndBound)
{
    module->apply(context(true));
    EXPECT_FALSE(coordinator.isActive(QStringLiteral("keystrokes"))) << "no binding by default";
    bindings.capability[QStringLiteral("keystrokes")] = vl::core::ShortcutBinding{
        vl::platform::MacKeyCode::k, vl::core::ShortcutBinding::controlMask | vl::core::ShortcutBinding::optionMask,
        QStringLiteral("⌃⌥K")};
    module->apply(context(true));
    EXPECT_TRUE(coordinator.isActive(QStringLiteral("keystrokes")));
    module->apply(context(false));
    EXPECT_FALSE(coordinator.isActive(QStringLiteral("keystrokes")));
}

TEST_F(KeystrokesModuleTest, BadgeCountsMissingPermissionsOnlyWhileOn)
{
    auto on = context(true);
    on.permissionReadiness = [](const std::set<vl::core::Capability>&) {
        vl::core::PermissionReadinessSnapshot snapshot;
        snapshot.requiredPermissions = {vl::core::MacPermission::inputMonitoring};
        snapshot.states[vl::core::MacPermission::inputMonitoring] = vl::core::PermissionAuthorizationState::denied;
        return snapshot;
    };
    EXPECT_EQ(module->settingsBadgeCount(on), 1);
    auto off = on;
    off.enabledCapabilities.clear();
    EXPECT_EQ(module->settingsBadgeCount(off), 0);
}
