#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcuts_test_support.h"

#include "core/capability_fixture.h"
#include "foundation/preference_migrations.h"
#include "support/log.h"

#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vl::shortcuts {
namespace {

using core::CapabilityShortcut;
using core::PluginCompatibility;

const QString kCapability = QStringLiteral("capabilityShortcuts");
const QString kWindow = QStringLiteral("windowShortcuts");

class ShortcutBindingsTest : public ::testing::Test {
protected:
    void SetUp() override { test::registerFixtureCatalog(); }

    std::unique_ptr<ShortcutBindings> load(int macOSMajorVersion = 15)
    {
        return std::make_unique<ShortcutBindings>(*defaults, PluginCompatibility{macOSMajorVersion}, reporter);
    }
    // Every capability shortcut counts as known, so the launch step adds no default.
    void markAllShortcutsKnown() { foundation::PreferencesMigrations::recordKnownCapabilityShortcuts(*defaults); }

    test::TemporaryDefaults defaults;
    test::RecordingReporter reporter;
};

TEST_F(ShortcutBindingsTest, WithoutStoredMapsTheDefaultsApplyAndNothingIsWritten)
{
    auto bindings = load();
    EXPECT_EQ(bindings->capabilityShortcuts(), ShortcutBindings::defaultCapabilityShortcuts());
    EXPECT_EQ(bindings->capabilityShortcuts().size(), 8u);
    EXPECT_EQ(bindings->capabilityShortcuts().at(QStringLiteral("cancelDictation")),
              test::binding(53, 0, "Escape"));
    EXPECT_EQ(bindings->windowShortcuts(), ShortcutBindings::defaultWindowShortcuts());
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_FALSE(defaults->contains(kCapability));
    EXPECT_FALSE(defaults->contains(kWindow));
}

// Unreadable stored data: reported once with its category, the defaults used, the data untouched.
TEST_F(ShortcutBindingsTest, DecodeCategoriesLeaveTheStoredDataAlone)
{
    struct Row {
        const char* name;
        std::optional<const char*> json; // none: a text value instead of data
        ShortcutDecodeCategory category;
    };
    const Row rows[] = {
        {"not data", std::nullopt, ShortcutDecodeCategory::notData},
        {"malformed", R"({"left": {"keyCode": 1,)", ShortcutDecodeCategory::dataCorrupted},
        {"root of the wrong type", R"([])", ShortcutDecodeCategory::typeMismatch},
        {"member of the wrong type", R"({"left": {"keyCode": "1", "modifiers": 256, "displayName": "x"}})",
         ShortcutDecodeCategory::typeMismatch},
        {"missing member", R"({"left": {"keyCode": 1, "modifiers": 256}})", ShortcutDecodeCategory::keyNotFound},
        {"null member", R"({"left": {"keyCode": 1, "modifiers": 256, "displayName": null}})",
         ShortcutDecodeCategory::valueNotFound},
        {"out of range", R"({"left": {"keyCode": 4294967296, "modifiers": 256, "displayName": "x"}})",
         ShortcutDecodeCategory::dataCorrupted},
        {"negative", R"({"left": {"keyCode": -1, "modifiers": 256, "displayName": "x"}})",
         ShortcutDecodeCategory::dataCorrupted},
        {"fraction", R"({"left": {"keyCode": 1.5, "modifiers": 256, "displayName": "x"}})",
         ShortcutDecodeCategory::dataCorrupted},
    };
    const std::pair<QString, ShortcutDecodeStage> stages[] = {{kCapability, ShortcutDecodeStage::capabilityShortcuts},
                                                              {kWindow, ShortcutDecodeStage::windowShortcuts}};
    for (const auto& [key, stage] : stages) {
        for (const Row& row : rows) {
            SCOPED_TRACE(key.toStdString() + ": " + row.name);
            test::TemporaryDefaults store;
            test::RecordingReporter rowReporter;
            if (row.json)
                store.storeJson(key, *row.json);
            else
                store->set(key, QStringLiteral("{}"));
            const auto before = store->object(key);
            store.resetWrites();

            ShortcutBindings bindings(*store, PluginCompatibility{15}, rowReporter);

            ASSERT_EQ(rowReporter.reports.size(), 1u);
            EXPECT_EQ(rowReporter.reports[0].first, stage);
            EXPECT_EQ(rowReporter.reports[0].second, row.category);
            if (stage == ShortcutDecodeStage::capabilityShortcuts)
                EXPECT_EQ(bindings.capabilityShortcuts(), ShortcutBindings::defaultCapabilityShortcuts());
            else
                EXPECT_EQ(bindings.windowShortcuts(), ShortcutBindings::defaultWindowShortcuts());
            EXPECT_EQ(store.writes(key), 0);
            EXPECT_EQ(store->object(key), before);
        }
    }
}

TEST_F(ShortcutBindingsTest, AnEmptyStoredWindowMapMeansNoWindowShortcuts)
{
    defaults.storeJson(kWindow, "{}");
    EXPECT_TRUE(load()->windowShortcuts().empty());
    EXPECT_TRUE(reporter.reports.empty());
}

TEST_F(ShortcutBindingsTest, AnUnknownMemberSurvivesChangesAndSaves)
{
    markAllShortcutsKnown();
    defaults.storeJson(kCapability, R"({"quickSearch": {"keyCode": 49, "modifiers": 256, "displayName": "⌘ Space"},
                                        "futureShortcut": {"keyCode": 3, "modifiers": 4352, "displayName": "⌃⌘F"}})");
    defaults.storeJson(kWindow, R"({"futureAction": {"keyCode": 7, "modifiers": 6144, "displayName": "⌃⌥X"}})");
    auto bindings = load();
    EXPECT_EQ(bindings->capabilityShortcuts().at(QStringLiteral("futureShortcut")), test::binding(3, 0x1100, "⌃⌘F"));

    bindings->assign(test::binding(1, 0x1800, "⌃⌥S"), ShortcutOwner::capability(CapabilityShortcut::snippets));
    bindings->setBinding(test::binding(2, 0x1800, "⌃⌥D"), ShortcutOwner::window(WindowAction::left));

    const QJsonObject capability = defaults.storedObject(kCapability);
    EXPECT_EQ(capability.value(QStringLiteral("futureShortcut")).toObject().value(QStringLiteral("displayName")),
              QStringLiteral("⌃⌘F"));
    EXPECT_TRUE(capability.contains(QStringLiteral("snippets")));
    EXPECT_TRUE(defaults.storedObject(kWindow).contains(QStringLiteral("futureAction")));

    // The next launch reads the same.
    auto reloaded = load();
    EXPECT_EQ(reloaded->capabilityShortcuts(), bindings->capabilityShortcuts());
    EXPECT_EQ(reloaded->windowShortcuts(), bindings->windowShortcuts());
}

TEST_F(ShortcutBindingsTest, ClearingAnOwnerRemovesItsMember)
{
    auto bindings = load();
    const auto left = ShortcutOwner::window(WindowAction::left);
    bindings->setBinding(std::nullopt, left);
    EXPECT_FALSE(bindings->binding(left));
    const QJsonObject stored = defaults.storedObject(kWindow);
    EXPECT_FALSE(stored.contains(QStringLiteral("left")));
    EXPECT_EQ(stored.size(), 28);
    EXPECT_FALSE(stored.contains(QStringLiteral("null")));
}

TEST_F(ShortcutBindingsTest, AssigningTheSameMapWritesButDoesNotNotify)
{
    auto bindings = load();
    QSignalSpy changed(bindings.get(), &ShortcutBindings::capabilityShortcutsChanged);
    bindings->setCapabilityShortcuts(bindings->capabilityShortcuts());
    EXPECT_EQ(defaults.writes(kCapability), 1);
    EXPECT_EQ(changed.count(), 0);

    ShortcutBindingMap renamed = bindings->capabilityShortcuts();
    renamed[QStringLiteral("quickSearch")].displayName = QStringLiteral("⌘Space");
    bindings->setCapabilityShortcuts(renamed);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ShortcutBindingsTest, RecordingShortcutsAreUnavailableBeforeFifteen)
{
    auto older = load(14);
    EXPECT_TRUE(older->capabilityShortcuts().contains(QStringLiteral("screencast")));
    EXPECT_FALSE(older->availableCapabilityShortcuts().contains(QStringLiteral("screencast")));
    EXPECT_TRUE(older->availableCapabilityShortcuts().contains(QStringLiteral("screenshotScreen")));
    EXPECT_TRUE(load(15)->availableCapabilityShortcuts().contains(QStringLiteral("screencast")));
}

TEST_F(ShortcutBindingsTest, StoredBindingsWithoutAModifierAreRefused)
{
    markAllShortcutsKnown();
    defaults.storeJson(kCapability, R"({
        "snippets": {"keyCode": 0, "modifiers": 0, "displayName": "A"},
        "emojiPicker": {"keyCode": 0, "modifiers": 512, "displayName": "⇧A"},
        "cancelDictation": {"keyCode": 53, "modifiers": 0, "displayName": "Escape"},
        "timer": {"keyCode": 96, "modifiers": 0, "displayName": "F5"},
        "translation": {"keyCode": 17, "modifiers": 2048, "displayName": "⌥T"}})");
    defaults.storeJson(kWindow, R"({"left": {"keyCode": 49, "modifiers": 0, "displayName": "Space"}})");
    defaults.resetWrites();
    support::ScopedLogCapture capture;
    auto bindings = load();
    EXPECT_EQ(capture.messages(QStringLiteral("shortcut-bindings")),
              (QStringList{
                  QStringLiteral("refused stored binding without modifier stage=capabilityShortcuts owner=emojiPicker key_code=0"),
                  QStringLiteral("refused stored binding without modifier stage=capabilityShortcuts owner=snippets key_code=0"),
                  QStringLiteral("refused stored binding without modifier stage=windowShortcuts owner=left key_code=49")}));
    const ShortcutBindingMap capability = bindings->capabilityShortcuts();
    EXPECT_FALSE(capability.contains(QStringLiteral("snippets")));
    EXPECT_FALSE(capability.contains(QStringLiteral("emojiPicker")));
    EXPECT_TRUE(capability.contains(QStringLiteral("cancelDictation")));
    EXPECT_TRUE(capability.contains(QStringLiteral("timer")));
    EXPECT_TRUE(capability.contains(QStringLiteral("translation")));
    EXPECT_TRUE(bindings->windowShortcuts().empty());
    EXPECT_TRUE(reporter.reports.empty());
    EXPECT_EQ(defaults.writes(kCapability), 0);
}

TEST_F(ShortcutBindingsTest, NewCapabilityShortcutsGetTheirDefaultsOnceAndAreSaved)
{
    // An older installation knew only the first three and stored Quick Search alone.
    defaults.storeJson(kCapability, R"({"quickSearch": {"keyCode": 49, "modifiers": 256, "displayName": "⌘ Space"}})");
    defaults.resetWrites();
    auto bindings = load();
    EXPECT_EQ(bindings->capabilityShortcuts().at(QStringLiteral("screenshotScreen")), test::binding(19, 0x300, "⇧⌘2"));
    EXPECT_FALSE(bindings->capabilityShortcuts().contains(QStringLiteral("clipboardHistory")));
    EXPECT_EQ(defaults.writes(kCapability), 1);
    EXPECT_TRUE(defaults.storedObject(kCapability).contains(QStringLiteral("screencast")));
}

TEST_F(ShortcutBindingsTest, TheLaunchMigrationsWriteThroughTheStore)
{
    defaults.storeJson(kCapability, R"({"quickSearch": {"keyCode": 49, "modifiers": 256, "displayName": "⌘ Space"}})");
    defaults->set(foundation::PreferencesMigrations::knownCapabilityShortcutsKey,
                  QStringList{QStringLiteral("quickSearch"), QStringLiteral("screencast")});
    auto bindings = load();
    ASSERT_FALSE(bindings->capabilityShortcuts().contains(QStringLiteral("screencast")));
    QSignalSpy changed(bindings.get(), &ShortcutBindings::capabilityShortcutsChanged);
    foundation::PreferencesMigrations::giveRecordScreenShortcut(*defaults, *bindings);
    EXPECT_EQ(bindings->capabilityShortcuts().at(QStringLiteral("screencast")), test::binding(23, 0x300, "⇧⌘5"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(defaults.storedObject(kCapability).contains(QStringLiteral("screencast")));
}

} // namespace
} // namespace vl::shortcuts
