#include "settings/sidebar/settings_account_row.h"
#include "settings/sidebar/settings_search_shortcut.h"
#include "settings/sidebar/settings_sidebar.h"
#include "settings/sidebar/settings_sidebar_column.h"
#include "settings/sidebar/settings_sidebar_row.h"

#include "settings/fixtures/settings_window_test_printers.h"

#include "core/capability_catalog.h"
#include "core/plugin_links.h"
#include "settings/fixtures/fake_settings_root_model.h"
#include "settings/widgets/settings_icon_tile.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"
#include "settings/fixtures/settings_views_fixture.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using vl::core::Capability;
using vl::core::MacPermission;
using vl::core::PermissionAuthorizationState;
using vl::core::SettingsSection;
using vl::settings::SettingsSidebar;
using vl::settings::SettingsSidebarColumn;
using vl::settings::SettingsSidebarRow;

namespace {

QStringList sidebarTokens(const std::vector<SettingsSection>& sections)
{
    QStringList result;
    for (const auto& section : sections)
        result << section.launchToken;
    return result;
}

// Every built-in page and plugin page, as the sidebar lists them with a blank search.
const QStringList allPluginEntries{"plugins",  "search",    "clipboardHistory",    "dictation", "emojiPicker",
                                   "keystrokes", "screenshotTools", "keyboardShortcutter", "snippets",
                                   "translation", "windowManagement"};

class SettingsSidebarTest : public vl::test::SettingsViewsTest {
protected:
    void SetUp() override
    {
        SettingsViewsTest::SetUp();
        rebuildRootModel();
    }

    void rebuildRootModel()
    {
        rootModel = std::make_unique<vl::test::FakeSettingsRootModel>(*model, *shell, permissions);
    }

    void grantEverything()
    {
        for (auto permission : allCasesOf(MacPermission{}))
            permissions.setState(permission, PermissionAuthorizationState::granted);
    }

    SettingsSidebarRow* row(const QWidget& root, const QString& token)
    {
        return root.findChild<SettingsSidebarRow*>(QStringLiteral("settings.sidebar.") + token);
    }

    std::unique_ptr<vl::test::FakeSettingsRootModel> rootModel;
};

// ---- groups and search --------------------------------------------------------------------------

struct GroupsRow {
    const char* name;
    QString query;
    QStringList builtIns; // the unheaded group; empty: no such group
    QStringList plugins;  // the "Plugins" group; empty: no such group
};

class SidebarGroupsTest : public SettingsSidebarTest, public ::testing::WithParamInterface<GroupsRow> {};

TEST_P(SidebarGroupsTest, SearchMatchesTitlesSidebarTitlesAndKeywords)
{
    const GroupsRow& row = GetParam();
    std::vector<SettingsSidebar::Group> expected;
    if (!row.builtIns.isEmpty()) {
        SettingsSidebar::Group group;
        for (const auto& token : row.builtIns)
            group.sections.push_back(SettingsSection(token));
        expected.push_back(group);
    }
    if (!row.plugins.isEmpty()) {
        SettingsSidebar::Group group{QStringLiteral("Plugins"), {}};
        for (const auto& token : row.plugins)
            group.sections.push_back(SettingsSection(token));
        expected.push_back(group);
    }
    const auto groups = SettingsSidebar::groups(row.query);
    ASSERT_EQ(groups.size(), expected.size());
    for (size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].title, expected[i].title);
        EXPECT_EQ(sidebarTokens(groups[i].sections), sidebarTokens(expected[i].sections));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queries, SidebarGroupsTest,
    ::testing::Values(
        GroupsRow{"blankKeepsEverything", QString(), {"setup", "permissions", "changelog"}, allPluginEntries},
        GroupsRow{"blanksAndLineBreaksCountAsBlank", QStringLiteral("  \n\t "), {"setup", "permissions", "changelog"},
                  allPluginEntries},
        GroupsRow{"accountFoundByKeyword", QStringLiteral("CRASH"), {"account"}, {}},
        // No page offers the Dock's switcher, so its words find nothing.
        GroupsRow{"noDockOnLinux", QStringLiteral("dock"), {}, {}},
        GroupsRow{"setupFoundByKeyword", QStringLiteral(" welcome "), {"setup"}, {}},
        GroupsRow{"allPluginsBySidebarTitle", QStringLiteral("all"), {}, {"plugins"}},
        GroupsRow{"pluginByTitle", QStringLiteral("emoji"), {}, {"emojiPicker"}},
        GroupsRow{"pluginByKeywordOnly", QStringLiteral("PASTE"), {}, {"clipboardHistory"}},
        GroupsRow{"updatesFoundInTheChangelog", QStringLiteral("update"), {"changelog"}, {}},
        GroupsRow{"bothGroups", QStringLiteral("s"), {"account", "setup", "permissions", "changelog"},
                  {"plugins", "search", "clipboardHistory", "keystrokes", "screenshotTools", "keyboardShortcutter",
                   "snippets", "translation"}},
        GroupsRow{"nothing", QStringLiteral("zzz"), {}, {}}),
    [](const ::testing::TestParamInfo<GroupsRow>& info) { return std::string(info.param.name); });

TEST_F(SettingsSidebarTest, KeywordsBelongToAccountSetupAndPlugins)
{
    EXPECT_EQ(SettingsSidebar::searchKeywords(SettingsSection::account()),
              (QStringList{"Sync", "Crash reports", "Files"}));
    EXPECT_EQ(SettingsSidebar::searchKeywords(SettingsSection::setup()),
              (QStringList{"Onboarding", "Getting Started", "Welcome", "First launch"}));
    EXPECT_EQ(SettingsSidebar::searchKeywords(SettingsSection(QStringLiteral("clipboardHistory"))),
              (QStringList{"clipboard", "paste"}));
    EXPECT_TRUE(SettingsSidebar::searchKeywords(SettingsSection(QStringLiteral("dictation"))).isEmpty());
    EXPECT_TRUE(SettingsSidebar::searchKeywords(SettingsSection::permissions()).isEmpty());
    EXPECT_TRUE(SettingsSidebar::searchKeywords(SettingsSection::changelog()).contains(QStringLiteral("Updates")));
    EXPECT_TRUE(SettingsSidebar::searchKeywords(SettingsSection::plugins()).isEmpty());
}

TEST_F(SettingsSidebarTest, GroupsCompareAndHashByTitleAndTokens)
{
    const SettingsSidebar::Group a{QStringLiteral("Plugins"), {SettingsSection(QStringLiteral("x"), QStringLiteral("X"), {})}};
    const SettingsSidebar::Group b{QStringLiteral("Plugins"), {SettingsSection(QStringLiteral("x"))}};
    const SettingsSidebar::Group untitled{std::nullopt, {SettingsSection(QStringLiteral("x"))}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, untitled);
    EXPECT_NE(qHash(a), qHash(untitled));
}

// ---- attention ----------------------------------------------------------------------------------

TEST_F(SettingsSidebarTest, AttentionCountsFollowPermissionsUpdatesAndModules)
{
    grantEverything();
    EXPECT_EQ(SettingsSidebar::attentionCount(SettingsSection::permissions(), *rootModel), 0);

    // Dictation is on: one of its permissions missing counts once; one waiting for a relaunch too.
    shell->setEnabled(Capability::dictation, true);
    permissions.setState(MacPermission::microphone, PermissionAuthorizationState::denied);
    EXPECT_EQ(SettingsSidebar::attentionCount(SettingsSection::permissions(), *rootModel), 1);
    permissions.setWaitsForRelaunch(MacPermission::accessibility, true);
    EXPECT_EQ(SettingsSidebar::attentionCount(SettingsSection::permissions(), *rootModel), 2);
    // Only the plugins that are on count.
    shell->setEnabled(Capability::dictation, false);
    EXPECT_EQ(SettingsSidebar::attentionCount(SettingsSection::permissions(), *rootModel), 1);

    EXPECT_EQ(SettingsSidebar::attentionCount(SettingsSection::updateAvailable(), *rootModel), 0);
    rootModel->setUpdateInView(true);
    EXPECT_EQ(SettingsSidebar::attentionCount(SettingsSection::updateAvailable(), *rootModel), 1);

    rootModel->setBadge(Capability::snippets, 3);
    EXPECT_EQ(SettingsSidebar::attentionCount(SettingsSection(QStringLiteral("snippets")), *rootModel), 3);
    EXPECT_EQ(SettingsSidebar::attentionCount(SettingsSection(QStringLiteral("dictation")), *rootModel), 0);
    EXPECT_EQ(SettingsSidebar::attentionCount(SettingsSection::setup(), *rootModel), 0);
    EXPECT_EQ(SettingsSidebar::attentionCount(SettingsSection::plugins(), *rootModel), 0);
}

TEST_F(SettingsSidebarTest, AttentionPhrases)
{
    EXPECT_EQ(SettingsSidebar::attentionDescription(1, SettingsSection::permissions()),
              QStringLiteral("1 permission items need attention"));
    EXPECT_EQ(SettingsSidebar::attentionDescription(3, SettingsSection::permissions()),
              QStringLiteral("3 permission items need attention"));
    EXPECT_EQ(SettingsSidebar::attentionDescription(1, SettingsSection::updateAvailable()), QStringLiteral("1 update"));
    EXPECT_EQ(SettingsSidebar::attentionDescription(2, SettingsSection::updateAvailable()), QStringLiteral("2 updates"));
    EXPECT_EQ(SettingsSidebar::attentionDescription(4, SettingsSection(QStringLiteral("snippets"))),
              QStringLiteral("Needs attention"));
}

TEST(SettingsSidebarNamesTest, InitialsOfTheFirstTwoWords)
{
    EXPECT_EQ(SettingsSidebar::initials(QStringLiteral("ada  lovelace byron")), QStringLiteral("AL"));
    EXPECT_EQ(SettingsSidebar::initials(QStringLiteral("root")), QStringLiteral("R"));
    EXPECT_EQ(SettingsSidebar::initials(QString()), QString());
}

TEST(SettingsSidebarNamesTest, TheUserNameIsTheAccountsFullNameOrElseItsLoginName)
{
    // The user database's own answer: the full name is the first comma field of GECOS.
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const QString full = QString::fromLocal8Bit(entry->pw_gecos ? entry->pw_gecos : "").section(u',', 0, 0).trimmed();
    const QString expected = full.isEmpty() ? QString::fromLocal8Bit(entry->pw_name) : full;
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(SettingsSidebar::userName(), expected);
    EXPECT_EQ(SettingsSidebar::initials(SettingsSidebar::userName()), SettingsSidebar::initials(expected));
}

// ---- rows ---------------------------------------------------------------------------------------

TEST_F(SettingsSidebarTest, AnOffPluginIsDimmedAndSaysSo)
{
    SettingsSidebarRow off(SettingsSection(QStringLiteral("translation")), 0, /*isOff=*/true);
    SettingsSidebarRow on(SettingsSection(QStringLiteral("snippets")), 0, false);
    const QPalette palette = off.palette();
    EXPECT_EQ(off.titleLabel()->textColor(), vl::settings::SettingsPalette::secondary(palette));
    EXPECT_EQ(on.titleLabel()->textColor(), vl::settings::SettingsPalette::primary(palette));
    EXPECT_EQ(off.accessibilityValue(), QStringLiteral("Off"));
    EXPECT_TRUE(on.accessibilityValue().isEmpty());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&off)->text(QAccessible::Value), QStringLiteral("Off"));

    // The dimmed tile is drawn at 45%: its centre is paler than the same tile fully drawn.
    off.resize(200, 28);
    on.resize(200, 28);
    const QImage offImage = off.iconTile()->grab().toImage();
    SettingsSidebarRow translationOn(SettingsSection(QStringLiteral("translation")), 0, false);
    translationOn.resize(200, 28);
    const QImage onImage = translationOn.iconTile()->grab().toImage();
    const QPoint corner(3, offImage.height() / 2);
    EXPECT_LT(QColor(offImage.pixel(corner)).saturationF(), QColor(onImage.pixel(corner)).saturationF());
    EXPECT_EQ(off.iconTile()->tileSize(), 20) << "medium rows";
}

TEST_F(SettingsSidebarTest, BadgesAndTheirAccessibilityLabels)
{
    SettingsSidebarRow quiet(SettingsSection::permissions(), 0, false);
    EXPECT_EQ(quiet.badge(), nullptr);
    EXPECT_EQ(quiet.accessibleName(), QStringLiteral("Permissions"));

    SettingsSidebarRow permissionsRow(SettingsSection::permissions(), 1, false);
    ASSERT_NE(permissionsRow.badge(), nullptr);
    EXPECT_EQ(permissionsRow.accessibleName(), QStringLiteral("Permissions, 1 permission items need attention"));

    SettingsSidebarRow plugins(SettingsSection::plugins(), 0, false);
    EXPECT_EQ(plugins.titleLabel()->text(), QStringLiteral("All Plugins"));
    SettingsSidebarRow plugin(SettingsSection(QStringLiteral("snippets")), 2, false);
    EXPECT_EQ(plugin.accessibleName(), QStringLiteral("Snippets, Needs attention"));
    EXPECT_EQ(plugin.iconTile()->tintColor(),
              vl::settings::SettingsPalette::tintColor(vl::core::PluginTint::yellow, plugin.palette()));
}

TEST_F(SettingsSidebarTest, IconAndAvatarSizesFollowTheRowSize)
{
    using vl::settings::SettingsAccountRow;
    using vl::settings::SidebarRowSize;
    EXPECT_EQ(SettingsSidebarRow::iconSize(SidebarRowSize::small), 18);
    EXPECT_EQ(SettingsSidebarRow::iconSize(SidebarRowSize::medium), 20);
    EXPECT_EQ(SettingsSidebarRow::iconSize(SidebarRowSize::large), 24);
    EXPECT_EQ(SettingsAccountRow::avatarSize(SidebarRowSize::small), 26);
    EXPECT_EQ(SettingsAccountRow::avatarSize(SidebarRowSize::medium), 30);
    EXPECT_EQ(SettingsAccountRow::avatarSize(SidebarRowSize::large), 34);
}

// ---- the column ---------------------------------------------------------------------------------

TEST_F(SettingsSidebarTest, TheAccountRowAndUpdateEntryShowOnlyWithABlankSearch)
{
    SettingsSidebarColumn column(*rootModel);
    EXPECT_NE(column.findChild<vl::settings::SettingsAccountRow*>(QStringLiteral("settings.sidebar.account")), nullptr);
    EXPECT_EQ(row(column, QStringLiteral("updateAvailable")), nullptr);

    rootModel->setUpdateInView(true);
    auto* update = row(column, QStringLiteral("updateAvailable"));
    ASSERT_NE(update, nullptr);
    EXPECT_NE(update->badge(), nullptr);
    EXPECT_EQ(update->accessibleName(), QStringLiteral("Update Available, 1 update"));

    column.setQuery(QStringLiteral("SYNC"));
    EXPECT_EQ(column.findChild<vl::settings::SettingsAccountRow*>(), nullptr);
    EXPECT_EQ(row(column, QStringLiteral("updateAvailable")), nullptr);
    auto* account = row(column, QStringLiteral("account"));
    ASSERT_NE(account, nullptr) << "the account page is an ordinary entry while searching";
    EXPECT_EQ(account->titleLabel()->text(), QStringLiteral("Account"));
}

TEST_F(SettingsSidebarTest, ASearchWithoutResultsNamesTheTrimmedText)
{
    SettingsSidebarColumn column(*rootModel);
    column.resize(230, 500);
    column.show();
    column.setQuery(QStringLiteral("  zzz "));
    auto* view = column.findChild<QLabel*>(QStringLiteral("settings.sidebar.noResults"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->accessibleName(), QStringLiteral("No Results for “zzz”"));
    EXPECT_EQ(column.findChild<SettingsSidebarRow*>(), nullptr);

    column.setQuery(QStringLiteral("zz\n"));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("No Results for “zz”"));
    column.setQuery(QString());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(SettingsSidebarTest, FoldingThePluginsSectionIsRememberedOutsideSearches)
{
    SettingsSidebarColumn column(*rootModel);
    auto* header = column.findChild<QAbstractButton*>(QStringLiteral("settings.sidebar.pluginsGroup"));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(column.isPluginsGroupExpanded());
    EXPECT_NE(row(column, QStringLiteral("snippets")), nullptr);

    header->click();
    EXPECT_TRUE(shell->foldsSettingsSidebarPlugins());
    EXPECT_TRUE(defaults->contains(QStringLiteral("foldsSettingsSidebarPlugins")));
    EXPECT_EQ(row(column, QStringLiteral("snippets")), nullptr);
    EXPECT_EQ(row(column, QStringLiteral("plugins")), nullptr);
    EXPECT_NE(row(column, QStringLiteral("setup")), nullptr);

    // Typing opens the section; its disclosure changes nothing meanwhile.
    column.setQuery(QStringLiteral("snip"));
    EXPECT_TRUE(column.isPluginsGroupExpanded());
    EXPECT_NE(row(column, QStringLiteral("snippets")), nullptr);
    column.findChild<QAbstractButton*>(QStringLiteral("settings.sidebar.pluginsGroup"))->click();
    EXPECT_TRUE(shell->foldsSettingsSidebarPlugins());
    EXPECT_NE(row(column, QStringLiteral("snippets")), nullptr);

    // Clearing the search folds it again.
    column.setQuery(QString());
    EXPECT_FALSE(column.isPluginsGroupExpanded());
    EXPECT_EQ(row(column, QStringLiteral("snippets")), nullptr);
    column.setPluginsGroupExpanded(true);
    EXPECT_FALSE(shell->foldsSettingsSidebarPlugins());
    EXPECT_NE(row(column, QStringLiteral("snippets")), nullptr);
}

TEST_F(SettingsSidebarTest, ClickingAnEntryAsksForItsSection)
{
    SettingsSidebarColumn column(*rootModel);
    column.resize(230, 700);
    column.show();
    QSignalSpy chosen(&column, &SettingsSidebarColumn::sectionChosen);
    for (const QString& token : {QStringLiteral("setup"), QStringLiteral("snippets"), QStringLiteral("account")}) {
        auto* entry = column.findChild<QAbstractButton*>(QStringLiteral("settings.sidebar.") + token);
        ASSERT_NE(entry, nullptr) << token.toStdString();
        QTest::mouseClick(entry, Qt::LeftButton);
    }
    ASSERT_EQ(chosen.count(), 3);
    EXPECT_EQ(chosen.at(1).at(0).value<SettingsSection>().launchToken, QStringLiteral("snippets"));
    EXPECT_EQ(chosen.at(2).at(0).value<SettingsSection>().launchToken, QStringLiteral("account"));

    column.setSelection(SettingsSection(QStringLiteral("snippets")));
    EXPECT_TRUE(row(column, QStringLiteral("snippets"))->isSelected());
    EXPECT_FALSE(row(column, QStringLiteral("setup"))->isSelected());
    EXPECT_EQ(row(column, QStringLiteral("snippets"))->titleLabel()->textColor(), QColor(Qt::white));
}

TEST_F(SettingsSidebarTest, EntriesFollowTheEnabledPluginsAndBadges)
{
    SettingsSidebarColumn column(*rootModel);
    EXPECT_FALSE(row(column, QStringLiteral("snippets"))->isOff());
    shell->setEnabled(Capability::snippets, false);
    EXPECT_TRUE(row(column, QStringLiteral("snippets"))->isOff());

    rootModel->setBadge(Capability::dictation, 2);
    EXPECT_EQ(row(column, QStringLiteral("dictation"))->attentionCount(), 2);

    grantEverything();
    EXPECT_EQ(row(column, QStringLiteral("permissions"))->attentionCount(), 0);
    permissions.setState(MacPermission::accessibility, PermissionAuthorizationState::denied);
    EXPECT_EQ(row(column, QStringLiteral("permissions"))->attentionCount(), 1);
}

TEST_F(SettingsSidebarTest, ContextMenusTurnPluginsOnAndOffAndOpenTheirPage)
{
    SettingsSidebarColumn column(*rootModel);
    EXPECT_EQ(column.contextMenu(SettingsSection::setup()), nullptr);
    EXPECT_EQ(column.contextMenu(SettingsSection::plugins()), nullptr);
    EXPECT_EQ(column.contextMenu(SettingsSection::permissions()), nullptr);

    std::unique_ptr<QMenu> menu(column.contextMenu(SettingsSection(QStringLiteral("snippets"))));
    ASSERT_NE(menu, nullptr);
    auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Turn Off Snippets"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Open on vellumet.app"));
    actions[0]->trigger();
    EXPECT_FALSE(model->isEnabled(Capability::snippets));
    EXPECT_TRUE(row(column, QStringLiteral("snippets"))->isOff());

    menu.reset(column.contextMenu(SettingsSection(QStringLiteral("snippets"))));
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Turn On Snippets"));
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    menu->actions()[2]->trigger();
    ASSERT_EQ(model->openedURLs().size(), 1u);
    EXPECT_EQ(model->openedURLs()[0], vl::core::PluginLinks::page(Capability::snippets));

    // An always-on plugin can only be opened on the web site.
    menu.reset(column.contextMenu(SettingsSection(QStringLiteral("search"))));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Open on vellumet.app"));
}

TEST_F(SettingsSidebarTest, APluginNeedingANewerSystemCannotBeTurnedOnFromItsMenu)
{
    makeScene({}, /*macOSMajorVersion=*/14);
    rebuildRootModel();
    SettingsSidebarColumn column(*rootModel);
    std::unique_ptr<QMenu> menu(column.contextMenu(SettingsSection(QStringLiteral("translation"))));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Turn On Translation"));
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
}

TEST_F(SettingsSidebarTest, TheSidebarAsksForItsWidths)
{
    SettingsSidebarColumn column(*rootModel);
    EXPECT_EQ(column.minimumWidth(), 220);
    EXPECT_EQ(column.maximumWidth(), 280);
    EXPECT_EQ(column.sizeHint().width(), 230);
}

TEST_F(SettingsSidebarTest, ControlFPutsTheCursorIntoTheSearchField)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    new vl::settings::SettingsSearchShortcut(&window, field);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    ASSERT_FALSE(field->hasFocus());
    QTest::keyClick(other, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(field->hasFocus());
}

} // namespace
