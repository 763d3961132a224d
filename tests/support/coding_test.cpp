#include "support/coding.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vl::support;

namespace {

struct Sample {
    QString name;
    quint32 count = 0;
    std::optional<QString> note;
    QDateTime when;
    QByteArray blob;
    QUuid id;

    friend bool operator==(const Sample&, const Sample&) = default;

    QJsonValue toJson() const
    {
        return ObjectEncoder()
            .set(QStringLiteral("name"), name)
            .set(QStringLiteral("count"), count)
            .setIfPresent(QStringLiteral("note"), note)
            .set(QStringLiteral("when"), when)
            .set(QStringLiteral("blob"), blob)
            .set(QStringLiteral("id"), id);
    }
    static Sample decode(const Decoder& d)
    {
        return Sample{d.decode<QString>(QStringLiteral("name")),     d.decode<quint32>(QStringLiteral("count")),
                      d.decodeIfPresent<QString>(QStringLiteral("note")), d.decode<QDateTime>(QStringLiteral("when")),
                      d.decode<QByteArray>(QStringLiteral("blob")),  d.decode<QUuid>(QStringLiteral("id"))};
    }
};

DecodingError::Category categoryOf(const QByteArray& json)
{
    try {
        decodeJson<std::vector<Sample>>(json);
    } catch (const DecodingError& error) {
        return error.category();
    }
    ADD_FAILURE() << "decoded without error: " << json.constData();
    return DecodingError::Category::dataCorrupted;
}

} // namespace

TEST(CodingTest, RoundTripKeepsEveryFieldAndLeavesAbsentOptionalsOut)
{
    const Sample sample{QStringLiteral("a"), 7, std::nullopt,
                        QDateTime(QDate(2001, 1, 1), QTime(0, 1, 0), Qt::UTC), QByteArray("\x00\xff", 2),
                        QUuid::fromString(QStringLiteral("6ba7b810-9dad-11d1-80b4-00c04fd430c8"))};
    const QByteArray bytes = encodeJson(sample);
    EXPECT_EQ(bytes, QByteArray(R"({"blob":"AP8=","count":7,"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"a","when":60})"));
    EXPECT_EQ(decodeJson<Sample>(bytes), sample);
}

TEST(CodingTest, ErrorsCarryCategoryAndPath)
{
    const QByteArray good = R"({"name":"a","count":1,"when":0,"blob":"","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"})";
    try {
        decodeJson<std::vector<Sample>>("[" + good + R"(,{"name":"b","count":1.5,"when":0,"blob":"","id":"x"}])");
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.category(), DecodingError::Category::dataCorrupted);
        EXPECT_EQ(error.pathText(), QStringLiteral("[1].count"));
    }

    struct Case {
        QByteArray json;
        DecodingError::Category category;
    };
    const Case cases[] = {
        {R"([{"count":1,"when":0,"blob":"","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}])", DecodingError::Category::keyNotFound},
        {R"([{"name":null,"count":1,"when":0,"blob":"","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}])", DecodingError::Category::valueNotFound},
        {R"([{"name":3,"count":1,"when":0,"blob":"","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}])", DecodingError::Category::typeMismatch},
        {R"([{"name":"a","count":-1,"when":0,"blob":"","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}])", DecodingError::Category::dataCorrupted},
        {R"([{"name":"a","count":4294967296,"when":0,"blob":"","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}])", DecodingError::Category::dataCorrupted},
        {R"([{"name":"a","count":"1","when":0,"blob":"","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}])", DecodingError::Category::typeMismatch},
        {R"([{"name":"a","count":1,"when":0,"blob":"!!","id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}])", DecodingError::Category::dataCorrupted},
        {R"([{"name":"a","count":1,"when":0,"blob":"","id":"not-a-uuid"}])", DecodingError::Category::dataCorrupted},
        {R"({"name":"a"})", DecodingError::Category::typeMismatch},
        {R"([{"name":"a",)", DecodingError::Category::dataCorrupted},
    };
    for (const Case& c : cases)
        EXPECT_EQ(categoryOf(c.json), c.category) << c.json.constData();
}

TEST(CodingTest, IntegersAreStrict)
{
    EXPECT_EQ(decodeJson<quint32>("4294967295"), 4294967295u);
    EXPECT_EQ(decodeJson<qint64>("-9007199254740993"), -9007199254740993LL);
    EXPECT_EQ(decodeJson<int>("2.0"), 2); // an integral number written with a fraction is still integral
    EXPECT_THROW(decodeJson<int>("2.5"), DecodingError);
    EXPECT_THROW(decodeJson<qint8>("128"), DecodingError);
    EXPECT_THROW(decodeJson<quint64>("-1"), DecodingError);
    EXPECT_THROW(decodeJson<int>("true"), DecodingError);
    EXPECT_THROW(decodeJson<bool>("1"), DecodingError);
}

TEST(CodingTest, SixtyFourBitIntegersStopAtTheirBounds)
{
    // Past the exact integers Qt keeps, a JSON number is a double: 2^63 and 2^64 are exact doubles
    // one past the largest value, and must not be taken.
    EXPECT_EQ(decodeJson<qint64>("9223372036854775807"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(decodeJson<qint64>("-9223372036854775808"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(decodeJson<qint64>("-9.223372036854775808e18"), std::numeric_limits<qint64>::min());
    EXPECT_THROW(decodeJson<qint64>("9223372036854775808"), DecodingError);
    EXPECT_THROW(decodeJson<qint64>("9.223372036854775808e18"), DecodingError);
    EXPECT_THROW(decodeJson<qint64>("-1.8446744073709551616e19"), DecodingError);

    EXPECT_EQ(decodeJson<quint64>("9223372036854775808"), quint64(1) << 63);
    EXPECT_EQ(decodeJson<quint64>("1.8446744073709549568e19"), quint64(18446744073709549568ull)); // the largest double below 2^64
    EXPECT_THROW(decodeJson<quint64>("18446744073709551616"), DecodingError);
    EXPECT_THROW(decodeJson<quint64>("1.8446744073709551616e19"), DecodingError);
}

TEST(CodingTest, NonFiniteNumbersAreRefusedOnEncodeWithTheirPath)
{
    try {
        encodeJson(std::vector<double>{1.0, std::nan("")});
        FAIL();
    } catch (const EncodingError& error) {
        EXPECT_EQ(error.codingPath(), QStringList{QStringLiteral("[1]")});
    }
    EXPECT_THROW(encodeJson(std::numeric_limits<double>::infinity()), EncodingError);
}

TEST(CodingTest, OutputHasSortedKeysInBothFormats)
{
    const QJsonObject object{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QJsonObject{{QStringLiteral("d"), 1}, {QStringLiteral("c"), 2}}}};
    EXPECT_EQ(toJsonBytes(object), QByteArray(R"({"a":{"c":2,"d":1},"b":1})"));
    const QByteArray pretty = toJsonBytes(object, JsonFormat::pretty);
    EXPECT_LT(pretty.indexOf("\"a\""), pretty.indexOf("\"b\""));
    EXPECT_TRUE(pretty.contains('\n'));
    EXPECT_EQ(toJsonBytes(QJsonValue(QStringLiteral("x"))), QByteArray(R"("x")"));
}

TEST(CodingTest, DatesAreSecondsSinceTwoThousandOne)
{
    EXPECT_EQ(toReferenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)), 0.0);
    EXPECT_EQ(fromReferenceSeconds(-978307200.0), QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(decodeJson<QDateTime>("1.5"), QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC));
}

TEST(CodingTest, ADateBeyondWhatADateCanHoldIsADecodingError)
{
    for (const char* json : {"1e300", "-1e300", "1e16", "-1e16"}) {
        try {
            decodeJson<QDateTime>(json);
            ADD_FAILURE() << json << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.category(), DecodingError::Category::dataCorrupted) << json;
        }
    }
    // Far, but within range: a date all the same.
    EXPECT_EQ(decodeJson<QDateTime>("1e12").toMSecsSinceEpoch(), (1'000'000'000'000LL + 978'307'200LL) * 1000);
}

TEST(CodingTest, OptionalMembersReadNullAndAbsenceAsEmpty)
{
    const Decoder d(parseJson(R"({"a":null,"b":"x"})"));
    EXPECT_EQ(d.decodeIfPresent<QString>(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(d.decodeIfPresent<QString>(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(d.decodeIfPresent<QString>(QStringLiteral("b")), QStringLiteral("x"));
    EXPECT_THROW(d.decodeIfPresent<int>(QStringLiteral("b")), DecodingError);
}

TEST(CodingTest, UuidTextIsEightFourFourFourTwelveHexDigits)
{
    const struct {
        const char* text;
        bool isUuid;
    } cases[] = {
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0f8FAD5b-D9cb-469F-a165-70867728950E", true},
        {"{0F8FAD5B-D9CB-469F-A165-70867728950E}", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950", false},
        {"0F8FAD5B-D9CB-469F-A165-70867728950EE", false},
        {"0F8FAD5BD-9CB-469F-A165-70867728950E", false},
        {"0F8FAD5B-D9CB-469F-A165_70867728950E", false},
        {"0G8FAD5B-D9CB-469F-A165-70867728950E", false},
        {"0F8FAD5B0D9CB0469F0A165070867728950E", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vl::support::isUuidText(QString::fromLatin1(c.text)), c.isUuid) << c.text;
    const QString made = vl::support::uuidText(QUuid::createUuid());
    EXPECT_TRUE(vl::support::isUuidText(made)) << made.toStdString();
    EXPECT_TRUE(vl::support::isUuidText(made.toLower()));
}
