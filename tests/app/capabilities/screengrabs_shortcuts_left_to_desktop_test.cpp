// The desktop's screenshot keys left to it, as the settings window shows them over the assembled
// program: a change that came through sync gives ScreenGrabs a key the desktop uses, which is left
// to the desktop; the ScreenGrabs page then shows the "Linux Shortcuts" group, the sidebar counts it,
// and "Use Them for ScreenGrabs" takes the key through the real module's takeover.
#include "app/fixtures/app_model_fixture.h"
#include "app/windows/main_window_settings_model.h"
#include "shortcuts/symbolic_hot_key_test_support.h"

#include "capabilities/screengrabs/screengrabs_settings.h"
#include "capabilities/screengrabs/settings/screengrabs_settings_page.h"
#include "common/test_support.h"
#include "core/capability_shortcut.h"
#include "settings/plugins/plugin_preference_store.h"
#include "settings/widgets/settings_button.h"
#include "shortcuts/shortcut_bindings.h"

#include <gtest/gtest.h>

namespace vl::test {
namespace {

using core::Capability;
using core::CapabilityShortcut;

class ScreengrabsShortcutsLeftToDesktopTest : public AppModelTest {
protected:
    static core::ShortcutBinding shiftCommand(quint32 keyCode)
    {
        return {keyCode, core::ShortcutBinding::commandMask | core::ShortcutBinding::shiftMask, {}};
    }
    screengrabs::ScreengrabsSettings& screengrabsSettings() const
    {
        return model->preferences().plugins().settings<screengrabs::ScreengrabsSettings>();
    }

    std::shared_ptr<SimulatedHotKeyDomain> hotKeys = std::make_shared<SimulatedHotKeyDomain>();
};

TEST_F(ScreengrabsShortcutsLeftToDesktopTest, TheSettingsPageTakesTheKeysASyncLeftToTheDesktop)
{
    app::AppComposition& record = compose();
    // A desktop whose shortcuts nobody changed: every screenshot key on, at its default keys.
    hotKeys->store({});
    record.symbolicHotKeys = std::shared_ptr<shortcuts::SymbolicHotKeyPreferences>(hotKeys, &hotKeys->preferences);
    app::AppModel& app = build();
    shortcuts::ShortcutBindings& bindings = app.preferences().bindings();
    shortcuts::ShortcutBindingMap map;
    map[core::toString(CapabilityShortcut::screenshotScreenAndEdit)] = shiftCommand(20); // Super+Shift+3: "28"
    bindings.setCapabilityShortcuts(map);
    app.shell().setEnabled(Capability::screenshotTools, true);
    app.start();
    ASSERT_EQ(screengrabsSettings().takenOverSystemShortcuts(), QSet<QString>{QStringLiteral("28")});

    app::MainWindowSettingsModel window(app);
    std::unique_ptr<QWidget> page(window.makeCapabilitySettingsPage(Capability::screenshotTools));
    ASSERT_TRUE(page);
    page->resize(700, 1400);
    page->show();
    auto* group = page->findChild<screengrabs::SystemShortcutsLeftToMacOS*>();
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->isVisibleTo(page.get())) << "the desktop keeps no key ScreenGrabs uses";
    EXPECT_EQ(window.settingsBadgeCount(Capability::screenshotTools), 0);

    // Super+Shift+4 arrives for the area shortcut through sync: the desktop keeps it.
    map[core::toString(CapabilityShortcut::screenshotAreaAndEdit)] = shiftCommand(21);
    bindings.setCapabilityShortcuts(map);
    app.captureEnabledBeforeSync();
    app.applySyncedChange();
    ASSERT_EQ(screengrabsSettings().systemShortcutsLeftToMacOS(), QSet<QString>{QStringLiteral("30")});
    EXPECT_EQ(enabledOf(hotKeys->stored(), QStringLiteral("30")), std::nullopt);
    EXPECT_TRUE(group->isVisibleTo(page.get()));
    const QStringList texts = userTexts(*page);
    EXPECT_TRUE(texts.contains(QStringLiteral("Linux Shortcuts")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Linux still uses Super+Shift+4 on this computer, the same keys as "
                                              "ScreenGrabs' synced shortcuts.")))
        << texts.join(" | ").toStdString();
    EXPECT_EQ(window.settingsBadgeCount(Capability::screenshotTools), 1);
    const int told = hotKeys->activator.activationCount();

    auto* use = group->findChild<settings::SettingsButton*>(QStringLiteral("settings.screengrabs.takeOverSystemShortcuts"));
    ASSERT_TRUE(use);
    use->click();
    EXPECT_TRUE(screengrabsSettings().systemShortcutsLeftToMacOS().isEmpty());
    EXPECT_EQ(enabledOf(hotKeys->stored(), QStringLiteral("30")), false) << "ScreenGrabs has the key now";
    EXPECT_EQ(screengrabsSettings().takenOverSystemShortcuts(), (QSet<QString>{QStringLiteral("28"), QStringLiteral("30")}));
    EXPECT_EQ(hotKeys->activator.activationCount(), told + 1);
    EXPECT_FALSE(group->isVisibleTo(page.get()));
    EXPECT_EQ(window.settingsBadgeCount(Capability::screenshotTools), 0);

    // Turning ScreenGrabs off gives both keys back.
    app.setCapability(Capability::screenshotTools, false);
    EXPECT_EQ(enabledOf(hotKeys->stored(), QStringLiteral("28")), true);
    EXPECT_EQ(enabledOf(hotKeys->stored(), QStringLiteral("30")), true);
}

} // namespace
} // namespace vl::test
