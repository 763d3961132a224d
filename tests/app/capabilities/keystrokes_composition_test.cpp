// The key display as the composition connects it to the rest of the program: presses named after
// the global shortcuts in force (capability shortcuts before window actions), after the Quick
// Search panel's keys while the panel has the keyboard, and the system's screenshot keys read from
// the symbolic hot keys.
#include "capabilities/keystrokes/keystrokes_factory.h"

#include "app/composition/capability_table.h"
#include "quicksearch/quick_search_wiring.h"
#include "capabilities/keystrokes/engine/key_display.h"
#include "core/capability_catalog.h"
#include "core/capability_shortcut.h"
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/keyboard_monitor.h"
#include "foundation/shell_preferences.h"
#include "foundation/system_global_hot_key_backend.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "platform/timers/monotonic_tick_scheduler.h"
#include "platform/user_defaults.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "shortcuts/shortcut_owner.h"
#include "support/manual_scheduler.h"

#include "capabilities/keystrokes/recording_key_display_presenter.h"
#include "capabilities/keystrokes/table_keyboard_layout.h"
#include "shortcuts/symbolic_hot_key_test_support.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::app {
namespace {

using core::ShortcutBinding;
using keystrokes::KeyDisplay;
using keystrokes::KeyDisplayConfiguration;
using keystrokes::KeyDisplayOwner;
using platform::InputModifier;
using platform::InputModifiers;
using platform::SimulatedInput;
namespace K = platform::MacKeyCode;

class ConnectedKeyDisplay : public ::testing::Test {
protected:
    ConnectedKeyDisplay()
    {
        services.shortcuts = std::make_shared<foundation::GlobalShortcutCoordinator>(
            std::make_unique<foundation::SystemGlobalHotKeyBackend>(input.createHotKeys(), scheduler));
        services.symbolicHotKeys =
            std::shared_ptr<shortcuts::SymbolicHotKeyPreferences>(hotKeyDomain, &hotKeyDomain->preferences);
        keystrokes::connectKeyDisplay(display, services);
        KeyDisplayConfiguration configuration;
        configuration.keys = KeyDisplayConfiguration::Keys::shortcutsOnly;
        if (display.holds().hold(KeyDisplayOwner::keystrokes(), configuration, false))
            display.applyHolds();
    }

    void press(quint16 keyCode, InputModifiers modifiers) { input.typeKey(SimulatedInput::usKey(keyCode, modifiers)); }
    // The name beside the newest entry after the press, or none; "(not shown)" when the press
    // added nothing.
    std::optional<QString> nameOfPress(quint16 keyCode, InputModifiers modifiers)
    {
        display.clear();
        press(keyCode, modifiers);
        if (presenter.shown.empty() || presenter.last().entries.empty())
            return QStringLiteral("(not shown)");
        return presenter.last().entries.back().name;
    }

    bool catalogRegistered = [] {
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(builtInCapabilityDescriptors());
        return true;
    }();
    support::ManualScheduler scheduler;
    platform::SecureInputState secure;
    SimulatedInput input{scheduler, &secure};
    foundation::KeyTypingMonitor keys{input, scheduler};
    platform::PointerEventMonitor pointer{input};
    test::RecordingKeyDisplayPresenter presenter;
    test::TableKeyboardLayout layout;
    platform::MonotonicTickScheduler ticker{scheduler, scheduler};
    KeyDisplay display{KeyDisplay::Seams{&keys, &pointer, &presenter, &layout, &scheduler, &ticker, {}}};
    std::shared_ptr<test::SimulatedHotKeyDomain> hotKeyDomain = std::make_shared<test::SimulatedHotKeyDomain>();
    CapabilityServices services;
};

TEST_F(ConnectedKeyDisplay, NamesWindowActionsAfterTheCapabilityShortcutsInForce)
{
    const auto window = [](shortcuts::WindowAction action) { return shortcuts::ShortcutOwner::window(action); };
    const quint32 ctrlAlt = ShortcutBinding::controlMask | ShortcutBinding::optionMask;
    ASSERT_TRUE(services.shortcuts->registerShortcut(window(shortcuts::WindowAction::bottomRightSixth).id(),
                                                   ShortcutBinding{K::c, ctrlAlt, QStringLiteral("⌃⌥C")}, [] {}));
    ASSERT_TRUE(services.shortcuts->registerShortcut(window(shortcuts::WindowAction::left).id(),
                                                   ShortcutBinding{K::leftArrow, ctrlAlt, QStringLiteral("⌃⌥←")}, [] {}));
    const InputModifiers ctrlAltKeys = InputModifier::control | InputModifier::option;

    EXPECT_EQ(nameOfPress(K::leftArrow, ctrlAltKeys), window(shortcuts::WindowAction::left).title());
    EXPECT_EQ(nameOfPress(K::c, ctrlAltKeys), window(shortcuts::WindowAction::bottomRightSixth).title());

    // A capability's shortcut on the same keys is looked up first. The coordinator refuses a second
    // binding of the keys, so the window action gives them up.
    services.shortcuts->unregisterShortcut(window(shortcuts::WindowAction::bottomRightSixth).id());
    const QString clipboard = core::toString(core::CapabilityShortcut::clipboardHistory);
    ASSERT_TRUE(services.shortcuts->registerShortcut(clipboard, ShortcutBinding{K::c, ctrlAlt, QStringLiteral("⌃⌥C")},
                                                   [] {}));
    EXPECT_EQ(nameOfPress(K::c, ctrlAltKeys), core::title(core::CapabilityShortcut::clipboardHistory));

    // A window action that is not registered names nothing.
    EXPECT_EQ(nameOfPress(K::rightArrow, ctrlAltKeys), std::nullopt);
}

TEST_F(ConnectedKeyDisplay, StepsAsideForTheSystemScreenshotKeysTheHotKeysConfigure)
{
    const InputModifiers shiftSuper = InputModifier::shift | InputModifier::command;
    // Nothing stored: the default screenshot keys, Shift+Super+3 among them.
    press(K::c, InputModifier::control);
    press(K::digit3, shiftSuper);
    EXPECT_TRUE(display.isPausedForScreenshot());
    EXPECT_TRUE(presenter.last().entries.empty());

    // The desktop's screenshot of the whole screen turned off, the area one moved to Shift+Super+S.
    shortcuts::HotKeyDictionary hotKeys;
    hotKeys.insert(QStringLiteral("28"), platform::DefaultsValue(test::hotKeyEntry(platform::DefaultsValue(false),
                                                                                    test::numbers({51, 20, 1179648}))));
    hotKeys.insert(QStringLiteral("30"), platform::DefaultsValue(test::hotKeyEntry(platform::DefaultsValue(true),
                                                                                    test::numbers({115, 1, 1179648}))));
    hotKeyDomain->store(hotKeys);
    display.forgetSystemScreenshotKeys();
    press(K::c, InputModifier::control); // ends the pause
    ASSERT_FALSE(display.isPausedForScreenshot());

    EXPECT_EQ(nameOfPress(K::digit3, shiftSuper), std::nullopt);
    EXPECT_FALSE(display.isPausedForScreenshot());
    press(K::s, shiftSuper);
    EXPECT_TRUE(display.isPausedForScreenshot());
}

TEST_F(ConnectedKeyDisplay, NamesPressesAfterThePanelsKeysOnlyWhileThePanelHasTheKeyboard)
{
    QTemporaryDir folder;
    platform::UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    foundation::ShellPreferences shell{defaults, {core::Capability::quickSearch, core::Capability::snippets},
                                       core::PluginCompatibility{15}};
    auto wiring = std::make_shared<QuickSearchWiring>(QuickSearchBackends::simulated(), shell, scheduler, nullptr, false);
    services.quickSearch = QuickSearchWiring::routes(wiring);
    keystrokes::connectKeyDisplay(display, services);
    const InputModifiers ctrl = InputModifier::control;

    // Closed: the common names.
    EXPECT_EQ(nameOfPress(K::c, ctrl), QStringLiteral("Copy"));
    EXPECT_EQ(nameOfPress(K::e, ctrl), std::nullopt);

    auto& controller = wiring->controller();
    controller.open(core::QuickSearchTab{QStringLiteral("snippets")});
    ASSERT_TRUE(controller.isPanelVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.isPanelKey(); }, 5000));
    // The Snippets tab offers Paste on Ctrl+V and Edit on Ctrl+E; Ctrl+C is none of its keys.
    EXPECT_EQ(nameOfPress(K::e, ctrl), QStringLiteral("Edit"));
    EXPECT_EQ(nameOfPress(K::v, ctrl), QStringLiteral("Paste"));
    EXPECT_EQ(nameOfPress(K::c, ctrl), std::nullopt);

    controller.close();
    ASSERT_FALSE(controller.isPanelKey());
    EXPECT_EQ(nameOfPress(K::c, ctrl), QStringLiteral("Copy"));

    // Once the panel's wiring is gone, the display still names presses by the common names.
    services.quickSearch = {};
    wiring.reset();
    EXPECT_EQ(nameOfPress(K::c, ctrl), QStringLiteral("Copy"));
}

} // namespace
} // namespace vl::app
