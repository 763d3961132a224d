#include "core/internet_dates.h"

#include <gtest/gtest.h>

namespace InternetDates = vl::core::InternetDates;

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

} // namespace

TEST(InternetDatesTest, ParsesInternetDateTimes)
{
    struct Case {
        QString text;
        QDateTime expected;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("2024-05-01T12:30:45.123Z"), utc(2024, 5, 1, 12, 30, 45, 123)},
        {QStringLiteral("2024-05-01T12:30:45Z"), utc(2024, 5, 1, 12, 30, 45)},
        {QStringLiteral("2024-05-01T14:30:45+02:00"), utc(2024, 5, 1, 12, 30, 45)},
        {QStringLiteral("2024-05-01T14:30:45.5+02:00"), utc(2024, 5, 1, 12, 30, 45, 500)},
        {QStringLiteral("2024-05-01T00:15:00-05:30"), utc(2024, 5, 1, 5, 45, 0)},
        {QStringLiteral("2024-05-01T12:30:45-00:00"), utc(2024, 5, 1, 12, 30, 45)},
        {QStringLiteral("2024-12-31T23:59:59.123456789Z"), utc(2024, 12, 31, 23, 59, 59, 123)},
        {QStringLiteral("2024-02-29t08:00:00z"), utc(2024, 2, 29, 8, 0, 0)},
        {QStringLiteral("2000-01-01T00:00:00.000+14:00"), utc(1999, 12, 31, 10, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = InternetDates::parse(c.text);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(*parsed, c.expected);
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
        EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.expected.toMSecsSinceEpoch());
    }
}

TEST(InternetDatesTest, RefusesAnythingElse)
{
    const QStringList texts = {
        QString(),
        QStringLiteral("2024-05-01"),                 // a date alone
        QStringLiteral("2024-05-01T12:30:45"),        // no offset
        QStringLiteral("2024-05-01T12:30Z"),          // no seconds
        QStringLiteral("2024-05-01 12:30:45Z"),       // blank instead of T
        QStringLiteral("2024-05-01T12:30:45.Z"),      // empty fraction
        QStringLiteral("2024-05-01T12:30:45,5Z"),     // comma fraction
        QStringLiteral("2024-05-01T12:30:45+0200"),   // offset without colon
        QStringLiteral("2024-05-01T12:30:45+02"),     // offset without minutes
        QStringLiteral("2024-05-01T12:30:45+24:00"),  // offset out of range
        QStringLiteral("2024-05-01T12:30:45Z "),      // trailing blank
        QStringLiteral(" 2024-05-01T12:30:45Z"),      // leading blank
        QStringLiteral("20240501T123045Z"),           // basic format
        QStringLiteral("2023-02-29T12:00:00Z"),       // no such day
        QStringLiteral("2024-13-01T12:00:00Z"),       // no such month
        QStringLiteral("2024-05-01T24:00:00Z"),       // hour 24
        QStringLiteral("2024-05-01T23:59:60Z"),       // leap second
        QStringLiteral("0000-01-01T00:00:00Z"),       // year zero
        QStringLiteral("2024-5-01T12:30:45Z"),        // short month
        QStringLiteral("２０２４-05-01T12:30:45Z"),    // non-ASCII digits
        QStringLiteral("2024-05-01T12:30:45ZZ"),
        QStringLiteral("not a date"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(InternetDates::parse(text), std::nullopt);
    }
}
