#include "settings/plugins/plugin_preference_row.h"

#include "platform/defaults_value.h"
#include "settings/widgets/settings_dropdown.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_switch.h"
#include "settings/fixtures/settings_views_fixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace vl::core;
using vl::platform::DefaultsValue;
using vl::settings::PluginPreferenceRow;
using vl::settings::SettingsDropdown;
using vl::settings::SettingsSwitch;
using Value = PluginPreference::Value;

namespace {

class PluginPreferenceRowTest : public vl::test::SettingsViewsTest {};

TEST_F(PluginPreferenceRowTest, SwitchingAToggleWritesABooleanThenReappliesTheContextOnce)
{
    const auto clicks = vl::test::declaredPreference(Capability::keystrokes, QStringLiteral("showsClicks"));
    PluginPreferenceRow row(*model, Capability::keystrokes, clicks);
    row.show();
    auto* toggle = row.findChild<SettingsSwitch*>(QStringLiteral("plugin.keystrokes.showsClicks"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("Show clicks"));
    EXPECT_FALSE(toggle->isChecked());

    QTest::mouseClick(toggle, Qt::LeftButton);

    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(defaults->object(QStringLiteral("plugin.keystrokes.showsClicks")), DefaultsValue(true));
    EXPECT_EQ(model->reapplyCount(), 1);
}

TEST_F(PluginPreferenceRowTest, AChoiceRowListsTheOptionsAndWritesTheChosenValue)
{
    const auto keepFor = vl::test::declaredPreference(Capability::clipboardHistory, QStringLiteral("keepFor"));
    PluginPreferenceRow row(*model, Capability::clipboardHistory, keepFor);
    auto* menu = row.findChild<SettingsDropdown*>(QStringLiteral("plugin.clipboardHistory.keepFor"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->count(), 3);
    EXPECT_EQ(menu->itemText(0), QStringLiteral("One day"));
    EXPECT_EQ(menu->selection().toString(), QStringLiteral("week"));

    Q_EMIT menu->activated(2);

    EXPECT_EQ(defaults->object(QStringLiteral("plugin.clipboardHistory.keepFor")), DefaultsValue("forever"));
    EXPECT_EQ(model->reapplyCount(), 1);
    EXPECT_EQ(menu->currentText(), QStringLiteral("Forever"));
}

TEST_F(PluginPreferenceRowTest, AStoredValueThatIsNoOptionShowsTheDefault)
{
    defaults->set(QStringLiteral("plugin.clipboardHistory.keepFor"), "month");
    makeScene({});
    PluginPreferenceRow row(*model, Capability::clipboardHistory,
                            vl::test::declaredPreference(Capability::clipboardHistory, QStringLiteral("keepFor")));
    EXPECT_EQ(row.dropdown()->selection().toString(), QStringLiteral("week"));
}

TEST_F(PluginPreferenceRowTest, ChoosingThePartnersLanguageSwapsBothRows)
{
    const auto source = vl::test::declaredPreference(Capability::translation, QStringLiteral("sourceLanguage"));
    const auto target = vl::test::declaredPreference(Capability::translation, QStringLiteral("targetLanguage"));
    PluginPreferenceRow sourceRow(*model, Capability::translation, source);
    PluginPreferenceRow targetRow(*model, Capability::translation, target);
    EXPECT_EQ(sourceRow.dropdown()->selection().toString(), QStringLiteral("en"));
    EXPECT_EQ(targetRow.dropdown()->selection().toString(), QStringLiteral("de"));

    Q_EMIT sourceRow.dropdown()->activated(sourceRow.dropdown()->findData(QStringLiteral("de")));

    EXPECT_EQ(sourceRow.dropdown()->selection().toString(), QStringLiteral("de"));
    EXPECT_EQ(targetRow.dropdown()->selection().toString(), QStringLiteral("en"));
}

TEST_F(PluginPreferenceRowTest, RowsFollowChangesMadeElsewhere)
{
    const auto showing = vl::test::declaredPreference(Capability::keystrokes, QStringLiteral("showing"));
    PluginPreferenceRow row(*model, Capability::keystrokes, showing);
    EXPECT_TRUE(row.toggle()->isChecked());
    // The Keystrokes shortcut hides the keys.
    store->set(Value::boolean(false), showing, Capability::keystrokes);
    EXPECT_FALSE(row.toggle()->isChecked());
    // The settings sync writes behind the store's back and reloads.
    defaults->set(QStringLiteral("plugin.keystrokes.showing"), "YES");
    store->reload();
    EXPECT_TRUE(row.toggle()->isChecked());
    EXPECT_EQ(model->reapplyCount(), 0) << "only the row's own writes re-apply the context";
}

TEST_F(PluginPreferenceRowTest, ARowInADisabledRegionCannotBeSwitched)
{
    QWidget region;
    auto* row = new PluginPreferenceRow(*model, Capability::keystrokes,
                                        vl::test::declaredPreference(Capability::keystrokes, QStringLiteral("showsClicks")),
                                        &region);
    region.setEnabled(false);
    region.show();
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    EXPECT_FALSE(row->toggle()->isChecked());
    EXPECT_FALSE(defaults->contains(QStringLiteral("plugin.keystrokes.showsClicks")));
}

} // namespace
