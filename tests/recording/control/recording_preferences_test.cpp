#include "recording/control/recording_preferences.h"

#include <QHash>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using Value = core::PluginPreference::Value;

// A preference store in miniature: stored values by key, else the declared default.
struct PreferencesStandIn {
    QHash<QString, Value> stored;
    int writes = 0;

    RecordingPreferences::ValueOf valueOf()
    {
        return [this](const core::PluginPreference& p) { return stored.value(p.key, p.defaultValue()); };
    }
    RecordingPreferences::SetValue setter()
    {
        return [this](const Value& v, const core::PluginPreference& p) {
            stored.insert(p.key, v);
            ++writes;
        };
    }
};

TEST(RecordingPreferencesTest, NothingStoredGivesTheDefaults)
{
    PreferencesStandIn store;
    const auto p = RecordingPreferences::read(store.valueOf(), QStringLiteral("/captures"));
    EXPECT_EQ(p, (RecordingPreferences{true, true, 3, true, false, QStringLiteral("/captures"), true}));
    EXPECT_EQ(RecordingPreferences::rows().size(), 6u);
    EXPECT_EQ(RecordingPreferences::rows()[2].defaultsKey(core::Capability::screenshotTools),
              QStringLiteral("plugin.screencast.countdown"));
}

TEST(RecordingPreferencesTest, CountdownReadsOnlyTheDeclaredChoices)
{
    struct Case {
        Value stored;
        int seconds;
    } cases[] = {
        {Value::choice(QStringLiteral("0")), 0},      {Value::choice(QStringLiteral("5")), 5},
        {Value::choice(QStringLiteral("10")), 10},    {Value::choice(QStringLiteral("999999999")), 3},
        {Value::choice(QStringLiteral("-4")), 3},     {Value::choice(QString()), 3},
        {Value::choice(QStringLiteral("+3")), 3},     {Value::boolean(true), 0},
    };
    for (const auto& c : cases) {
        PreferencesStandIn store;
        store.stored.insert(QStringLiteral("countdown"), c.stored);
        EXPECT_EQ(RecordingPreferences::read(store.valueOf(), {}).countdownSeconds, c.seconds);
    }
    // A toggle holding a choice counts as off.
    PreferencesStandIn store;
    store.stored.insert(QStringLiteral("recordsMicrophone"), Value::choice(QStringLiteral("1")));
    EXPECT_FALSE(RecordingPreferences::read(store.valueOf(), {}).recordsMicrophone);
}

TEST(RecordingPreferencesTest, SavingWritesOnlyChanges)
{
    PreferencesStandIn store;
    RecordingPreferences::saveSwitches(RecordingSwitches{}, store.valueOf(), store.setter());
    EXPECT_EQ(store.writes, 0);

    RecordingSwitches switches;
    switches.highlightsClicks = true;
    RecordingPreferences::saveSwitches(switches, store.valueOf(), store.setter());
    EXPECT_EQ(store.writes, 1);
    EXPECT_TRUE(RecordingPreferences::read(store.valueOf(), {}).highlightsClicks);
    RecordingPreferences::saveSwitches(switches, store.valueOf(), store.setter());
    EXPECT_EQ(store.writes, 1);
}

} // namespace
} // namespace vl::recording
