#include "settings/plugins/plugin_settings_page.h"

#include "settings/plugins/capability_control.h"
#include "settings/plugins/capability_toggle.h"
#include "support/precondition.h"
#include "settings/widgets/divided_rows.h"
#include "settings/plugins/plugin_permissions_group.h"
#include "settings/plugins/plugin_preference_groups.h"
#include "settings/plugins/plugin_preference_row.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_hotkey_field.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_switch.h"
#include "settings/fixtures/settings_views_fixture.h"
#include "settings/fixtures/shortcut_editor_stand_in.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace vl::core;
using namespace vl::settings;

namespace {

class PluginSettingsPageTest : public vl::test::SettingsViewsTest {
protected:
    static QStringList groupTitles(const QWidget& root)
    {
        QStringList titles;
        for (auto* group : root.findChildren<SettingsGroup*>()) {
            if (group->title() && group->isVisibleTo(&root))
                titles << *group->title();
        }
        return titles;
    }
};

TEST_F(PluginSettingsPageTest, BylineNamesTheCategoryAndNothingAfter)
{
    EXPECT_EQ(PluginSettingsPage::byline(PluginCategory::writing), QStringLiteral("Official plugin by Vellumet · Writing"));
    PluginSettingsPage page(*model, Capability::dictation, vl::test::shortcutEditorStandIns());
    auto* byline = page.findChild<QLabel*>(QStringLiteral("settings.hero.byline"));
    ASSERT_NE(byline, nullptr);
    EXPECT_EQ(byline->text(), QStringLiteral("Official plugin by Vellumet · Writing"));
    EXPECT_EQ(page.navigationTitle(), QStringLiteral("Dictation"));
}

TEST_F(PluginSettingsPageTest, APluginWithNothingDeclaredShowsOnlyTheHeader)
{
    makeScene([](auto& descriptors) {
        for (auto& d : descriptors) {
            if (d.capability == Capability::windowManagement)
                d.requiredPermissions.clear();
        }
    });
    PluginSettingsPage page(*model, Capability::windowManagement, vl::test::shortcutEditorStandIns());
    page.show();
    EXPECT_TRUE(groupTitles(page).isEmpty());
    EXPECT_FALSE(page.findChild<PluginPermissionsGroup*>()->isVisible());
    EXPECT_FALSE(page.findChild<PluginPreferenceGroups*>()->isVisible());
    EXPECT_EQ(model->refreshCount(), 0);
}

TEST_F(PluginSettingsPageTest, BlocksComeInOrderAndGroupsGatherTheirPreferences)
{
    PluginSettingsPage page(*model, Capability::dictation, vl::test::shortcutEditorStandIns());
    page.show();
    // Commands, Permissions, then the preference groups in the order of their first preference:
    // "Recognition" (engine, language; declared apart) before "Feedback".
    EXPECT_EQ(groupTitles(page), (QStringList{QStringLiteral("Commands"), QStringLiteral("Permissions"),
                                              QStringLiteral("Recognition"), QStringLiteral("Feedback")}));
    auto* groups = page.findChild<PluginPreferenceGroups*>();
    ASSERT_EQ(groups->groups().size(), 2u);
    auto* recognition = groups->groups().front()->rows();
    ASSERT_EQ(recognition->rowCount(), 2);
    EXPECT_EQ(static_cast<PluginPreferenceRow*>(recognition->row(0))->preference().key, QStringLiteral("engine"));
    EXPECT_EQ(static_cast<PluginPreferenceRow*>(recognition->row(1))->preference().key, QStringLiteral("language"));
    // Both declared shortcuts have an editor, in declaration order, inside "Commands".
    auto* control = page.findChild<CapabilityControl*>();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->commands(), nullptr);
    auto* dictation = control->commands()->findChild<QLabel*>(QStringLiteral("test.shortcutEditor.dictation"));
    auto* cancel = control->commands()->findChild<QLabel*>(QStringLiteral("test.shortcutEditor.cancelDictation"));
    ASSERT_TRUE(dictation && cancel);
    EXPECT_LT(dictation->mapTo(&page, QPoint()).y(), cancel->mapTo(&page, QPoint()).y());
}

TEST_F(PluginSettingsPageTest, APageWithShortcutsNeedsTheShortcutEditor)
{
    EXPECT_DEATH(PluginSettingsPage(*model, Capability::dictation, {}), "needs the shortcut editor");
}

TEST_F(PluginSettingsPageTest, TopPreferencesBelongToTheHeaderAndFollowTheSwitch)
{
    shell->setStoredEnabledCapabilities({});
    PluginSettingsPage page(*model, Capability::keyboardShortcutter, vl::test::shortcutEditorStandIns());
    page.show();
    EXPECT_FALSE(groupTitles(page).contains(QStringLiteral("Coaching")));
    auto* hints = page.findChild<SettingsSwitch*>(QStringLiteral("plugin.keyboardShortcutter.showsHints"));
    ASSERT_NE(hints, nullptr);
    EXPECT_FALSE(hints->isEnabled()) << "disabled while the plugin is off";

    auto* turnOn = page.findChild<SettingsButton*>(QStringLiteral("capability.offBanner.turnOn.keyboardShortcutter"));
    ASSERT_NE(turnOn, nullptr);
    EXPECT_EQ(turnOn->accessibleName(), QStringLiteral("Turn On Shortcut Coach"));
    QTest::mouseClick(turnOn, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(model->isEnabled(Capability::keyboardShortcutter));
    EXPECT_TRUE(hints->isEnabled());
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("capability.offBanner.keyboardShortcutter"))->isVisible());
}

TEST_F(PluginSettingsPageTest, AnUnavailableGroupDisablesItsPreferencesButNotTheExtraRows)
{
    PluginSettingsPage::Extras extras;
    extras.unavailableGroups = {QStringLiteral("Recordings"), QStringLiteral("No Such Group")};
    QWidget* extra = nullptr;
    extras.groupRows = [&extra](const QString& group) -> std::vector<QWidget*> {
        if (group != u"Recordings")
            return {};
        extra = new SettingsSwitch;
        extra->setObjectName(QStringLiteral("screengrabs.extraRow"));
        return {extra};
    };
    PluginSettingsPage page(*model, Capability::screenshotTools, vl::test::shortcutEditorStandIns(), std::move(extras));
    page.show();
    auto* microphone = page.findChild<SettingsSwitch*>(QStringLiteral("plugin.screencast.recordsMicrophone"));
    ASSERT_NE(microphone, nullptr);
    EXPECT_FALSE(microphone->isEnabled());
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(extra->isEnabled());
    auto* format = page.findChild<QWidget*>(QStringLiteral("plugin.screenshotTools.imageFormat"));
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(format->isEnabled()) << "a title naming no group changes nothing";
}

TEST_F(PluginSettingsPageTest, ExtrasTakeTheirPlaces)
{
    PluginSettingsPage::Extras extras;
    extras.abovePreferences = new QLabel(QStringLiteral("Above"));
    extras.custom = new QLabel(QStringLiteral("Custom"));
    extras.commandRows = [](CapabilityShortcut shortcut) -> std::vector<QWidget*> {
        return {new QLabel(QStringLiteral("after ") + toString(shortcut))};
    };
    PluginSettingsPage page(*model, Capability::translation, vl::test::shortcutEditorStandIns(), std::move(extras));
    page.resize(700, 1400);
    page.show();
    QApplication::processEvents();
    auto y = [&page](QWidget* w) { return w->mapTo(&page, QPoint(0, 0)).y(); };
    auto* above = page.findChild<QLabel*>();
    QLabel* aboveLabel = nullptr;
    QLabel* customLabel = nullptr;
    QLabel* commandLabel = nullptr;
    for (auto* label : page.findChildren<QLabel*>()) {
        if (label->text() == u"Above")
            aboveLabel = label;
        if (label->text() == u"Custom")
            customLabel = label;
        if (label->text() == u"after translation")
            commandLabel = label;
    }
    (void)above;
    ASSERT_TRUE(aboveLabel && customLabel && commandLabel);
    auto* languages = page.findChild<QWidget*>(QStringLiteral("settings.group.Languages"));
    ASSERT_NE(languages, nullptr);
    EXPECT_LT(y(commandLabel), y(aboveLabel));
    EXPECT_LT(y(aboveLabel), y(languages));
    EXPECT_LT(y(languages), y(customLabel));
}

TEST_F(PluginSettingsPageTest, ScreenshotOfAPluginPage)
{
    permissions.setState(MacPermission::microphone, PermissionAuthorizationState::granted);
    PluginSettingsPage page(*model, Capability::screenshotTools, vl::test::shortcutEditorStandIns());
    page.resize(760, 1180);
    page.show();
    QApplication::processEvents();
    // The page names its capability and says what it does, in words of this desktop, all inside
    // the page's width.
    const QStringList texts = vl::test::userTexts(page);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& text) { return text.contains(u"ScreenGrabs"); }))
        << texts.join(u'|').toStdString();
    for (const QString& text : texts)
        EXPECT_EQ(vl::test::macWordsIn(text), QStringList()) << text.toStdString();
    for (const QWidget* widget : page.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&page) || widget->width() == 0)
            continue;
        const QRect shown(widget->mapTo(&page, QPoint(0, 0)), widget->size());
        EXPECT_LE(shown.right(), page.width()) << widget->objectName().toStdString() << " runs past the page";
    }
    const QString path = screenshot(page, QStringLiteral("plugin_page_screengrabs"));
    EXPECT_FALSE(QImage(path).isNull());
}

} // namespace

namespace {

class CapabilityToggleTest : public vl::test::SettingsViewsTest {};

TEST_F(CapabilityToggleTest, HelpPrefersTheRequirementThenTheExplanationForTheSystem)
{
    using vl::settings::CapabilityToggle;
    EXPECT_EQ(CapabilityToggle::helpText(Capability::translation, 14), QStringLiteral("Requires system version 15"));
    EXPECT_EQ(CapabilityToggle::helpText(Capability::screenshotTools, 14), QStringLiteral("Screenshot shortcuts stop working."));
    EXPECT_EQ(CapabilityToggle::helpText(Capability::screenshotTools, 15),
              QStringLiteral("Screenshot and recording shortcuts stop working."));
    EXPECT_EQ(CapabilityToggle::helpText(Capability::windowManagement, 15), QStringLiteral("Turn Window Manager on or off."));
    EXPECT_EQ(CapabilityToggle::helpText(Capability::timer, 15), QStringLiteral("Turn Timers on or off."));
}

TEST_F(CapabilityToggleTest, AnAlwaysOnPluginRefusesToGoOff)
{
    CapabilityToggle toggle(*model, Capability::quickSearch);
    toggle.show();
    ASSERT_TRUE(toggle.isChecked());
    QTest::mouseClick(&toggle, Qt::LeftButton);
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(model->isEnabled(Capability::quickSearch));
}

TEST_F(CapabilityToggleTest, TooOldASystemShowsTheRequirementInsteadOfTurnOn)
{
    makeScene({}, 14);
    PluginSettingsPage page(*model, Capability::translation, vl::test::shortcutEditorStandIns());
    page.show();
    auto* requirement = page.findChild<QLabel*>(QStringLiteral("capability.offBanner.requirement.translation"));
    ASSERT_NE(requirement, nullptr);
    EXPECT_EQ(requirement->text(), QStringLiteral("Requires system version 15"));
    EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("capability.offBanner.turnOn.translation")), nullptr);
}

} // namespace
