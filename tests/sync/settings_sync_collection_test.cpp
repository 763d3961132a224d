#include "sync/settings_sync_collection.h"

#include "core/capability_fixture.h"
#include "platform/user_defaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::sync;
using vl::platform::DefaultsValue;

namespace {

SyncValue texts(const QStringList& list)
{
    SyncValue::Array items;
    for (const QString& item : list)
        items.push_back(SyncValue::string(item));
    return SyncValue::array(std::move(items));
}

class SettingsSyncCollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::test::registerFixtureCatalog();
        defaults = std::make_unique<DefaultsValueStore>(dir.filePath(QStringLiteral("app.json")));
        collection = std::make_unique<SettingsSyncCollection>(*defaults, vl::test::fixtureDescriptors(), 15,
                                                              [this] { ++reloads; });
    }
    using DefaultsValueStore = vl::platform::UserDefaults;

    QTemporaryDir dir;
    std::unique_ptr<DefaultsValueStore> defaults;
    std::unique_ptr<SettingsSyncCollection> collection;
    int reloads = 0;
};

} // namespace

TEST_F(SettingsSyncCollectionTest, EnabledCapabilitiesGoOutSorted)
{
    defaults->set(QStringLiteral("enabledCapabilities"), DefaultsValue(QStringList{QStringLiteral("timer"), QStringLiteral("dictation")}));
    const auto changes = collection->outgoing({}, {});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].id, QStringLiteral("enabledCapabilities"));
    EXPECT_EQ(changes[0].content, texts({QStringLiteral("dictation"), QStringLiteral("timer")}));
}

TEST_F(SettingsSyncCollectionTest, TabOrderKeepsTabsThisComputerDoesNotKnowInPlace)
{
    defaults->set(QStringLiteral("quickSearchTabOrder"), DefaultsValue(QStringList{QStringLiteral("snippets"), QStringLiteral("clipboard")}));
    SyncLedger ledger;
    ledger[QStringLiteral("quickSearchTabOrder")] =
        SyncLedgerEntry{2, texts({QStringLiteral("clipboard"), QStringLiteral("futureTab"), QStringLiteral("snippets")}), {}};
    const auto values = collection->currentValues(ledger);
    EXPECT_EQ(values.at(QStringLiteral("quickSearchTabOrder")),
              texts({QStringLiteral("snippets"), QStringLiteral("clipboard"), QStringLiteral("futureTab")}));
    ledger[QStringLiteral("quickSearchTabOrder")] = SyncLedgerEntry{2, texts({QStringLiteral("otherTab"), QStringLiteral("x")}), {}};
    EXPECT_EQ(collection->currentValues(ledger).at(QStringLiteral("quickSearchTabOrder")),
              texts({QStringLiteral("otherTab"), QStringLiteral("x"), QStringLiteral("snippets"), QStringLiteral("clipboard")}));
}

TEST_F(SettingsSyncCollectionTest, WritesOnlyItsKeysAndReloads)
{
    EXPECT_FALSE(collection->currentValues({}).contains(QStringLiteral("showsHotkeysTab")));
    collection->write({{QStringLiteral("showsHotkeysTab"), SyncValue::boolean(true)},
                       {QStringLiteral("plugin.translation.myLanguage"), SyncValue::string(QStringLiteral("fr"))},
                       {QStringLiteral("quickSearchHiddenTabs"), SyncValue()}});
    EXPECT_EQ(defaults->strictBool(QStringLiteral("showsHotkeysTab")), true);
    EXPECT_FALSE(defaults->contains(QStringLiteral("plugin.translation.myLanguage")));
    EXPECT_FALSE(defaults->contains(QStringLiteral("quickSearchHiddenTabs")));
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(collection->syncs(QStringLiteral("enabledCapabilities")));
    EXPECT_FALSE(collection->syncs(QStringLiteral("plugin.translation.myLanguage")));
}

TEST_F(SettingsSyncCollectionTest, LedgerValuesKeepValuesAtVersionZero)
{
    SyncLedger ledger{{QStringLiteral("k"), SyncLedgerEntry{7, SyncValue::number(1), QByteArray("s")}}};
    EXPECT_EQ(collection->ledgerValues(ledger).at(QStringLiteral("k")), (SyncLedgerEntry{0, SyncValue::number(1), std::nullopt}));
    const SyncChange deletion(QStringLiteral("settings"), QStringLiteral("k"), 1, true, SyncValue::number(3));
    EXPECT_TRUE(collection->ledgerValue(deletion).isNull());
}
