#include "capabilities/screengrabs/settings/screengrabs_settings_page.h"

#include "capabilities/screengrabs/screen_grabs_descriptor.h"
#include "capabilities/screengrabs/screengrabs_settings.h"
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "common/test_support.h"
#include "foundation/shell_preferences.h"
#include "framework/capability_services.h"
#include "platform/user_defaults.h"
#include "settings/fixtures/shortcut_editor_stand_in.h"
#include "settings/fixtures/simulated_permission_state.h"
#include "settings/fixtures/simulated_settings_app_model.h"
#include "settings/plugins/plugin_preference_store.h"
#include "settings/widgets/settings_button.h"
#include "settings/widgets/settings_group.h"
#include "settings/widgets/settings_note.h"
#include "support/manual_scheduler.h"
#include "settings/widgets/settings_switch.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

using Row = ScreenshotsSettingsRow;
using K = ScreenshotStatus::Kind;

class ScreengrabsSettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto descriptors = vl::test::fixtureDescriptors();
        for (auto& descriptor : descriptors) {
            if (descriptor.capability == core::Capability::screenshotTools)
                descriptor = screenGrabsDescriptor();
        }
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(descriptors);
    }

    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.path() + "/defaults.json"};
    ScreengrabsSettings settings{defaults};
    ScreenshotService service{ScreenshotService::Environment{}};
};

TEST_F(ScreengrabsSettingsPageTest, RowsPerWatcherStatus)
{
    const QString folder = dir.path() + "/Pictures/Screenshots";
    QDir().mkpath(folder);
    struct Case {
        ScreenshotStatus status;
        std::vector<Row> rows;
        QString line;
        QString name;
    };
    const std::vector<Case> cases = {
        {{K::watching, folder}, {Row::watching, Row::copiesScreenshotsToClipboard, Row::about}, "Watching Screenshots",
         "screengrabs-settings-watching"},
        {{K::folderAccessDenied, folder},
         {Row::folderAccessDenied, Row::folderAccessHelp, Row::copiesScreenshotsToClipboard, Row::about},
         "Vellumet can’t read Screenshots", "screengrabs-settings-access-denied"},
        {{K::folderUnavailable, folder},
         {Row::folderUnavailable, Row::folderUnavailableHelp, Row::copiesScreenshotsToClipboard, Row::about},
         "Screenshots is unavailable", "screengrabs-settings-unavailable"},
        {{K::stopped, {}}, {Row::off, Row::copiesScreenshotsToClipboard, Row::about}, "Off", "screengrabs-settings-off"},
        {{K::notWatching, {}}, {Row::copiesScreenshotsToClipboard, Row::about}, {}, "screengrabs-settings-not-watching"},
    };
    for (const Case& c : cases) {
        service.setStatus(c.status);
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* group = new ScreenshotsSettingsGroup({&settings, &service, {}});
        layout->addWidget(group);
        for (QWidget* row : screengrabsEditorSwitches(settings, core::CapabilityShortcut::screenshotAreaAndEdit))
            layout->insertWidget(0, row);
        page.resize(620, page.sizeHint().height());
        page.show();
        EXPECT_EQ(group->shownRows(), c.rows) << c.name.toStdString();
        if (!c.line.isEmpty()) {
            const QStringList texts = test::userTexts(page);
            EXPECT_TRUE(texts.contains(c.line)) << c.name.toStdString() << " " << texts.join(" | ").toStdString();
        }
        for (const QString& text : test::userTexts(page))
            EXPECT_TRUE(test::macWordsIn(text).isEmpty()) << text.toStdString();
        page.grab().save(test::screenshotPath(c.name));
    }
    // The status row follows the watcher.
    ScreenshotsSettingsGroup live({&settings, &service, {}});
    service.setStatus({K::watching, folder});
    EXPECT_EQ(live.shownRows().front(), Row::watching);
    service.setStatus({K::stopped, {}});
    EXPECT_EQ(live.shownRows().front(), Row::off);
}

// The settings window's model as the page meets it: preferences over `defaults`, ScreenGrabs on.
struct ScreengrabsSettingsFace {
    explicit ScreengrabsSettingsFace(platform::UserDefaults& defaults)
        : store(defaults)
        , shell(defaults, std::set<core::Capability>{core::Capability::screenshotTools}, core::PluginCompatibility{15})
    {
        face.model = new settings::SimulatedSettingsAppModel(store, shell, permissions, scheduler);
        face.shortcutEditors = test::shortcutEditorStandIns();
    }

    settings::PluginPreferenceStore store;
    foundation::ShellPreferences shell;
    settings::SimulatedPermissionState permissions;
    support::ManualScheduler scheduler;
    app::CapabilitySettingsFace face;
};

// The page's "Recordings" group ends with the note that tells where kept recordings go.
TEST_F(ScreengrabsSettingsPageTest, TheRecordingsGroupTellsWhereKeptRecordingsGo)
{
    ScreengrabsSettingsFace model(defaults);
    std::unique_ptr<QWidget> page(makeScreengrabsSettingsPage(model.face, settings, service, true, nullptr));
    ASSERT_TRUE(page);
    const auto notes = page->findChildren<settings::SettingsNote*>(QStringLiteral("plugin.screenshotTools.recordingsAbout"));
    ASSERT_EQ(notes.size(), 1);
    auto* group = qobject_cast<settings::SettingsGroup*>(notes.front()->parentWidget());
    for (QWidget* up = notes.front()->parentWidget(); up && !group; up = up->parentWidget())
        group = qobject_cast<settings::SettingsGroup*>(up);
    ASSERT_TRUE(group);
    EXPECT_TRUE(test::userTexts(*group).contains(QStringLiteral("Recordings")))
        << test::userTexts(*group).join(" | ").toStdString();
    EXPECT_TRUE(test::userTexts(*page).contains(
        QStringLiteral("Every recording you keep is saved in the Vellumet folder's screengrabs folder for the ScreenGrabs "
                       "tab, and a copy of its folder goes where the desktop saves screenshots; deleting or moving the "
                       "copy leaves the recording in ScreenGrabs.")));
    for (const QString& text : test::userTexts(*page))
        EXPECT_TRUE(test::macWordsIn(text).isEmpty()) << text.toStdString();
    EXPECT_TRUE(screengrabsGroupRows(QStringLiteral("Sharing")).empty());
    page->resize(620, page->sizeHint().height());
    page->show();
    group->grab().save(test::screenshotPath(QStringLiteral("screengrabs-settings-recordings-note")));
}

// The desktop's screenshot keys that ScreenGrabs' synced shortcuts also use show in the "Linux
// Shortcuts" group below the preferences, in Linux key names, while ScreenGrabs is on; "Use Them for
// ScreenGrabs" hands the request on. Otherwise the page shows no trace of the group.
TEST_F(ScreengrabsSettingsPageTest, TheLinuxShortcutsGroupShowsTheDesktopsKeysLeftToItWhileScreenGrabsIsOn)
{
    const struct {
        QSet<QString> left;
        QString keys;
    } notes[] = {
        {{"30"}, "Super+Shift+4"},
        {{"184", "28"}, "Super+Shift+3 and Super+Shift+5"},
        {{"30", "184", "28"}, "Super+Shift+3, Super+Shift+4, and Super+Shift+5"},
    };
    for (const auto& note : notes)
        EXPECT_EQ(SystemShortcutsLeftToMacOS::noteText(note.left),
                  "Linux still uses " + note.keys + " on this computer, the same keys as ScreenGrabs' synced shortcuts.");

    ScreengrabsSettingsFace model(defaults);
    int requests = 0;
    auto* sharing = new QLabel("Sharing");
    std::unique_ptr<QWidget> page(makeScreengrabsSettingsPage(model.face, settings, service, true, sharing, [&] { ++requests; }));
    ASSERT_TRUE(page);
    page->resize(620, 1200);
    page->show();
    auto* group = page->findChild<SystemShortcutsLeftToMacOS*>();
    ASSERT_TRUE(group);
    const auto shows = [&] {
        const QStringList texts = test::userTexts(*page);
        EXPECT_EQ(group->isVisibleTo(page.get()), group->isShown());
        EXPECT_EQ(texts.contains(SystemShortcutsLeftToMacOS::title), group->isShown()) << texts.join(" | ").toStdString();
        return group->isShown();
    };
    EXPECT_FALSE(shows()) << "nothing is left to the desktop";

    settings.setSystemShortcutsLeftToMacOS({"30", "28"});
    ASSERT_TRUE(shows());
    const QStringList texts = test::userTexts(*page);
    EXPECT_TRUE(texts.contains("Linux still uses Super+Shift+3 and Super+Shift+4 on this computer, the same keys as "
                               "ScreenGrabs' synced shortcuts."))
        << texts.join(" | ").toStdString();
    for (const QString& text : test::userTexts(*group))
        EXPECT_TRUE(test::macWordsIn(text).isEmpty()) << text.toStdString();
    // Above the Sharing groups.
    EXPECT_LT(group->mapTo(page.get(), QPoint()).y(), sharing->mapTo(page.get(), QPoint()).y());
    group->grab().save(test::screenshotPath(QStringLiteral("screengrabs-settings-linux-shortcuts")));

    auto* button = group->findChild<settings::SettingsButton*>(SystemShortcutsLeftToMacOS::buttonIdentifier);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Use Them for ScreenGrabs");
    button->click();
    EXPECT_EQ(requests, 1);

    model.shell.setEnabled(core::Capability::screenshotTools, false);
    EXPECT_FALSE(shows()) << "ScreenGrabs off";
    model.shell.setEnabled(core::Capability::screenshotTools, true);
    EXPECT_TRUE(shows());
    settings.setSystemShortcutsLeftToMacOS({});
    EXPECT_FALSE(shows()) << "taken over";
}

TEST_F(ScreengrabsSettingsPageTest, TheCopySwitchOutlivesTheChangesItMakes)
{
    // A change of the setting or of the watcher's status follows in the group; the switch that
    // made the change stays the same widget (Qt goes on using it after its signal).
    ScreenshotsSettingsGroup group({&settings, &service, [](const QString& path) { return QDir(path).dirName(); }});
    settings::SettingsSwitch* found = nullptr;
    for (auto* toggle : group.findChildren<settings::SettingsSwitch*>())
        if (toggle->accessibleName() == "Copy new screenshots to the clipboard")
            found = toggle;
    ASSERT_TRUE(found);
    const QPointer<settings::SettingsSwitch> copies(found);
    const bool before = copies->isChecked();
    for (int time = 1; time <= 2; ++time) {
        copies->click();
        ASSERT_TRUE(copies) << "the switch was deleted at click " << time;
        EXPECT_EQ(settings.copiesScreenshotsToClipboard(), time == 1 ? !before : before);
        EXPECT_EQ(copies->isChecked(), settings.copiesScreenshotsToClipboard());
    }
    service.setStatus({K::folderUnavailable, dir.path() + "/Pictures"});
    EXPECT_EQ(group.shownRows(),
              (std::vector<Row>{Row::folderUnavailable, Row::folderUnavailableHelp, Row::copiesScreenshotsToClipboard, Row::about}));
    ASSERT_TRUE(copies);
    settings.setCopiesScreenshotsToClipboard(!copies->isChecked());
    EXPECT_EQ(copies->isChecked(), settings.copiesScreenshotsToClipboard());
}

TEST_F(ScreengrabsSettingsPageTest, SwitchesStoreUnderTheirKeysNotTheirIdentifiers)
{
    EXPECT_TRUE(screengrabsEditorSwitches(settings, core::CapabilityShortcut::screencast).empty());
    EXPECT_TRUE(screengrabsEditorSwitches(settings, core::CapabilityShortcut::screencastDraw).empty());
    const std::vector<std::pair<core::CapabilityShortcut, QString>> cases = {
        {core::CapabilityShortcut::screenshotScreen, "screenshotScreen"},
        {core::CapabilityShortcut::screenshotScreenAndEdit, "screenshotScreenAndEdit"},
        {core::CapabilityShortcut::screenshotAreaAndEdit, "screenshotArea"},
    };
    for (const auto& [shortcut, id] : cases) {
        const auto rows = screengrabsEditorSwitches(settings, shortcut);
        ASSERT_EQ(rows.size(), 1u);
        std::unique_ptr<QWidget> row(rows[0]);
        auto* toggle = row->findChild<settings::SettingsSwitch*>();
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->objectName(), "plugin.screenshotTools.opensEditor." + id);
        EXPECT_TRUE(toggle->accessibleName().startsWith("Open the editor after "));
        const bool before = toggle->isChecked();
        toggle->click();
        EXPECT_EQ(toggle->isChecked(), !before);
        const QString storage = "screengrabs.opensEditor." + id;
        EXPECT_TRUE(defaults.contains(storage)) << storage.toStdString();
        EXPECT_EQ(defaults.boolValue(storage), !before);
        EXPECT_FALSE(defaults.contains("plugin.screenshotTools.opensEditor." + id));
        EXPECT_EQ(settings.hotkeysOpeningEditor().contains(*screenshotHotkey(shortcut)), !before);
        EXPECT_EQ(ScreengrabsSettings::opensEditorKey(*screenshotHotkey(shortcut)), storage);
    }
}

} // namespace
} // namespace vl::screengrabs

namespace vl::screengrabs {
namespace {

// The key that names ScreenGrabs' tab in notices and notes: its place among the tabs Quick Search
// shows, among the first nine; none otherwise.
TEST_F(ScreengrabsSettingsPageTest, TheTabKeyIsTheTabsPlaceAmongTheShownTabs)
{
    using core::QuickSearchTab;
    const QuickSearchTab screenshots{QStringLiteral("screenshots")};
    const QuickSearchTab clipboard{QStringLiteral("clipboard")};
    std::vector<QuickSearchTab> nineBefore;
    for (int i = 1; i <= 9; ++i)
        nineBefore.push_back(QuickSearchTab{QStringLiteral("tab%1").arg(i)});
    nineBefore.push_back(screenshots);
    const struct {
        const char* what;
        std::vector<QuickSearchTab> shown;
        QString key;
    } cases[] = {
        {"second", {QuickSearchTab::search(), screenshots}, QStringLiteral("Ctrl+2")},
        {"third", {QuickSearchTab::search(), clipboard, screenshots}, QStringLiteral("Ctrl+3")},
        {"hidden", {QuickSearchTab::search(), clipboard}, QString()},
        {"tenth", nineBefore, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screengrabsTabKey(c.shown), c.key) << c.what;
}

} // namespace
} // namespace vl::screengrabs
