#include "settings/plugins/plugin_preference_store.h"

#include "core/capability_fixture.h"
#include "platform/defaults_value.h"
#include "settings/plugins/plugin_preferences.h"
#include "settings/fixtures/settings_test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSignalSpy>

using namespace vl::core;
using vl::platform::DefaultsValue;
using vl::settings::PluginPreferenceStore;
using vl::settings::PluginPreferences;
using vl::settings::PluginSettings;
using Value = PluginPreference::Value;

namespace {

class PluginPreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::registerFixtureCatalog(); }

    // Defaults on: Quick Search's "showsRecents". Defaults off: Keystrokes' "showsClicks".
    PluginPreference recents() const { return vl::test::declaredPreference(Capability::quickSearch, QStringLiteral("showsRecents")); }
    PluginPreference clicks() const { return vl::test::declaredPreference(Capability::keystrokes, QStringLiteral("showsClicks")); }
    // Options "day", "week" (default), "forever".
    PluginPreference keepFor() const { return vl::test::declaredPreference(Capability::clipboardHistory, QStringLiteral("keepFor")); }
    PluginPreference source() const { return vl::test::declaredPreference(Capability::translation, QStringLiteral("sourceLanguage")); }
    PluginPreference target() const { return vl::test::declaredPreference(Capability::translation, QStringLiteral("targetLanguage")); }

    vl::test::TemporaryDefaults defaults;
};

// ---- the reading table --------------------------------------------------------------------------

enum class Kind { toggleDefaultOn, toggleDefaultOff, choice };

struct ReadingRow {
    const char* name;
    Kind kind;
    std::optional<DefaultsValue> stored;
    std::optional<Value> read; // none: absent from values(), the default applies
};

std::ostream& operator<<(std::ostream& out, const ReadingRow& row) { return out << row.name; }

class PreferenceReadingTest : public PluginPreferenceStoreTest, public ::testing::WithParamInterface<ReadingRow> {};

TEST_P(PreferenceReadingTest, StoredObjectsReadByTheRules)
{
    const ReadingRow& row = GetParam();
    const Capability capability = row.kind == Kind::choice           ? Capability::clipboardHistory
                                  : row.kind == Kind::toggleDefaultOn ? Capability::quickSearch
                                                                      : Capability::keystrokes;
    const PluginPreference preference = row.kind == Kind::choice           ? keepFor()
                                        : row.kind == Kind::toggleDefaultOn ? recents()
                                                                            : clicks();
    const QString key = preference.defaultsKey(capability);
    if (row.stored)
        defaults->set(key, *row.stored);

    PluginPreferenceStore store(*defaults);

    if (row.read) {
        ASSERT_TRUE(store.values().contains(key));
        EXPECT_EQ(store.values().value(key), *row.read);
        EXPECT_EQ(store.value(preference, capability), *row.read);
    } else {
        EXPECT_FALSE(store.values().contains(key));
        EXPECT_EQ(store.value(preference, capability), preference.defaultValue());
    }
    // Reading never rewrites what is stored, readable or not.
    EXPECT_EQ(defaults->object(key), row.stored);
}

const QDateTime someDate(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC);

INSTANTIATE_TEST_SUITE_P(
    Table, PreferenceReadingTest,
    ::testing::Values(
        ReadingRow{"toggle_missing", Kind::toggleDefaultOn, std::nullopt, std::nullopt},
        ReadingRow{"toggle_bool_true", Kind::toggleDefaultOff, DefaultsValue(true), Value::boolean(true)},
        ReadingRow{"toggle_bool_false", Kind::toggleDefaultOn, DefaultsValue(false), Value::boolean(false)},
        ReadingRow{"toggle_integer_2", Kind::toggleDefaultOff, DefaultsValue(2), Value::boolean(true)},
        ReadingRow{"toggle_integer_0", Kind::toggleDefaultOn, DefaultsValue(0), Value::boolean(false)},
        ReadingRow{"toggle_integer_negative", Kind::toggleDefaultOff, DefaultsValue(-1), Value::boolean(true)},
        ReadingRow{"toggle_real_half", Kind::toggleDefaultOff, DefaultsValue(0.5), Value::boolean(true)},
        ReadingRow{"toggle_real_zero", Kind::toggleDefaultOn, DefaultsValue(0.0), Value::boolean(false)},
        ReadingRow{"toggle_string_YES", Kind::toggleDefaultOff, DefaultsValue("YES"), Value::boolean(true)},
        ReadingRow{"toggle_string_True", Kind::toggleDefaultOff, DefaultsValue("True"), Value::boolean(true)},
        ReadingRow{"toggle_string_1", Kind::toggleDefaultOff, DefaultsValue("1"), Value::boolean(true)},
        ReadingRow{"toggle_string_No", Kind::toggleDefaultOn, DefaultsValue("No"), Value::boolean(false)},
        ReadingRow{"toggle_string_FALSE", Kind::toggleDefaultOn, DefaultsValue("FALSE"), Value::boolean(false)},
        ReadingRow{"toggle_string_0", Kind::toggleDefaultOn, DefaultsValue("0"), Value::boolean(false)},
        ReadingRow{"toggle_string_leading_blank", Kind::toggleDefaultOff, DefaultsValue(" yes"), std::nullopt},
        ReadingRow{"toggle_string_on", Kind::toggleDefaultOff, DefaultsValue("on"), std::nullopt},
        ReadingRow{"toggle_string_empty", Kind::toggleDefaultOn, DefaultsValue(""), std::nullopt},
        ReadingRow{"toggle_string_2", Kind::toggleDefaultOff, DefaultsValue("2"), std::nullopt},
        ReadingRow{"toggle_data", Kind::toggleDefaultOff, DefaultsValue(QByteArray("1")), std::nullopt},
        ReadingRow{"toggle_date", Kind::toggleDefaultOff, DefaultsValue(someDate), std::nullopt},
        ReadingRow{"toggle_array", Kind::toggleDefaultOff, DefaultsValue(DefaultsValue::Array{DefaultsValue(true)}),
                   std::nullopt},
        ReadingRow{"toggle_dictionary", Kind::toggleDefaultOff,
                   DefaultsValue(DefaultsValue::Dictionary{{QStringLiteral("value"), DefaultsValue(true)}}),
                   std::nullopt},
        ReadingRow{"choice_missing", Kind::choice, std::nullopt, std::nullopt},
        ReadingRow{"choice_option", Kind::choice, DefaultsValue("forever"), Value::choice(QStringLiteral("forever"))},
        ReadingRow{"choice_default_option", Kind::choice, DefaultsValue("week"), Value::choice(QStringLiteral("week"))},
        ReadingRow{"choice_wrong_case", Kind::choice, DefaultsValue("Day"), std::nullopt},
        ReadingRow{"choice_option_title", Kind::choice, DefaultsValue("One day"), std::nullopt},
        ReadingRow{"choice_no_longer_an_option", Kind::choice, DefaultsValue("month"), std::nullopt},
        ReadingRow{"choice_integer", Kind::choice, DefaultsValue(1), std::nullopt},
        ReadingRow{"choice_bool", Kind::choice, DefaultsValue(true), std::nullopt},
        ReadingRow{"choice_data", Kind::choice, DefaultsValue(QByteArray("day")), std::nullopt},
        ReadingRow{"choice_string_array", Kind::choice, DefaultsValue(QStringList{QStringLiteral("day")}),
                   std::nullopt}),
    [](const ::testing::TestParamInfo<ReadingRow>& info) { return std::string(info.param.name); });

TEST(PluginPreferenceStoreObjectTest, EveryKindCrossesTheEdgeWithItsOwnType)
{
    struct Row {
        DefaultsValue value;
        int typeId;
    };
    const Row rows[] = {
        {DefaultsValue(true), QMetaType::Bool},
        {DefaultsValue(7), QMetaType::LongLong},
        {DefaultsValue(1.25), QMetaType::Double},
        {DefaultsValue("text"), QMetaType::QString},
        {DefaultsValue(QByteArray("x")), QMetaType::QByteArray},
        {DefaultsValue(someDate), QMetaType::QDateTime},
        {DefaultsValue(DefaultsValue::Array{}), QMetaType::QVariantList},
        {DefaultsValue(DefaultsValue::Dictionary{}), QMetaType::QVariantMap},
    };
    for (const Row& row : rows) {
        const QVariant object = PluginPreferenceStore::storedObject(row.value);
        EXPECT_EQ(object.typeId(), row.typeId) << vl::platform::toString(row.value.type()).toStdString();
    }
    EXPECT_EQ(PluginPreferenceStore::storedObject(DefaultsValue(7)).toLongLong(), 7);
    EXPECT_FALSE(PluginPreferenceStore::storedObject(std::nullopt).isValid());
}

// ---- value ------------------------------------------------------------------------------------

TEST_F(PluginPreferenceStoreTest, APreferenceTheCapabilityDoesNotDeclareReadsItsDefault)
{
    auto lookalike = recents();
    lookalike.title = QStringLiteral("Show recent things"); // differs in one field only
    defaults->set(recents().defaultsKey(Capability::quickSearch), false);
    defaults->set(recents().defaultsKey(Capability::clipboardHistory), false);
    PluginPreferenceStore store(*defaults);

    EXPECT_EQ(store.value(recents(), Capability::quickSearch), Value::boolean(false));
    EXPECT_EQ(store.value(lookalike, Capability::quickSearch), Value::boolean(true));
    // The same preference asked for on behalf of a capability that does not declare it.
    EXPECT_EQ(store.value(recents(), Capability::clipboardHistory), Value::boolean(true));
}

TEST_F(PluginPreferenceStoreTest, StorageNameTakesTheCapabilitysPlaceInTheKey)
{
    const auto microphone = vl::test::declaredPreference(Capability::screenshotTools, QStringLiteral("recordsMicrophone"));
    defaults->set(QStringLiteral("plugin.screencast.recordsMicrophone"), false);
    defaults->set(QStringLiteral("plugin.screenshotTools.recordsMicrophone"), true);
    PluginPreferenceStore store(*defaults);

    EXPECT_EQ(store.value(microphone, Capability::screenshotTools), Value::boolean(false));
    store.set(Value::boolean(true), microphone, Capability::screenshotTools);
    EXPECT_EQ(defaults->object(QStringLiteral("plugin.screencast.recordsMicrophone")), DefaultsValue(true));
}

TEST_F(PluginPreferenceStoreTest, PluginPreferencesReadThroughTheStoreForOneCapability)
{
    defaults->set(keepFor().defaultsKey(Capability::clipboardHistory), "day");
    PluginPreferenceStore store(*defaults);
    const PluginPreferences clipboard{Capability::clipboardHistory, &store};
    const PluginPreferences other{Capability::snippets, &store};

    EXPECT_EQ(clipboard.value(keepFor()), Value::choice(QStringLiteral("day")));
    EXPECT_EQ(other.value(keepFor()), Value::choice(QStringLiteral("week")));
}

// ---- set --------------------------------------------------------------------------------------

TEST_F(PluginPreferenceStoreTest, SetWritesATypedValueAndAnnouncesEveryWrite)
{
    PluginPreferenceStore store(*defaults);
    QSignalSpy changes(&store, &PluginPreferenceStore::valuesChanged);
    const QString clicksKey = clicks().defaultsKey(Capability::keystrokes);
    const QString keepKey = keepFor().defaultsKey(Capability::clipboardHistory);

    // Equal to the default, and still stored.
    store.set(Value::boolean(false), clicks(), Capability::keystrokes);
    EXPECT_EQ(defaults->object(clicksKey), DefaultsValue(false));
    EXPECT_EQ(changes.count(), 1);

    store.set(Value::boolean(false), clicks(), Capability::keystrokes);
    EXPECT_EQ(changes.count(), 2) << "an unchanged value is announced too";

    store.set(Value::choice(QStringLiteral("forever")), keepFor(), Capability::clipboardHistory);
    EXPECT_EQ(defaults->object(keepKey), DefaultsValue("forever"));
    EXPECT_EQ(store.value(keepFor(), Capability::clipboardHistory), Value::choice(QStringLiteral("forever")));
    EXPECT_EQ(changes.count(), 3);

    // A store made afterwards reads back what was written.
    PluginPreferenceStore reopened(*defaults);
    EXPECT_EQ(reopened.value(keepFor(), Capability::clipboardHistory), Value::choice(QStringLiteral("forever")));
    EXPECT_EQ(reopened.value(clicks(), Capability::keystrokes), Value::boolean(false));
}

TEST_F(PluginPreferenceStoreTest, ValuesThatDoNotFitAndUndeclaredPreferencesChangeNothing)
{
    defaults->set(recents().defaultsKey(Capability::quickSearch), "on"); // unreadable, left alone
    PluginPreferenceStore store(*defaults);
    QSignalSpy changes(&store, &PluginPreferenceStore::valuesChanged);
    QSignalSpy assigned(defaults.defaults.get(), &vl::platform::UserDefaults::keyAssigned);
    auto lookalike = keepFor();
    lookalike.group = QStringLiteral("Elsewhere");

    store.set(Value::choice(QStringLiteral("day")), recents(), Capability::quickSearch);    // toggle given a choice
    store.set(Value::boolean(true), keepFor(), Capability::clipboardHistory);              // choice given a Boolean
    store.set(Value::choice(QStringLiteral("Day")), keepFor(), Capability::clipboardHistory); // not an option
    store.set(Value::choice(QStringLiteral("day")), lookalike, Capability::clipboardHistory); // not declared
    store.set(Value::choice(QStringLiteral("day")), keepFor(), Capability::snippets);         // other capability

    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(assigned.count(), 0);
    EXPECT_TRUE(store.values().isEmpty());
    EXPECT_EQ(defaults->object(recents().defaultsKey(Capability::quickSearch)), DefaultsValue("on"));

    // The next real write replaces the unreadable object with a Boolean.
    store.set(Value::boolean(false), recents(), Capability::quickSearch);
    EXPECT_EQ(defaults->object(recents().defaultsKey(Capability::quickSearch)), DefaultsValue(false));
}

TEST_F(PluginPreferenceStoreTest, ChoosingThePartnersValueSwapsThePairPartnerFirst)
{
    PluginPreferenceStore store(*defaults);
    QSignalSpy assigned(defaults.defaults.get(), &vl::platform::UserDefaults::keyAssigned);
    const QString sourceKey = source().defaultsKey(Capability::translation);
    const QString targetKey = target().defaultsKey(Capability::translation);
    // Defaults: source "en", target "de".

    store.set(Value::choice(QStringLiteral("de")), source(), Capability::translation);

    EXPECT_EQ(store.value(source(), Capability::translation), Value::choice(QStringLiteral("de")));
    EXPECT_EQ(store.value(target(), Capability::translation), Value::choice(QStringLiteral("en")));
    ASSERT_EQ(assigned.count(), 2);
    EXPECT_EQ(assigned.at(0).at(0).toString(), targetKey);
    EXPECT_EQ(assigned.at(1).at(0).toString(), sourceKey);
    EXPECT_EQ(defaults->object(targetKey), DefaultsValue("en"));
    EXPECT_EQ(defaults->object(sourceKey), DefaultsValue("de"));
}

TEST_F(PluginPreferenceStoreTest, ChoosingAnotherValueLeavesThePartnerAlone)
{
    defaults->set(source().defaultsKey(Capability::translation), "de");
    defaults->set(target().defaultsKey(Capability::translation), "en");
    PluginPreferenceStore store(*defaults);
    QSignalSpy assigned(defaults.defaults.get(), &vl::platform::UserDefaults::keyAssigned);

    // The partner holds "en"; choosing "de" again (its own value) touches nothing but itself.
    store.set(Value::choice(QStringLiteral("de")), source(), Capability::translation);

    ASSERT_EQ(assigned.count(), 1);
    EXPECT_EQ(assigned.at(0).at(0).toString(), source().defaultsKey(Capability::translation));
    EXPECT_EQ(store.value(target(), Capability::translation), Value::choice(QStringLiteral("en")));
}

TEST_F(PluginPreferenceStoreTest, APartnerNamedButNotDeclaredIsIgnored)
{
    auto descriptors = vl::test::fixtureDescriptors();
    for (auto& descriptor : descriptors) {
        if (descriptor.capability == Capability::translation)
            descriptor.preferences.erase(descriptor.preferences.begin() + 1); // drop the target
    }
    CapabilityCatalog::resetForTesting();
    CapabilityCatalog::registerDescriptors(descriptors);
    PluginPreferenceStore store(*defaults);
    QSignalSpy assigned(defaults.defaults.get(), &vl::platform::UserDefaults::keyAssigned);

    store.set(Value::choice(QStringLiteral("de")), source(), Capability::translation);

    ASSERT_EQ(assigned.count(), 1);
    EXPECT_EQ(store.value(source(), Capability::translation), Value::choice(QStringLiteral("de")));
}

// ---- reload and settings objects ---------------------------------------------------------------

struct CountingSettings : PluginSettings {
    explicit CountingSettings(vl::platform::UserDefaults& defaults)
        : defaults(defaults)
    {
    }
    void reload() override { ++reloads; }
    vl::platform::UserDefaults& defaults;
    int reloads = 0;
};

struct OtherSettings : CountingSettings {
    using CountingSettings::CountingSettings;
};

TEST_F(PluginPreferenceStoreTest, ReloadNotifiesOnlyWhenSomethingChangedAndAlwaysReloadsSettings)
{
    defaults->set(clicks().defaultsKey(Capability::keystrokes), true);
    PluginPreferenceStore store(*defaults);
    auto& counting = store.settings<CountingSettings>();
    auto& other = store.settings<OtherSettings>();
    QSignalSpy changes(&store, &PluginPreferenceStore::valuesChanged);

    store.reload();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(counting.reloads, 1);
    EXPECT_EQ(other.reloads, 1);

    // The settings sync removes a synced key on another party's behalf.
    defaults->remove(clicks().defaultsKey(Capability::keystrokes));
    store.reload();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(store.value(clicks(), Capability::keystrokes), Value::boolean(false));

    defaults->set(keepFor().defaultsKey(Capability::clipboardHistory), "day");
    store.reload();
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(store.value(keepFor(), Capability::clipboardHistory), Value::choice(QStringLiteral("day")));
    EXPECT_EQ(counting.reloads, 3);
}

TEST_F(PluginPreferenceStoreTest, EachSettingsTypeIsMadeOnceFromTheStoresDefaults)
{
    PluginPreferenceStore store(*defaults);
    auto& first = store.settings<CountingSettings>();
    auto& second = store.settings<CountingSettings>();
    auto& other = store.settings<OtherSettings>();

    EXPECT_EQ(&first, &second);
    EXPECT_NE(static_cast<CountingSettings*>(&other), &first);
    EXPECT_EQ(&first.defaults, defaults.defaults.get());
    EXPECT_EQ(first.reloads, 0) << "making an object does not reload it";
}

} // namespace
