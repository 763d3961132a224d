#include "core/capability_fixture.h"
#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"
#include "quicksearch/settings/quick_search_settings_view.h"

#include <QLabel>
#include <QAbstractButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vl::quicksearch;
using vl::core::Capability;
using vl::core::QuickSearchTab;

TEST(QuickSearchSettingsViewTest, OpensReordersAndShowsTabs)
{
    vl::test::registerFixtureCatalog();
    QTemporaryDir dir;
    vl::platform::UserDefaults defaults(dir.filePath("defaults.json"));
    vl::foundation::ShellPreferences shell(defaults, {Capability::quickSearch, Capability::clipboardHistory},
                                           vl::core::PluginCompatibility{15});
    int opened = 0;
    std::optional<QString> conflict;
    QuickSearchSettingsView::Actions actions;
    actions.openQuickSearch = [&] { ++opened; };
    actions.conflictMessage = [&] { return conflict; };
    QuickSearchSettingsView view(shell, actions);
    view.show();

    view.findChild<QAbstractButton*>("settings.quickSearch.open")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(view.findChild<QWidget*>("settings.quickSearch.attention"), nullptr);

    auto* reset = view.findChild<QAbstractButton*>("settings.quickSearch.resetOrder");
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->isEnabled());

    // Moving the clipboard tab down changes the saved order and enables Reset Order.
    const auto before = shell.tabOrder();
    view.findChild<QAbstractButton*>("settings.quickSearch.moveDown.clipboard")->click();
    EXPECT_NE(shell.tabOrder(), before);
    QTest::qWait(0);
    reset = view.findChild<QAbstractButton*>("settings.quickSearch.resetOrder");
    EXPECT_TRUE(reset->isEnabled());
    reset->click();
    EXPECT_EQ(shell.tabOrder(), QuickSearchTab::allTabs());

    // Hiding the clipboard tab leaves the Search tab alone and unhidable.
    QTest::qWait(0);
    view.findChild<QAbstractButton*>("settings.quickSearch.show.clipboard")->click();
    EXPECT_TRUE(shell.hiddenTabs().contains(QuickSearchTab{"clipboard"}));
    QTest::qWait(0);
    EXPECT_FALSE(view.findChild<QAbstractButton*>("settings.quickSearch.show.search")->isEnabled());
    EXPECT_EQ(view.findChild<QLabel*>("settings.quickSearch.key.search")->text(), "Ctrl+1");
    EXPECT_EQ(view.findChild<QLabel*>("settings.quickSearch.key.clipboard")->text(), "—");

    conflict = QStringLiteral("Another program holds Super+Space.");
    view.reload();
    EXPECT_NE(view.findChild<QWidget*>("settings.quickSearch.attention"), nullptr);
}
