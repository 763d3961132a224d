#include "core/internet_dates.h"

#include <QDate>
#include <QTime>

#include <string_view>

namespace vl::core::InternetDates {

namespace {

// Reads the text position by position: Qt's ISO 8601 reader is more lenient than the internet
// profile (it takes a date alone, a missing offset, a comma before the fraction, "24:00").
class Reader {
public:
    explicit Reader(QStringView text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_position == m_text.size(); }

    // Exactly `count` ASCII digits.
    std::optional<int> digits(int count)
    {
        if (m_position + count > m_text.size())
            return std::nullopt;
        int value = 0;
        for (int i = 0; i < count; ++i) {
            const QChar c = m_text[m_position + i];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            value = value * 10 + (c.unicode() - u'0');
        }
        m_position += count;
        return value;
    }

    bool skip(char16_t expected)
    {
        if (atEnd() || m_text[m_position] != QChar(expected))
            return false;
        ++m_position;
        return true;
    }

    // One of the given characters, or none.
    std::optional<char16_t> oneOf(std::u16string_view choices)
    {
        if (atEnd())
            return std::nullopt;
        const char16_t c = m_text[m_position].unicode();
        if (choices.find(c) == std::u16string_view::npos)
            return std::nullopt;
        ++m_position;
        return c;
    }

    // One or more digits after the decimal point, as milliseconds (further digits are dropped).
    std::optional<int> fractionMilliseconds()
    {
        int milliseconds = 0;
        int count = 0;
        while (!atEnd()) {
            const QChar c = m_text[m_position];
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                break;
            if (count < 3)
                milliseconds = milliseconds * 10 + (c.unicode() - u'0');
            ++count;
            ++m_position;
        }
        if (count == 0)
            return std::nullopt;
        for (int i = count; i < 3; ++i)
            milliseconds *= 10;
        return milliseconds;
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
};

} // namespace

std::optional<QDateTime> parse(QStringView text)
{
    Reader reader(text);
    const auto year = reader.digits(4);
    if (!year || !reader.skip(u'-'))
        return std::nullopt;
    const auto month = reader.digits(2);
    if (!month || !reader.skip(u'-'))
        return std::nullopt;
    const auto day = reader.digits(2);
    if (!day || !reader.oneOf(u"Tt"))
        return std::nullopt;
    const auto hour = reader.digits(2);
    if (!hour || !reader.skip(u':'))
        return std::nullopt;
    const auto minute = reader.digits(2);
    if (!minute || !reader.skip(u':'))
        return std::nullopt;
    const auto second = reader.digits(2);
    if (!second)
        return std::nullopt;
    int milliseconds = 0;
    if (reader.skip(u'.')) {
        const auto fraction = reader.fractionMilliseconds();
        if (!fraction)
            return std::nullopt;
        milliseconds = *fraction;
    }

    const auto zone = reader.oneOf(u"Zz+-");
    if (!zone)
        return std::nullopt;
    int offsetSeconds = 0;
    if (*zone == u'+' || *zone == u'-') {
        const auto offsetHours = reader.digits(2);
        if (!offsetHours || !reader.skip(u':'))
            return std::nullopt;
        const auto offsetMinutes = reader.digits(2);
        if (!offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (*offsetHours * 60 + *offsetMinutes) * 60 * (*zone == u'-' ? -1 : 1);
    }
    if (!reader.atEnd())
        return std::nullopt;

    // QDate and QTime refuse impossible values (February 30th, hour 24, second 60, year 0).
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second, milliseconds);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
}

} // namespace vl::core::InternetDates
