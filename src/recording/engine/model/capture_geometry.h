#pragma once

// Bounded numeric conversions and the pixel-aligned geometry of a captured display or area. None of
// these fails loudly: they clamp, fall back or answer nothing.
#include <QList>
#include <QRectF>
#include <QSet>

#include <cstdint>
#include <optional>
#include <utility>

namespace vl::recording {

constexpr qint64 largestPixelExtent = 1048576;
constexpr double geometrySlack = 0.0001;
constexpr double sleepCeilingSeconds = 3600;

// `value` rounded down into lower...upper; a non-finite value gives `fallback`.
qint64 clampedInteger(double value, qint64 lower, qint64 upper, qint64 fallback);

struct CaptureGeometry {
    // Display-local points on the display's pixel grid.
    QRectF sourceRect;
    // Even, at least 2.
    int pixelWidth = 2;
    int pixelHeight = 2;
    friend bool operator==(const CaptureGeometry&, const CaptureGeometry&) = default;
};

// `area` (display-local points) fitted to the display's pixel grid: clipped to the display, sides
// even and at least 2 pixels, origin snapped and kept inside. None when nothing usable remains.
std::optional<CaptureGeometry> pixelAlignedArea(QRectF area, double displayWidth, double displayHeight, double scale);

// The numbers that are valid window identifiers (1...2^32-1), and how many were dropped.
std::pair<QSet<quint32>, qint64> windowIDs(const QList<qint64>& numbers);

// Seconds as nanoseconds for a wait: 0 for nothing or NaN, at most an hour.
std::uint64_t sleepNanoseconds(double seconds);

// seconds × timescale rounded half away from zero; none when it does not fit 64 bits.
std::optional<qint64> roundedTimeValue(qint32 timescale, double seconds);

} // namespace vl::recording
