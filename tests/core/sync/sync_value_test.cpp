#include "core/sync/sync_value.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vl::platform::DefaultsValue;
using vl::sync::SyncValue;

namespace {

SyncValue num(double d) { return SyncValue::number(d); }
SyncValue str(const QString& s) { return SyncValue::string(s); }

SyncValue parsed(const char* json) { return SyncValue::fromJsonBytes(QByteArray(json)); }

} // namespace

TEST(SyncValueTest, DecodesEveryJsonReading)
{
    struct Case {
        const char* json;
        SyncValue expected;
    };
    const std::vector<Case> cases = {
        {"1", num(1)},
        {"true", SyncValue::boolean(true)},
        {"false", SyncValue::boolean(false)},
        {"\"1\"", str(QStringLiteral("1"))},
        {"[]", SyncValue::array({})},
        {"{}", SyncValue::object({})},
        {"null", SyncValue::null()},
        {"[1, \"a\", null]", SyncValue::array({num(1), str(QStringLiteral("a")), SyncValue()})},
        {"{\"a\": {\"b\": [2.5]}}",
         SyncValue::object({{QStringLiteral("a"), SyncValue::object({{QStringLiteral("b"), SyncValue::array({num(2.5)})}})}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const SyncValue value = parsed(c.json);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(value.kind(), c.expected.kind());
    }
    // A JSON number is never a Boolean and 1 is a double.
    EXPECT_EQ(parsed("1").kind(), SyncValue::Kind::number);
    EXPECT_NE(parsed("1"), SyncValue::boolean(true));
}

TEST(SyncValueTest, EqualityFollowsTheValueRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(num(0), num(-0.0));
    EXPECT_NE(num(nan), num(nan));
    EXPECT_NE(SyncValue::boolean(true), num(1));
    EXPECT_EQ(SyncValue::object({{QStringLiteral("a"), num(1)}, {QStringLiteral("b"), num(2)}}),
              SyncValue::object({{QStringLiteral("b"), num(2)}, {QStringLiteral("a"), num(1)}}));
    EXPECT_NE(SyncValue::array({num(1), num(2)}), SyncValue::array({num(2), num(1)}));
    // e with acute: one code point against e plus a combining accent, as text and as key.
    const QString composed = QString(QChar(0x00E9));
    const QString decomposed = QStringLiteral("e") + QChar(0x0301);
    EXPECT_EQ(str(composed), str(decomposed));
    EXPECT_EQ(SyncValue::object({{composed, num(1)}}), SyncValue::object({{decomposed, num(1)}}));
    EXPECT_EQ(qHash(str(composed)), qHash(str(decomposed)));
    EXPECT_EQ(qHash(num(0)), qHash(num(-0.0)));
    EXPECT_NE(SyncValue::object({{QStringLiteral("a"), num(1)}}), SyncValue::object({{QStringLiteral("a"), num(2)}}));
    EXPECT_NE(SyncValue::array({}), SyncValue::object({}));
}

TEST(SyncValueTest, NonFiniteNumbersHaveNoJsonForm)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(num(nan).toJson(), vl::support::EncodingError);
    EXPECT_THROW(SyncValue::array({num(1), num(std::numeric_limits<double>::infinity())}).toJson(),
                 vl::support::EncodingError);
    EXPECT_THROW(SyncValue::object({{QStringLiteral("x"), num(nan)}}).toJsonBytes(), vl::support::EncodingError);
}

TEST(SyncValueTest, JsonRoundTripKeepsTheValue)
{
    const SyncValue value = SyncValue::object({
        {QStringLiteral("n"), num(0.1)},
        {QStringLiteral("big"), num(9007199254740991.0)},
        {QStringLiteral("t"), str(QStringLiteral("tab\t\"q\" ünï"))},
        {QStringLiteral("l"), SyncValue::array({SyncValue(), SyncValue::boolean(false)})},
    });
    EXPECT_EQ(SyncValue::fromJsonBytes(value.toJsonBytes()), value);
    EXPECT_EQ(str(QStringLiteral("x")).toJsonBytes(), QByteArray("\"x\""));
    EXPECT_EQ(SyncValue().toJsonBytes(), QByteArray("null"));
}

TEST(SyncValueTest, ReadsUserDefaultsValues)
{
    struct Case {
        const char* name;
        DefaultsValue stored;
        std::optional<SyncValue> expected;
    };
    const std::vector<Case> cases = {
        {"bool", DefaultsValue(true), SyncValue::boolean(true)},
        {"integer", DefaultsValue(1), num(1)},
        {"double", DefaultsValue(2.5), num(2.5)},
        {"text", DefaultsValue(QStringLiteral("a")), str(QStringLiteral("a"))},
        {"number and date", DefaultsValue(DefaultsValue::Array{DefaultsValue(1), DefaultsValue(QDateTime::currentDateTimeUtc())}),
         std::nullopt},
        {"date", DefaultsValue(QDateTime::currentDateTimeUtc()), std::nullopt},
        {"data", DefaultsValue(QByteArray("x")), std::nullopt},
        {"empty array", DefaultsValue(DefaultsValue::Array{}), SyncValue::array({})},
        {"dictionary with data", DefaultsValue(DefaultsValue::Dictionary{{QStringLiteral("k"), DefaultsValue(QByteArray("x"))}}),
         std::nullopt},
        {"dictionary", DefaultsValue(DefaultsValue::Dictionary{{QStringLiteral("k"), DefaultsValue(false)}}),
         SyncValue::object({{QStringLiteral("k"), SyncValue::boolean(false)}})},
        // No JSON form, so no sync form: it would make every state save fail.
        {"infinity", DefaultsValue(std::numeric_limits<double>::infinity()), std::nullopt},
        {"nan", DefaultsValue(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto value = SyncValue::fromPropertyList(c.stored);
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            EXPECT_EQ(*value, *c.expected);
            EXPECT_EQ(value->kind(), c.expected->kind());
        }
    }
}

TEST(SyncValueTest, WritesUserDefaultsValues)
{
    struct Case {
        const char* name;
        SyncValue value;
        std::optional<DefaultsValue> expected;
    };
    const std::vector<Case> cases = {
        {"3", num(3), DefaultsValue(3)},
        {"3.5", num(3.5), DefaultsValue(3.5)},
        {"2^53-1", num(9007199254740991.0), DefaultsValue(qint64(9007199254740991))},
        {"2^53", num(9007199254740992.0), DefaultsValue(9007199254740992.0)},
        {"-4", num(-4), DefaultsValue(-4)},
        {"-0", num(-0.0), DefaultsValue(0)},
        {"2.0", num(2.0), DefaultsValue(2)},
        {"bool", SyncValue::boolean(true), DefaultsValue(true)},
        {"array with null", SyncValue::array({num(1), SyncValue(), str(QStringLiteral("t"))}),
         DefaultsValue(DefaultsValue::Array{DefaultsValue(1), DefaultsValue(QStringLiteral("t"))})},
        {"object of null", SyncValue::object({{QStringLiteral("a"), SyncValue()}}),
         DefaultsValue(DefaultsValue::Dictionary{})},
        {"null", SyncValue(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = c.value.propertyList();
        ASSERT_EQ(stored.has_value(), c.expected.has_value());
        if (stored) {
            EXPECT_EQ(*stored, *c.expected);
        }
    }
}

TEST(SyncValueTest, ReadsStringLists)
{
    EXPECT_EQ(SyncValue::array({str(QStringLiteral("b")), str(QStringLiteral("a"))}).stringList(),
              QStringList({QStringLiteral("b"), QStringLiteral("a")}));
    EXPECT_EQ(SyncValue::array({}).stringList(), QStringList());
    EXPECT_FALSE(SyncValue::array({str(QStringLiteral("a")), num(1)}).stringList());
    EXPECT_FALSE(str(QStringLiteral("a")).stringList());
}

TEST(SyncValueTest, CarriesTypedValuesAsTheirJsonForm)
{
    const QDateTime date = QDateTime::fromSecsSinceEpoch(978307200 + 10, Qt::UTC);
    const SyncValue value = SyncValue::encoding(std::map<QString, QDateTime>{{QStringLiteral("d"), date}});
    EXPECT_EQ(value, SyncValue::object({{QStringLiteral("d"), num(10)}}));
    EXPECT_EQ((value.decode<std::map<QString, QDateTime>>().at(QStringLiteral("d"))), date);
    EXPECT_THROW(str(QStringLiteral("x")).decode<bool>(), vl::support::DecodingError);
}
