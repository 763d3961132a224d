#pragma once
// The one way a recording's times and lengths read: the review's length read-out, its trim and cut
// pills, its ruler and blur bars, and the ScreenGrabs cards and facts all write a time alike, so
// that two read-outs of one take in one window never disagree.
#include <QString>

namespace vl::recording {

// Seconds as "m:ss", or "h:mm:ss" from one hour up; floored (65.9 reads 1:05), clamped to
// 0 … 2^31 − 1, and 0 for a value that is not finite.
QString durationText(double seconds);

} // namespace vl::recording
