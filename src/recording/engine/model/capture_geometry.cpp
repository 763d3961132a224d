#include "recording/engine/model/capture_geometry.h"

#include <cmath>
#include <limits>

namespace vl::recording {

qint64 clampedInteger(double value, qint64 lower, qint64 upper, qint64 fallback)
{
    if (!std::isfinite(value))
        return fallback;
    double v = value;
    if (v <= double(lower))
        v = double(lower);
    else if (v > double(upper))
        v = double(upper);
    v = std::floor(v);
    // 2^63 is the first double that a signed 64-bit integer cannot hold.
    if (v >= 9223372036854775808.0 || v < -9223372036854775808.0)
        return v < 0 ? lower : upper;
    const qint64 whole = qint64(v);
    return std::min(std::max(whole, lower), upper);
}

namespace {

double effectiveScale(double scale)
{
    if (!std::isfinite(scale) || scale <= 1)
        return 1;
    return scale > 8 ? 8 : scale;
}

// The largest even pixel count that fits the display side.
qint64 largestEvenSide(double points, double scale)
{
    qint64 pixels = clampedInteger(std::floor(points * scale), 0, largestPixelExtent, 0);
    pixels = std::max<qint64>(pixels, 2);
    return pixels - pixels % 2;
}

qint64 wantedSide(double points, double scale, qint64 largest)
{
    qint64 wanted = clampedInteger(std::ceil(scale * points - geometrySlack), 0, largestPixelExtent, 2);
    wanted += wanted % 2;
    if (wanted < 2)
        return 2;
    return std::min(wanted, largest);
}

double snappedOrigin(double edge, double scale, qint64 pixels, double displaySide)
{
    double origin = std::floor(scale * edge + geometrySlack) / scale;
    origin = std::min(origin, displaySide - double(pixels) / scale);
    return std::max(origin, 0.0);
}

} // namespace

std::optional<CaptureGeometry> pixelAlignedArea(QRectF area, double displayWidth, double displayHeight, double scale)
{
    const double s = effectiveScale(scale);
    if (!std::isfinite(displayWidth) || displayWidth < 1 || !std::isfinite(displayHeight) || displayHeight < 1)
        return std::nullopt;
    if (displayWidth * s > double(largestPixelExtent) || displayHeight * s > double(largestPixelExtent))
        return std::nullopt;
    if (!std::isfinite(area.x()) || !std::isfinite(area.y()) || !std::isfinite(area.width()) ||
        !std::isfinite(area.height()))
        return std::nullopt;
    const QRectF clip = area.normalized().intersected(QRectF(0, 0, displayWidth, displayHeight));
    if (clip.isNull() || clip.isEmpty() || clip.width() <= 0 || clip.height() <= 0)
        return std::nullopt;

    const qint64 width = wantedSide(clip.width(), s, largestEvenSide(displayWidth, s));
    const qint64 height = wantedSide(clip.height(), s, largestEvenSide(displayHeight, s));
    const double x = snappedOrigin(clip.left(), s, width, displayWidth);
    const double y = snappedOrigin(clip.top(), s, height, displayHeight);
    return CaptureGeometry{QRectF(x, y, double(width) / s, double(height) / s), int(width), int(height)};
}

std::pair<QSet<quint32>, qint64> windowIDs(const QList<qint64>& numbers)
{
    QSet<quint32> kept;
    for (qint64 number : numbers) {
        if (number >= 1 && number <= qint64(std::numeric_limits<quint32>::max()))
            kept.insert(quint32(number));
    }
    // The numbers given minus the identifiers kept (a repeated number counts as dropped).
    return {kept, qint64(numbers.size()) - qint64(kept.size())};
}

std::uint64_t sleepNanoseconds(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0)
        return 0;
    return std::uint64_t(std::min(seconds, sleepCeilingSeconds) * 1e9);
}

std::optional<qint64> roundedTimeValue(qint32 timescale, double seconds)
{
    const double value = std::round(seconds * double(timescale));
    if (!std::isfinite(value) || value < -9223372036854775808.0 || value >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(value);
}

} // namespace vl::recording
