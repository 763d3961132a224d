#pragma once

// Date-time texts of JSON answers and records: the internet date-time form (RFC 3339), with or
// without fractional seconds, such as "2024-05-01T12:30:00Z" or "2024-05-01T14:30:00.250+02:00".
#include <QDateTime>
#include <QStringView>

#include <optional>

namespace vl::core::InternetDates {

// The instant the text names, in UTC; none for any text not in that exact form: a full date,
// "T" (or "t"), a full time with seconds, an optional fraction of one or more digits (kept to the
// millisecond), and "Z" (or "z") or a "+hh:mm"/"-hh:mm" offset. A date alone, a missing offset, a blank
// instead of "T", a leap second and impossible dates are refused. Safe on any thread.
std::optional<QDateTime> parse(QStringView text);

} // namespace vl::core::InternetDates
