#include "app/capabilities/capability_settings_controls.h"

#include "core/capability_catalog.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_hero.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_switch.h"
#include "app/fixtures/shell_pages_fixture.h"
#include "settings/widgets/settings_hotkey_field.h"
#include "common/test_support.h"

#include <QImage>
#include <QTest>

using vl::app::CapabilityControl;
using vl::app::CapabilityOffBanner;
using vl::app::CapabilityShortcutEditor;
using vl::app::CapabilityToggle;
using vl::core::Capability;
using vl::core::CapabilityCatalog;
using vl::core::CapabilityShortcut;
using vl::core::PluginTint;

namespace {

class CapabilitySettingsControlsTest : public vl::test::ShellPagesTest {
protected:
    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QApplication::processEvents();
    }
    static QStringList editorsIn(const QWidget& root)
    {
        QStringList names;
        for (auto* editor : root.findChildren<CapabilityShortcutEditor*>())
            names << toString(editor->shortcut());
        return names;
    }
};

TEST_F(CapabilitySettingsControlsTest, TintColorsAreTheSystemColoursOfTheSameName)
{
    const QPalette palette = vl::settings::SettingsPalette::standardPalette(false);
    const std::pair<PluginTint, vl::platform::SystemColor> rows[] = {
        {PluginTint::red, vl::platform::SystemColor::red},       {PluginTint::orange, vl::platform::SystemColor::orange},
        {PluginTint::yellow, vl::platform::SystemColor::yellow}, {PluginTint::green, vl::platform::SystemColor::green},
        {PluginTint::teal, vl::platform::SystemColor::teal},     {PluginTint::blue, vl::platform::SystemColor::blue},
        {PluginTint::indigo, vl::platform::SystemColor::indigo}, {PluginTint::purple, vl::platform::SystemColor::purple},
        {PluginTint::pink, vl::platform::SystemColor::pink},     {PluginTint::gray, vl::platform::SystemColor::gray},
    };
    for (const auto& [tint, color] : rows)
        EXPECT_EQ(vl::app::tintColor(tint, palette), vl::settings::SettingsPalette::system(color, palette));
}

TEST_F(CapabilitySettingsControlsTest, ToggleClickedByNameTurnsTheCapabilityOffAndOn)
{
    QWidget window;
    auto* toggle = new CapabilityToggle(*pageModel, Capability::clipboardHistory, &window);
    window.show();
    auto* found = window.findChild<QAbstractButton*>(QStringLiteral("capability.toggle.clipboardHistory"));
    ASSERT_EQ(found, toggle);
    EXPECT_EQ(found->accessibleName(), QStringLiteral("Enable Clipboard History"));
    ASSERT_TRUE(found->isChecked());
    click(found);
    EXPECT_FALSE(pageModel->isEnabled(Capability::clipboardHistory));
    EXPECT_FALSE(found->isChecked());
    click(found);
    EXPECT_TRUE(pageModel->isEnabled(Capability::clipboardHistory));

    // An always-on capability refuses to go off.
    CapabilityToggle always(*pageModel, Capability::quickSearch);
    always.show();
    click(&always);
    EXPECT_TRUE(always.isChecked());
    EXPECT_TRUE(pageModel->isEnabled(Capability::quickSearch));
}

TEST_F(CapabilitySettingsControlsTest, TooOldASystemDisablesTheToggleAndShowsTheRequirement)
{
    makeScene(14);
    const auto requirement = CapabilityCatalog::requirementText(Capability::translation, 14);
    ASSERT_TRUE(requirement);
    CapabilityToggle toggle(*pageModel, Capability::translation);
    EXPECT_FALSE(toggle.isEnabled());
    EXPECT_EQ(toggle.toolTip(), *requirement);

    CapabilityOffBanner banner(*pageModel, Capability::translation);
    banner.show();
    auto* text = banner.findChild<QLabel*>(QStringLiteral("capability.offBanner.requirement.translation"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), *requirement);
    EXPECT_EQ(banner.findChild<QWidget*>(QStringLiteral("capability.offBanner.turnOn.translation")), nullptr);
}

TEST_F(CapabilitySettingsControlsTest, HelpPrefersTheExplanationForTheSystem)
{
    const auto page = CapabilityCatalog::descriptor(Capability::screenshotTools).settingsPage;
    ASSERT_TRUE(page && page->disableExplanation && page->disableExplanationWithoutRecording);
    EXPECT_EQ(CapabilityToggle::helpText(Capability::screenshotTools, 14), *page->disableExplanationWithoutRecording);
    EXPECT_EQ(CapabilityToggle::helpText(Capability::screenshotTools, 15), *page->disableExplanation);
}

TEST_F(CapabilitySettingsControlsTest, ControlOfAnOffCapability)
{
    shell->setStoredEnabledCapabilities({Capability::quickSearch});
    const auto descriptor = CapabilityCatalog::descriptor(Capability::keystrokes);
    CapabilityControl control(*pageModel, services, Capability::keystrokes, descriptor.shortcutIDs(),
                              QStringLiteral("A byline"));
    control.resize(640, 900);
    control.show();
    QApplication::processEvents();

    auto* hero = control.findChild<vl::settings::SettingsHero*>();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->titleLabel()->text(), descriptor.title);
    EXPECT_EQ(hero->summaryLabel()->text(), descriptor.settingsPage->summary);
    EXPECT_EQ(hero->bylineLabel()->text(), QStringLiteral("A byline"));

    // The banner is on, with its Turn On button; the top preference is disabled while off.
    auto* showing = control.findChild<QWidget*>(QStringLiteral("plugin.keystrokes.showing"));
    ASSERT_NE(showing, nullptr);
    EXPECT_FALSE(showing->isEnabled());
    auto* turnOn = control.findChild<vl::settings::SettingsButton*>(QStringLiteral("capability.offBanner.turnOn.keystrokes"));
    ASSERT_NE(turnOn, nullptr);
    EXPECT_EQ(turnOn->accessibleName(), QStringLiteral("Turn On Keystrokes"));
    click(turnOn);
    EXPECT_TRUE(pageModel->isEnabled(Capability::keystrokes));
    EXPECT_TRUE(showing->isEnabled());
    EXPECT_FALSE(control.findChild<QWidget*>(QStringLiteral("capability.offBanner.keystrokes"))->isVisible());

    // "Commands" holds the shell's editor for every declared shortcut, in order.
    ASSERT_NE(control.commands(), nullptr);
    QStringList expected;
    for (CapabilityShortcut shortcut : descriptor.shortcutIDs())
        expected << toString(shortcut);
    EXPECT_EQ(editorsIn(*control.commands()), expected);
}

TEST_F(CapabilitySettingsControlsTest, WithoutShortcutsThereIsNoCommandsGroupAndExtraRowsFollowTheirEditor)
{
    CapabilityControl bare(*pageModel, services, Capability::timer, {}, std::nullopt);
    EXPECT_EQ(bare.commands(), nullptr);
    EXPECT_EQ(bare.topPreferences(), nullptr);
    EXPECT_TRUE(bare.findChildren<CapabilityShortcutEditor*>().isEmpty());

    QLabel* extra = nullptr;
    CapabilityControl withRows(*pageModel, services, Capability::dictation,
                               {CapabilityShortcut::dictation, CapabilityShortcut::cancelDictation}, std::nullopt,
                               [&extra](CapabilityShortcut shortcut) -> std::vector<QWidget*> {
                                   if (shortcut != CapabilityShortcut::dictation)
                                       return {};
                                   extra = new QLabel(QStringLiteral("after dictation"));
                                   return {extra};
                               });
    withRows.resize(640, 700);
    withRows.show();
    QApplication::processEvents();
    ASSERT_NE(extra, nullptr);
    auto y = [&withRows](QWidget* widget) { return widget->mapTo(&withRows, QPoint()).y(); };
    auto* dictation = withRows.findChild<QWidget*>(QStringLiteral("shortcut.editor.dictation"));
    auto* cancel = withRows.findChild<QWidget*>(QStringLiteral("shortcut.editor.cancelDictation"));
    ASSERT_TRUE(dictation && cancel);
    EXPECT_LT(y(dictation), y(extra));
    EXPECT_LT(y(extra), y(cancel));
}

TEST_F(CapabilitySettingsControlsTest, PluginPageUsesTheShellsEditor)
{
    std::unique_ptr<vl::settings::PluginSettingsPage> page(
        vl::app::makePluginSettingsPage(*pageModel, services, Capability::translation, {}));
    page->resize(760, 1000);
    page->show();
    QApplication::processEvents();
    EXPECT_EQ(editorsIn(*page), QStringList{QStringLiteral("translation")});
    screenshot(*page, QStringLiteral("app_plugin_page_translation"));
}

TEST_F(CapabilitySettingsControlsTest, TheQuickSearchPageShowsLinuxKeysAndWords)
{
    std::unique_ptr<vl::settings::PluginSettingsPage> page(
        vl::app::makePluginSettingsPage(*pageModel, services, Capability::quickSearch, {}));
    page->resize(760, 1000);
    page->show();
    QApplication::processEvents();
    auto* field = page->findChild<vl::settings::SettingsHotkeyField*>();
    ASSERT_NE(field, nullptr);
    // The stored binding keeps its glyphs; the field shows the key as a Linux desktop writes it.
    ASSERT_EQ(bindings->binding(vl::shortcuts::ShortcutOwner::capability(CapabilityShortcut::quickSearch))->displayName,
              QStringLiteral("⌘ Space"));
    EXPECT_EQ(field->displayText(), QStringLiteral("Super+Space"));
    EXPECT_EQ(field->accessibleDescription(), QStringLiteral("Shortcut Super Space"));
    for (const QString& text : vl::test::userTexts(*page))
        EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
    const QString path = screenshot(*page, QStringLiteral("plugin_page_quick_search"));
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace
