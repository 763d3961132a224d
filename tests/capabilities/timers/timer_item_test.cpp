// A timer's state changes, its JSON form and its three texts.
#include "capabilities/timers/timer_item.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

using vl::timers::TimerItem;

namespace {

const QDateTime noon = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

QUuid fixedId()
{
    return QUuid::fromString(QStringLiteral("6A2F41A3-C54C-4C3B-8F3B-1C2D3E4F5A6B"));
}

QByteArray encoded(const TimerItem& item)
{
    return vl::support::encodeJson(item);
}

TimerItem decoded(const QByteArray& json)
{
    return vl::support::decodeJson<TimerItem>(json);
}

TEST(TimerItemJson, WritesEveryStateInItsExactForm)
{
    TimerItem running{fixedId(), QStringLiteral("tea"), 1500, TimerItem::Running{vl::support::fromReferenceSeconds(800000000.5)}};
    EXPECT_EQ(encoded(running),
              QByteArray(R"({"duration":1500,"id":"6A2F41A3-C54C-4C3B-8F3B-1C2D3E4F5A6B","name":"tea",)"
                         R"("state":{"running":{"endsAt":800000000.5}}})"));
    TimerItem paused{fixedId(), std::nullopt, 90, TimerItem::Paused{42.25}};
    EXPECT_EQ(encoded(paused),
              QByteArray(R"({"duration":90,"id":"6A2F41A3-C54C-4C3B-8F3B-1C2D3E4F5A6B","state":{"paused":{"remaining":42.25}}})"));
    TimerItem finished{fixedId(), std::nullopt, 60, TimerItem::Finished{vl::support::fromReferenceSeconds(1000), true}};
    EXPECT_EQ(encoded(finished),
              QByteArray(R"({"duration":60,"id":"6A2F41A3-C54C-4C3B-8F3B-1C2D3E4F5A6B","state":{"finished":{"at":1000,"seen":true}}})"));
}

TEST(TimerItemJson, RoundTripsKeepingFractionsAndAnAbsentName)
{
    const TimerItem items[] = {
        {QUuid::createUuid(), std::nullopt, 300, TimerItem::Running{noon.addMSecs(123)}},
        {QUuid::createUuid(), QStringLiteral("Pasta"), 600, TimerItem::Paused{90.5}},
        {QUuid::createUuid(), QStringLiteral("Eggs"), 420, TimerItem::Finished{noon.addMSecs(-1750), false}},
    };
    for (const TimerItem& item : items) {
        EXPECT_EQ(decoded(encoded(item)), item);
        EXPECT_EQ(encoded(item).contains("\"name\""), item.name.has_value());
    }
}

TEST(TimerItemJson, ReadsANullNameAndIgnoresUnknownKeys)
{
    const TimerItem item = decoded(R"({"duration":60,"id":"6a2f41a3-c54c-4c3b-8f3b-1c2d3e4f5a6b","name":null,)"
                                   R"("extra":1,"state":{"paused":{"remaining":3,"x":2},"note":"y"}})");
    EXPECT_EQ(item, (TimerItem{fixedId(), std::nullopt, 60, TimerItem::Paused{3}}));
}

TEST(TimerItemJson, RefusesStateObjectsWithoutExactlyOneCase)
{
    for (const char* state : {R"({"running":{"endsAt":1},"paused":{"remaining":2}})", R"({})", R"({"other":{}})"}) {
        const QByteArray json = QByteArray(R"({"duration":60,"id":"6A2F41A3-C54C-4C3B-8F3B-1C2D3E4F5A6B","state":)")
            + state + "}";
        try {
            decoded(json);
            ADD_FAILURE() << state;
        } catch (const vl::support::DecodingError& error) {
            EXPECT_EQ(error.category(), vl::support::DecodingError::Category::typeMismatch);
            EXPECT_EQ(error.debugDescription(), QStringLiteral("Invalid number of keys found, expected one."));
        }
    }
}

TEST(TimerItemJson, RefusesMissingOrMistypedFields)
{
    const char* broken[] = {
        R"({"id":"6A2F41A3-C54C-4C3B-8F3B-1C2D3E4F5A6B","state":{"paused":{"remaining":2}}})",
        R"({"duration":"60","id":"6A2F41A3-C54C-4C3B-8F3B-1C2D3E4F5A6B","state":{"paused":{"remaining":2}}})",
        R"({"duration":60,"id":"not-a-uuid","state":{"paused":{"remaining":2}}})",
        R"({"duration":60,"id":"6A2F41A3-C54C-4C3B-8F3B-1C2D3E4F5A6B","state":{"finished":{"at":2}}})",
        R"({"duration":60,"id":"6A2F41A3-C54C-4C3B-8F3B-1C2D3E4F5A6B"})",
    };
    for (const char* json : broken)
        EXPECT_THROW(decoded(json), vl::support::DecodingError) << json;
}

TEST(TimerItem, PauseAndResumeKeepTheRemainingTime)
{
    TimerItem item{QUuid::createUuid(), QStringLiteral("tea"), 300, TimerItem::Running{noon.addMSecs(90500)}};
    item.togglePause(noon);
    EXPECT_EQ(item.state, TimerItem::State(TimerItem::Paused{90.5}));
    const QDateTime later = noon.addSecs(3600);
    item.togglePause(later);
    EXPECT_EQ(item.state, TimerItem::State(TimerItem::Running{later.addMSecs(90500)}));
    EXPECT_EQ(item.name, QStringLiteral("tea"));
    EXPECT_EQ(item.duration, 300);

    TimerItem late{QUuid::createUuid(), std::nullopt, 60, TimerItem::Running{noon.addSecs(-5)}};
    late.togglePause(noon);
    EXPECT_EQ(late.state, TimerItem::State(TimerItem::Paused{0}));

    TimerItem finished{QUuid::createUuid(), std::nullopt, 60, TimerItem::Finished{noon, false}};
    const TimerItem before = finished;
    finished.togglePause(noon);
    EXPECT_EQ(finished, before);
}

TEST(TimerItemTexts, DurationText)
{
    const std::pair<double, const char*> cases[] = {
        {90, "1 min 30 sec"}, {3600, "1 hr"},           {3661, "1 hr 1 min 1 sec"}, {86400, "24 hr"},
        {0.4, "0 sec"},       {-3, "0 sec"},            {59.5, "1 min"},            {3599.4, "59 min 59 sec"},
        {0, "0 sec"},         {7260, "2 hr 1 min"},     {45, "45 sec"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TimerItem::durationText(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(TimerItemTexts, CountdownText)
{
    const std::pair<double, const char*> cases[] = {
        {0, "0:00"},       {0.1, "0:01"},         {5, "0:05"},       {59.2, "1:00"},
        {3599, "59:59"},   {3600, "1:00:00"},     {86400, "24:00:00"}, {3661.5, "1:01:02"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TimerItem::countdownText(seconds), QString::fromUtf8(text)) << seconds;
}

TEST(TimerItemTexts, FinishedTextIsRelativeToTheDayInTheUsersZone)
{
    const QTimeZone zone("Europe/Berlin");
    ASSERT_TRUE(zone.isValid());
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    // 00:20 in Berlin on 11 March.
    const QDateTime now = QDateTime(QDate(2026, 3, 11), QTime(0, 20), zone).toUTC();
    const QDateTime earlierToday = QDateTime(QDate(2026, 3, 11), QTime(0, 5), zone);
    const QDateTime yesterdayEvening = QDateTime(QDate(2026, 3, 10), QTime(22, 10), zone);
    const QDateTime twoDaysAgo = QDateTime(QDate(2026, 3, 9), QTime(9, 0), zone);
    EXPECT_EQ(TimerItem::finishedText(earlierToday, now, zone, locale), QStringLiteral("at 00:05"));
    EXPECT_EQ(TimerItem::finishedText(yesterdayEvening, now, zone, locale), QStringLiteral("yesterday at 22:10"));
    EXPECT_EQ(TimerItem::finishedText(twoDaysAgo, now, zone, locale), QStringLiteral("on 9 Mar 2026 at 09:00"));
    // In UTC it is still 10 March (23:20), and Berlin's yesterday evening was 21:10 the same day.
    EXPECT_EQ(TimerItem::finishedText(yesterdayEvening, now, QTimeZone::utc(), locale), QStringLiteral("at 21:10"));
}

} // namespace
