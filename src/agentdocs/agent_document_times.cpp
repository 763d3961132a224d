#include "agentdocs/agent_document_times.h"

#include <QLocale>

#include <cstdlib>

namespace vl::agentdocs {

namespace {

QString twoDigits(qint64 value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

QString offsetText(int offsetSeconds)
{
    const int minutes = std::abs(offsetSeconds) / 60;
    return (offsetSeconds < 0 ? QStringLiteral("-") : QStringLiteral("+")) + twoDigits(minutes / 60)
           + QStringLiteral(":") + twoDigits(minutes % 60);
}

} // namespace

QString timestampText(int milliseconds)
{
    const qint64 ms = milliseconds <= 0 ? 0 : milliseconds;
    const qint64 s = ms / 1000;
    // Put together by hand: the writer stamps every line of an hour's transcript with it.
    const auto appendTwoDigits = [](QString& text, qint64 value) {
        text += QLatin1Char(char('0' + value / 10));
        text += QLatin1Char(char('0' + value % 10));
    };
    QString text = QString::number(ms < 3600000 ? s / 60 : ms / 3600000);
    text.reserve(text.size() + 6);
    if (ms >= 3600000) {
        text += QLatin1Char(':');
        appendTwoDigits(text, (ms / 60000) % 60);
    }
    text += QLatin1Char(':');
    appendTwoDigits(text, s % 60);
    return text;
}

QString tenthsClockText(int milliseconds)
{
    const qint64 r = qint64(milliseconds < 0 ? 0 : milliseconds) + 50;
    if (r < 3600000)
        return QStringLiteral("%1:%2.%3").arg(r / 60000).arg(twoDigits((r / 1000) % 60)).arg((r / 100) % 10);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(r / 3600000)
        .arg(twoDigits((r / 60000) % 60))
        .arg(twoDigits((r / 1000) % 60))
        .arg((r / 100) % 10);
}

QString lengthText(int milliseconds)
{
    const qint64 r = qint64(milliseconds < 0 ? 0 : milliseconds) + 50;
    if (r < 60000)
        return QStringLiteral("%1.%2 s").arg(r / 1000).arg((r / 100) % 10);
    return tenthsClockText(milliseconds);
}

double tenthsSeconds(int milliseconds)
{
    const qint64 r = qint64(milliseconds < 0 ? 0 : milliseconds) + 50;
    return double(r / 100) / 10.0;
}

QString groupedCount(qint64 count)
{
    QString digits = QString::number(count < 0 ? -count : count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return count < 0 ? QStringLiteral("-") + digits : digits;
}

QString posixDateText(const QDateTime& date, const QTimeZone& zone, const QString& pattern)
{
    const QDateTime local = date.toTimeZone(zone);
    if (pattern == QLatin1String("'UTC'xxxxx"))
        return QStringLiteral("UTC") + offsetText(local.offsetFromUtc());
    return QLocale::c().toString(local, pattern);
}

QString internetDateTimeText(const QDateTime& date, const QTimeZone& zone)
{
    const QDateTime local = date.toTimeZone(zone);
    const int offset = local.offsetFromUtc();
    return QLocale::c().toString(local, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))
           + (offset == 0 ? QStringLiteral("Z") : offsetText(offset));
}

} // namespace vl::agentdocs
