#include "core/plugin_preference.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

using namespace vl::core;
using Value = PluginPreference::Value;

namespace {

PluginPreference toggle(bool defaultValue = true)
{
    PluginPreference p;
    p.key = QStringLiteral("showing");
    p.title = QStringLiteral("Show keystrokes");
    p.group = QStringLiteral("Keys on screen");
    p.kind = PluginPreference::Toggle{defaultValue};
    return p;
}

PluginPreference choice(const QString& defaultValue = QStringLiteral("en"))
{
    PluginPreference p;
    p.key = QStringLiteral("language");
    p.title = QStringLiteral("Language");
    p.group = QStringLiteral("Languages");
    p.kind = PluginPreference::ChoiceList{{{QStringLiteral("en"), QStringLiteral("English")},
                                           {QStringLiteral("de"), QStringLiteral("German")}},
                                          defaultValue};
    return p;
}

} // namespace

TEST(PluginPreferenceTest, DefaultsKeyUsesStorageNameOrTheCapability)
{
    auto showing = toggle();
    EXPECT_EQ(showing.defaultsKey(Capability::keystrokes), QStringLiteral("plugin.keystrokes.showing"));

    auto microphone = toggle();
    microphone.key = QStringLiteral("recordsMicrophone");
    microphone.storageName = QStringLiteral("screencast");
    EXPECT_EQ(microphone.defaultsKey(Capability::screenshotTools), QStringLiteral("plugin.screencast.recordsMicrophone"));

    auto sameKeyOtherStorage = microphone;
    sameKeyOtherStorage.storageName = QStringLiteral("Screencast");
    EXPECT_NE(sameKeyOtherStorage.defaultsKey(Capability::screenshotTools),
              microphone.defaultsKey(Capability::screenshotTools));
    EXPECT_EQ(showing.id(), QStringLiteral("showing"));
}

TEST(PluginPreferenceTest, DefaultValueIsTakenAsDeclared)
{
    EXPECT_EQ(toggle(true).defaultValue(), Value::boolean(true));
    EXPECT_EQ(toggle(false).defaultValue(), Value::boolean(false));
    EXPECT_EQ(choice().defaultValue(), Value::choice(QStringLiteral("en")));
    // A default that names no choice is still what the declaration says.
    EXPECT_EQ(choice(QStringLiteral("fr")).defaultValue(), Value::choice(QStringLiteral("fr")));
}

TEST(PluginPreferenceTest, AcceptsOnlyValuesOfItsKind)
{
    EXPECT_TRUE(toggle().accepts(Value::boolean(false)));
    EXPECT_TRUE(toggle().accepts(Value::boolean(true)));
    EXPECT_FALSE(toggle().accepts(Value::choice(QStringLiteral("true"))));
    EXPECT_TRUE(choice().accepts(Value::choice(QStringLiteral("de"))));
    EXPECT_FALSE(choice().accepts(Value::choice(QStringLiteral("DE"))));
    EXPECT_FALSE(choice(QStringLiteral("fr")).accepts(Value::choice(QStringLiteral("fr"))));
    EXPECT_FALSE(choice().accepts(Value::boolean(true)));
}

TEST(PluginPreferenceTest, ToggleReadsNumbersAndBooleanWords)
{
    struct Case {
        const char* name;
        QVariant stored;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {"nothing", QVariant(), std::nullopt},
        {"bool true", QVariant(true), true},
        {"bool false", QVariant(false), false},
        {"int 2", QVariant(2), true},
        {"int 0", QVariant(0), false},
        {"int -1", QVariant(-1), true},
        {"longlong 0", QVariant(qlonglong(0)), false},
        {"ulonglong big", QVariant(qulonglong(1) << 40), true},
        {"double 0.5", QVariant(0.5), true},
        {"double 0", QVariant(0.0), false},
        {"YES", QVariant(QStringLiteral("YES")), true},
        {"True", QVariant(QStringLiteral("True")), true},
        {"1", QVariant(QStringLiteral("1")), true},
        {"No", QVariant(QStringLiteral("No")), false},
        {"FALSE", QVariant(QStringLiteral("FALSE")), false},
        {"0", QVariant(QStringLiteral("0")), false},
        {"leading space", QVariant(QStringLiteral(" yes")), std::nullopt},
        {"2 as text", QVariant(QStringLiteral("2")), std::nullopt},
        {"empty text", QVariant(QString()), std::nullopt},
        {"list", QVariant(QStringList{QStringLiteral("yes")}), std::nullopt},
        {"date", QVariant(QDateTime::fromSecsSinceEpoch(0)), std::nullopt},
        {"bytes", QVariant(QByteArray("1")), std::nullopt},
    };
    const auto preference = toggle(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = preference.storedValue(c.stored);
        if (c.expected)
            EXPECT_EQ(read, Value::boolean(*c.expected));
        else
            EXPECT_EQ(read, std::nullopt);
    }
}

TEST(PluginPreferenceTest, ChoiceReadsOnlyTheExactTextOfADeclaredChoice)
{
    const auto preference = choice(QStringLiteral("fr"));
    EXPECT_EQ(preference.storedValue(QVariant(QStringLiteral("de"))), Value::choice(QStringLiteral("de")));
    EXPECT_EQ(preference.storedValue(QVariant(QStringLiteral("De"))), std::nullopt);
    EXPECT_EQ(preference.storedValue(QVariant(QStringLiteral("fr"))), std::nullopt); // the default names no choice
    EXPECT_EQ(preference.storedValue(QVariant(true)), std::nullopt);
    EXPECT_EQ(preference.storedValue(QVariant(1)), std::nullopt);
    EXPECT_EQ(preference.storedValue(QVariant()), std::nullopt);
    EXPECT_EQ(preference.storedValue(QVariant(QByteArray("de"))), std::nullopt);
}

TEST(PluginPreferenceTest, EqualityCoversKindPayloads)
{
    EXPECT_EQ(choice(), choice());
    EXPECT_NE(choice(), choice(QStringLiteral("de")));
    EXPECT_NE(toggle(true), toggle(false));
    auto reordered = choice();
    auto& list = std::get<PluginPreference::ChoiceList>(reordered.kind).choices;
    std::swap(list[0], list[1]);
    EXPECT_NE(choice(), reordered);
    auto synced = toggle();
    synced.syncs = true;
    EXPECT_NE(toggle(), synced);
    EXPECT_NE(Value::boolean(true), Value::choice(QStringLiteral("true")));
}
