// The takeover of the system's screenshot shortcuts as the application model assembles it: the
// real ScreenGrabs module applies it with every context, over the composition's symbolic hot keys,
// its two sets kept in the ScreenGrabs settings. ScreenGrabs' bindings on the system's keys take
// those keys while it is on, a change that came through sync takes none, and turning ScreenGrabs
// off gives back what was taken.
#include "app/fixtures/app_model_fixture.h"
#include "shortcuts/symbolic_hot_key_test_support.h"

#include "app/capabilities/deferred_capability_module.h"
#include "capabilities/keystrokes/engine/key_display.h"
#include "capabilities/keystrokes/module/keystrokes_module.h"
#include "capabilities/screengrabs/screengrabs_settings.h"
#include "foundation/key_press.h"
#include "core/capability_shortcut.h"
#include "settings/plugins/plugin_preference_store.h"
#include "shortcuts/shortcut_bindings.h"

#include <gtest/gtest.h>

namespace vl::test {
namespace {

using core::Capability;
using core::CapabilityShortcut;

class ScreenshotShortcutTakeoverTest : public AppModelTest {
protected:
    static core::ShortcutBinding shiftCommand(quint32 keyCode)
    {
        return {keyCode, core::ShortcutBinding::commandMask | core::ShortcutBinding::shiftMask, {}};
    }

    // Whether the system shortcut `id` is on in the domain; none while the domain has no entry.
    std::optional<bool> systemShortcutOn(const QString& id) const { return enabledOf(hotKeys->stored(), id); }

    QSet<QString> takenOver() const
    {
        return model->preferences().plugins().settings<screengrabs::ScreengrabsSettings>().takenOverSystemShortcuts();
    }
    QSet<QString> leftAlone() const
    {
        return model->preferences().plugins().settings<screengrabs::ScreengrabsSettings>().systemShortcutsLeftToMacOS();
    }

    std::shared_ptr<SimulatedHotKeyDomain> hotKeys = std::make_shared<SimulatedHotKeyDomain>();
};

TEST_F(ScreenshotShortcutTakeoverTest, ScreenGrabsTakesTheSystemsScreenshotKeysItUsesAndGivesThemBackWhenOff)
{
    app::AppComposition& record = compose();
    // A system whose shortcuts nobody changed: every screenshot shortcut on, at its default keys.
    hotKeys->store({});
    record.symbolicHotKeys = std::shared_ptr<shortcuts::SymbolicHotKeyPreferences>(hotKeys, &hotKeys->preferences);
    app::AppModel& app = build();
    ASSERT_TRUE(app.makeContext().compatibility.supportsRecording());
    shortcuts::ShortcutBindings& bindings = app.preferences().bindings();
    shortcuts::ShortcutBindingMap map;
    map[core::toString(CapabilityShortcut::screenshotScreen)] = shiftCommand(19);        // ⇧⌘2: no system key
    map[core::toString(CapabilityShortcut::screenshotScreenAndEdit)] = shiftCommand(20); // ⇧⌘3: "28"
    map[core::toString(CapabilityShortcut::screencast)] = shiftCommand(23);              // ⇧⌘5: "184"
    bindings.setCapabilityShortcuts(map);
    app.shell().setEnabled(Capability::screenshotTools, true);

    app.start();
    EXPECT_EQ(systemShortcutOn(QStringLiteral("28")), false);
    EXPECT_EQ(systemShortcutOn(QStringLiteral("184")), false);
    EXPECT_EQ(systemShortcutOn(QStringLiteral("30")), std::nullopt) << "⇧⌘4 is no ScreenGrabs key: left as it was";
    EXPECT_EQ(takenOver(), (QSet<QString>{QStringLiteral("28"), QStringLiteral("184")}));
    EXPECT_TRUE(leftAlone().isEmpty());
    EXPECT_EQ(hotKeys->activator.activationCount(), 1) << "the system is told once";

    // ⇧⌘4 arrives for the area shortcut through sync: the system keeps it, noted as left alone,
    // and an ordinary apply after it keeps it so.
    map[core::toString(CapabilityShortcut::screenshotAreaAndEdit)] = shiftCommand(21);
    bindings.setCapabilityShortcuts(map);
    app.captureEnabledBeforeSync();
    app.applySyncedChange();
    EXPECT_EQ(systemShortcutOn(QStringLiteral("30")), std::nullopt);
    EXPECT_EQ(leftAlone(), QSet<QString>{QStringLiteral("30")});
    app.applyContext();
    EXPECT_EQ(leftAlone(), QSet<QString>{QStringLiteral("30")});
    EXPECT_EQ(hotKeys->activator.activationCount(), 1);

    // ScreenGrabs off: what it took goes back, and nothing is left noted.
    app.setCapability(Capability::screenshotTools, false);
    EXPECT_EQ(systemShortcutOn(QStringLiteral("28")), true);
    EXPECT_EQ(systemShortcutOn(QStringLiteral("184")), true);
    EXPECT_EQ(systemShortcutOn(QStringLiteral("30")), std::nullopt);
    EXPECT_TRUE(takenOver().isEmpty());
    EXPECT_TRUE(leftAlone().isEmpty());
    EXPECT_EQ(hotKeys->activator.activationCount(), 2);
}

TEST_F(ScreenshotShortcutTakeoverTest, WhenScreenGrabsChangesTheSystemsScreenshotKeysTheKeyDisplayReadsThemAgain)
{
    app::AppComposition& record = compose();
    hotKeys->store({});
    record.symbolicHotKeys = std::shared_ptr<shortcuts::SymbolicHotKeyPreferences>(hotKeys, &hotKeys->preferences);
    app::AppModel& app = build();
    shortcuts::ShortcutBindingMap map;
    map[core::toString(CapabilityShortcut::screenshotScreenAndEdit)] = shiftCommand(20); // ⇧⌘3: "28"
    app.preferences().bindings().setCapabilityShortcuts(map);
    app.shell().setEnabled(Capability::screenshotTools, true);
    app.shell().setEnabled(Capability::keystrokes, true);
    app.start();
    ASSERT_EQ(systemShortcutOn(QStringLiteral("28")), false);
    // Off when the model was made, Keystrokes was made when it was turned on.
    app::CapabilityModule* module = app.capabilities().module(Capability::keystrokes);
    if (auto* deferred = dynamic_cast<app::DeferredCapabilityModule*>(module))
        module = &deferred->made();
    auto* keystrokes = dynamic_cast<keystrokes::KeystrokesModule*>(module);
    ASSERT_NE(keystrokes, nullptr);
    keystrokes::KeyDisplay& display = keystrokes->display();

    // A press makes the display read the system's screenshot keys; a context applied with nothing
    // changed leaves what it read.
    const auto shiftSuper = foundation::KeyModifiers::of({foundation::KeyModifiers::shift, foundation::KeyModifiers::command});
    EXPECT_TRUE(display.isScreenshotKey(20, shiftSuper));
    ASSERT_TRUE(display.systemScreenshotKeysRead());
    app.applyContext();
    EXPECT_TRUE(display.systemScreenshotKeysRead());

    // The user switches the taken shortcut on again in the desktop's settings: the next context
    // takes it again, and the display reads the system's keys again at its next press.
    shortcuts::HotKeyDictionary switchedOn = hotKeys->stored();
    switchedOn.insert(QStringLiteral("28"), platform::DefaultsValue(hotKeyEntry(platform::DefaultsValue(true),
                                                                                numbers({51, 20, 1179648}))));
    hotKeys->store(switchedOn);
    const int activations = hotKeys->activator.activationCount();
    app.applyContext();
    EXPECT_EQ(systemShortcutOn(QStringLiteral("28")), false);
    EXPECT_EQ(hotKeys->activator.activationCount(), activations + 1);
    EXPECT_FALSE(display.systemScreenshotKeysRead()) << "the display keeps the keys it read before the change";
    EXPECT_TRUE(display.isScreenshotKey(20, shiftSuper));
    EXPECT_TRUE(display.systemScreenshotKeysRead());
}

} // namespace
} // namespace vl::test
