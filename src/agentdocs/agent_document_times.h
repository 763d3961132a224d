#pragma once

// The time, length and date texts of agent documents. Times are whole milliseconds; arithmetic is
// on integers, divisions truncate.
#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace vl::agentdocs {

// "0:00", "59:59", "1:00:00": whole seconds, negative as 0.
QString timestampText(int milliseconds);
// "0:00.1", "1:02:03.4": rounded to tenths.
QString tenthsClockText(int milliseconds);
// "12.3 s" below a minute, else the tenths clock.
QString lengthText(int milliseconds);
// Seconds rounded to tenths, negative as 0: 1234 → 1.2, 1250 → 1.3.
double tenthsSeconds(int milliseconds);
// "1,234": digits grouped by three with commas.
QString groupedCount(qint64 count);
// A date in the given zone in one of the patterns "yyyy-MM-dd HH:mm", "yyyy-MM-dd" or "'UTC'xxxxx"
// (the zone's offset then: UTC+02:00, UTC-05:30, UTC+00:00), with the C locale's digits.
QString posixDateText(const QDateTime& date, const QTimeZone& zone, const QString& pattern);
// An internet date-time in the zone, to the second: 2025-03-04T09:15:07+01:00, or …Z at offset 0.
QString internetDateTimeText(const QDateTime& date, const QTimeZone& zone);

} // namespace vl::agentdocs
