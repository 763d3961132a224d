#include "foundation/lenient_list.h"

#include "foundation/store_records.h"

#include <gtest/gtest.h>

using vl::foundation::LenientList;
using vl::foundation::PartlyDecoded;
using vl::support::DecodingError;
using vl::test::TimerRecord;
using Timers = LenientList<TimerRecord>;

namespace {

struct LooksPartlyDecoded {
    qint64 skippedElements = 0;
};
static_assert(PartlyDecoded<Timers>);
static_assert(!PartlyDecoded<std::vector<TimerRecord>>);
static_assert(!PartlyDecoded<LooksPartlyDecoded>, "a field of that name alone does not qualify");

Timers decodeTimers(const QByteArray& json)
{
    return vl::support::decodeJson<Timers>(json);
}

TEST(LenientListTest, anEmptyArrayIsAnEmptyListWithNothingSkipped)
{
    const Timers list = decodeTimers("[]");
    EXPECT_TRUE(list.elements.empty());
    EXPECT_EQ(list.skippedElements, 0);
}

struct BadEntry {
    const char* name;
    const char* json;
};

class LenientListBadEntry : public ::testing::TestWithParam<BadEntry> {};

TEST_P(LenientListBadEntry, isSkippedAndCountedWhileItsNeighboursSurvive)
{
    const QByteArray json = QByteArray(R"([{"id":"a","seconds":1},)") + GetParam().json + R"(,{"id":"c","seconds":3}])";
    const Timers list = decodeTimers(json);
    EXPECT_EQ(list.elements, (std::vector<TimerRecord>{{"a", 1}, {"c", 3}}));
    EXPECT_EQ(list.skippedElements, 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, LenientListBadEntry,
                         ::testing::Values(BadEntry{"missingField", R"({"id":"b"})"}, BadEntry{"null", "null"},
                                           BadEntry{"number", "42"},
                                           BadEntry{"wrongShape", R"({"id":7,"seconds":"x"})"},
                                           BadEntry{"array", "[1,2]"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LenientListTest, anArrayOfWhichNothingDecodesFails)
{
    try {
        decodeTimers(R"([{"id":"b"}])");
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.category(), DecodingError::Category::dataCorrupted);
        EXPECT_EQ(error.debugDescription(), "No element decodes");
    }
}

TEST(LenientListTest, anObjectInPlaceOfTheArrayIsATypeMismatch)
{
    try {
        decodeTimers(R"({"id":"a","seconds":1})");
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.category(), DecodingError::Category::typeMismatch);
    }
}

TEST(LenientListTest, theNoElementErrorCarriesTheCodingPath)
{
    struct Holder {
        Timers timers;
        static Holder decode(const vl::support::Decoder& d) { return {d.decode<Timers>(QStringLiteral("timers"))}; }
    };
    try {
        vl::support::decodeJson<Holder>(R"({"timers":[null]})");
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.codingPath(), QStringList{"timers"});
    }
}

TEST(LenientListTest, encodingWritesOnlyTheSurvivorsAsAPlainArray)
{
    const Timers list = decodeTimers(R"([{"id":"a","seconds":1},{"id":"b"}])");
    EXPECT_EQ(vl::support::encodeJson(list), R"([{"id":"a","seconds":1}])");
}

TEST(LenientListTest, equalityIgnoresWhatWasSkipped)
{
    const Timers decoded = decodeTimers(R"([{"id":"a","seconds":1},null])");
    const Timers built{{{"a", 1}}, 0};
    EXPECT_EQ(decoded.skippedElements, 1);
    EXPECT_EQ(decoded, built);
    EXPECT_NE(decoded, (Timers{{{"a", 2}}, 1}));
}

} // namespace
