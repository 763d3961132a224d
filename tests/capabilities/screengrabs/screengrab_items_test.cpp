#include "capabilities/screengrabs/history/screengrab.h"
#include "capabilities/screengrabs/screengrabs_settings.h"
#include "capabilities/screengrabs/screen_grabs_descriptor.h"
#include "common/test_support.h"

#include "platform/user_defaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vl::screengrabs {
namespace {

IndexedScreenshot itemsTestShot(const QString& name, const QDateTime& at, const QString& type = "public.png")
{
    return {{QUuid::createUuid(), name + ".png", at, type, {}, {}}, "/shots/" + name + ".png"};
}

IndexedRecording itemsTestRecording(const QDateTime& at, int videos = 1, double duration = 65)
{
    IndexedRecording r;
    r.id = QUuid::createUuid();
    r.folder = "/takes/1";
    r.startedAt = at;
    r.duration = duration;
    for (int i = 1; i <= videos; ++i)
        r.videos.push_back({QStringLiteral("display-%1.mov").arg(i), i == 2 ? std::optional<QString>("mix.m4a") : std::nullopt});
    return r;
}

const QDateTime itemsTestT0(QDate(2026, 3, 7), QTime(14, 5, 9), Qt::UTC);

TEST(ScreengrabTest, MergePutsTheScreenshotFirstOnEqualTimes)
{
    const auto shot = itemsTestShot("a", itemsTestT0);
    const auto same = itemsTestRecording(itemsTestT0);
    const auto later = itemsTestRecording(itemsTestT0.addSecs(1));
    const auto merged = Screengrab::merge({shot}, {later, same});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].id(), later.id);
    EXPECT_EQ(merged[1].id(), shot.entry.id);
    EXPECT_EQ(merged[2].id(), same.id);
    EXPECT_EQ(Screengrab::merge({}, {same}).size(), 1u);
    EXPECT_TRUE(Screengrab::merge({}, {}).empty());
}

TEST(ScreengrabTest, DurationTexts)
{
    const std::vector<std::pair<double, QString>> cases = {
        {0, "0:00"}, {-3, "0:00"}, {std::nan(""), "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"},
        {59, "0:59"}, {3599.9, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(Screengrab::durationText(seconds), text) << seconds;
}

TEST(ScreengrabTest, TitlesAndSummaries)
{
    EXPECT_EQ(Screengrab(itemsTestShot("Shot 1", itemsTestT0)).title(), "Shot 1");
    EXPECT_EQ(Screengrab(itemsTestShot("Shot 1", itemsTestT0)).summary(), "Screenshot");
    EXPECT_EQ(Screengrab(itemsTestRecording(itemsTestT0, 1, 65)).summary(), "Recording, 1 minute, 5 seconds");
    EXPECT_EQ(Screengrab(itemsTestRecording(itemsTestT0, 3, 3600)).summary(), "Recording, 1 hour, 3 displays");
    auto missing = itemsTestRecording(itemsTestT0, 1, 10);
    missing.isMissing = true;
    EXPECT_EQ(Screengrab(missing).summary(), "Recording, moved or deleted");
    EXPECT_EQ(Screengrab(missing).existingFilePaths(), QStringList{"/takes/1/display-1.mov"});
    EXPECT_TRUE(Screengrab(missing).thumbnailKey().endsWith("--true"));
    const auto two = itemsTestRecording(itemsTestT0, 2);
    EXPECT_EQ(two.playbackFiles(), (QStringList{"/takes/1/display-1.mov", "/takes/1/mix.m4a"}));
    EXPECT_EQ(two.videoAndMixdownFiles(), (QStringList{"/takes/1/display-1.mov", "/takes/1/display-2.mov", "/takes/1/mix.m4a"}));
    EXPECT_TRUE(Screengrab(two).title().startsWith("Screen Recording 2026-03-07 at "));
    EXPECT_TRUE(Screengrab(itemsTestShot("gone", itemsTestT0)).existingFilePaths().isEmpty());
}

TEST(ScreengrabTest, SearchAndEmptyTexts)
{
    const std::vector<IndexedScreenshot> shots = {itemsTestShot("Alpha", itemsTestT0),
                                                  itemsTestShot("Beta", itemsTestT0, "public.jpeg")};
    EXPECT_EQ(matchingScreenshots(shots, "   ").size(), 2u);
    EXPECT_EQ(matchingScreenshots(shots, " alpha ").size(), 1u);
    // The stored type name is shown nowhere, so nothing matches through it.
    for (const char* hidden : {"jpeg", "png", "public", "public.png"})
        EXPECT_TRUE(matchingScreenshots(shots, hidden).empty()) << hidden;
    EXPECT_TRUE(matchingScreenshots(shots, "gamma").empty());
    EXPECT_EQ(emptyMessage("  ", true, QString("Super+Shift+4"), QString("Super+Shift+5")),
              "Take a screenshot with Super+Shift+4 or record with Super+Shift+5, and it appears here");
    EXPECT_EQ(emptyMessage("", false, std::nullopt, std::nullopt), "Take a screenshot and it appears here");
    EXPECT_EQ(emptyMessage("", true, std::nullopt, std::nullopt),
              "Take a screenshot or record the screen, and it appears here");
    EXPECT_EQ(emptyMessage("x", true, std::nullopt, std::nullopt), "No matching screenshots or recordings");
}

TEST(ScreengrabTest, TurningOffNamesNoKeysLinuxNeverHad)
{
    // The program takes no desktop screenshot keys over, so turning it off gives none back.
    const auto page = screenGrabsDescriptor().settingsPage;
    ASSERT_TRUE(page && page->disableExplanation && page->disableExplanationWithoutRecording);
    for (const QString& text : {*page->disableExplanation, *page->disableExplanationWithoutRecording}) {
        EXPECT_FALSE(text.contains("Super+Shift")) << text.toStdString();
        EXPECT_FALSE(text.contains("back to Linux")) << text.toStdString();
        EXPECT_TRUE(test::macWordsIn(text).isEmpty()) << text.toStdString();
    }
}

TEST(ScreengrabTest, ActionsByRawValue)
{
    EXPECT_EQ(allScreengrabActions().size(), 16u);
    for (const ScreengrabAction action : allScreengrabActions())
        EXPECT_EQ(screengrabActionFromString(toString(action)), action);
    EXPECT_EQ(screengrabActionFromString(u"delete"), ScreengrabAction::remove);
    EXPECT_EQ(screengrabActionFromString(u"share"), std::nullopt);
}

class ScreengrabsSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.path() + "/defaults.json"};
};

TEST_F(ScreengrabsSettingsTest, DefaultsWithNoKeys)
{
    ScreengrabsSettings settings(defaults);
    EXPECT_TRUE(settings.copiesScreenshotsToClipboard());
    EXPECT_EQ(settings.hotkeysOpeningEditor(), (QSet<ScreenshotHotkey>{ScreenshotHotkey::screenAndEdit, ScreenshotHotkey::areaAndEdit}));
    EXPECT_TRUE(settings.opensWithVellumet());
    EXPECT_TRUE(settings.takenOverSystemShortcuts().isEmpty());
    EXPECT_TRUE(settings.systemShortcutsLeftToMacOS().isEmpty());
}

TEST_F(ScreengrabsSettingsTest, ReloadReadsTheClipboardSwitchWithoutWritingIt)
{
    ScreengrabsSettings settings(defaults);
    defaults.set("copiesScreenshotsToClipboard", false);
    QStringList assigned;
    QObject::connect(&defaults, &platform::UserDefaults::keyAssigned, [&](const QString& key) { assigned << key; });
    QSignalSpy changed(&settings, &ScreengrabsSettings::changed);
    settings.reload();
    EXPECT_FALSE(settings.copiesScreenshotsToClipboard());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(assigned.isEmpty());
}

TEST_F(ScreengrabsSettingsTest, EditorSwitchesAndSetsAreStored)
{
    {
        ScreengrabsSettings settings(defaults);
        settings.setOpensEditor(false, ScreenshotHotkey::areaAndEdit);
        EXPECT_EQ(defaults.strictBool("screengrabs.opensEditor.screenshotArea"), false);
        QSignalSpy changed(&settings, &ScreengrabsSettings::changed);
        settings.setTakenOverSystemShortcuts({"b", "a"});
        settings.setTakenOverSystemShortcuts({"a", "b"});
        EXPECT_EQ(changed.count(), 1) << "the same set notifies nobody";
        EXPECT_EQ(defaults.stringArray("takenOverSystemShortcuts"), (QStringList{"a", "b"}));
    }
    ScreengrabsSettings again(defaults);
    EXPECT_FALSE(again.hotkeysOpeningEditor().contains(ScreenshotHotkey::areaAndEdit));
    EXPECT_EQ(opensEditorSettingKey(ScreenshotHotkey::areaAndEdit), "plugin.screenshotTools.opensEditor.screenshotArea");
    EXPECT_EQ(screenshotHotkey(core::CapabilityShortcut::quickSearch), std::nullopt);
}

} // namespace
} // namespace vl::screengrabs

#include "core/capability_fixture.h"
#include "settings/plugins/plugin_preference_store.h"

namespace vl::screengrabs {
namespace {

TEST_F(ScreengrabsSettingsTest, ThePluginPreferenceStoreMakesOneAndReloadsIt)
{
    test::registerFixtureCatalog();
    settings::PluginPreferenceStore store(defaults);
    ScreengrabsSettings& first = store.settings<ScreengrabsSettings>();
    EXPECT_EQ(&first, &store.settings<ScreengrabsSettings>());
    defaults.set("copiesScreenshotsToClipboard", false);
    store.reload();
    EXPECT_FALSE(first.copiesScreenshotsToClipboard());
}

} // namespace
} // namespace vl::screengrabs
