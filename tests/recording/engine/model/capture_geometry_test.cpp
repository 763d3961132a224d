#include "recording/engine/model/capture_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vl::recording::CaptureGeometry;
using vl::recording::clampedInteger;
using vl::recording::pixelAlignedArea;

TEST(CaptureGeometryClamp, BoundsFallbacksAndHugeValues)
{
    struct Case {
        double value;
        qint64 lower, upper, fallback, expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {2.9, 0, 10, 7, 2},
        {-5, 0, 10, 7, 0},
        {inf, 0, 10, 7, 7},
        {-inf, 0, 10, 7, 7},
        {std::nan(""), 0, 10, 7, 7},
        {1e300, 0, 10, 7, 10},
        {1e300, 0, std::numeric_limits<qint64>::max(), 0, std::numeric_limits<qint64>::max()},
        {-1e300, std::numeric_limits<qint64>::min(), 0, 5, std::numeric_limits<qint64>::min()},
        {5e7, 2000000, 40000000, 2000000, 40000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampedInteger(c.value, c.lower, c.upper, c.fallback), c.expected) << c.value;
}

TEST(CaptureGeometryArea, PixelGridSnappingClippingAndScales)
{
    struct Case {
        QRectF area;
        double width, height, scale;
        std::optional<CaptureGeometry> expected;
    };
    const Case cases[] = {
        // 200.6 and 100.4 pixels rounded up, then to even.
        {QRectF(0, 0, 100.3, 50.2), 1440, 900, 2, CaptureGeometry{QRectF(0, 0, 101, 51), 202, 102}},
        // Whole display at scale 2.
        {QRectF(0, 0, 1512, 982), 1512, 982, 2, CaptureGeometry{QRectF(0, 0, 1512, 982), 3024, 1964}},
        // 39 points ending at the right edge become 40 pixels moved 1 point left.
        {QRectF(61, 0, 39, 10), 100, 100, 1, CaptureGeometry{QRectF(60, 0, 40, 10), 40, 10}},
        // Sticking out: clipped to the display.
        {QRectF(-10, -10, 50, 30), 100, 100, 1, CaptureGeometry{QRectF(0, 0, 40, 20), 40, 20}},
        // Wholly outside.
        {QRectF(200, 200, 10, 10), 100, 100, 1, std::nullopt},
        // Narrower than a pixel.
        {QRectF(5, 5, 0.3, 0.3), 100, 100, 1, CaptureGeometry{QRectF(5, 5, 2, 2), 2, 2}},
        // Scale 0, NaN and 16 become 1, 1 and 8.
        {QRectF(0, 0, 10, 10), 100, 100, 0, CaptureGeometry{QRectF(0, 0, 10, 10), 10, 10}},
        {QRectF(0, 0, 10, 10), 100, 100, std::nan(""), CaptureGeometry{QRectF(0, 0, 10, 10), 10, 10}},
        {QRectF(0, 0, 10, 10), 100, 100, 16, CaptureGeometry{QRectF(0, 0, 10, 10), 80, 80}},
        // Negative sizes are standardised.
        {QRectF(50, 50, -20, -10), 100, 100, 1, CaptureGeometry{QRectF(30, 40, 20, 10), 20, 10}},
        // Unusable displays and areas.
        {QRectF(0, 0, 10, 10), 0.5, 100, 1, std::nullopt},
        {QRectF(0, 0, 10, 10), 2e6, 100, 1, std::nullopt},
        {QRectF(std::nan(""), 0, 10, 10), 100, 100, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto result = pixelAlignedArea(c.area, c.width, c.height, c.scale);
        EXPECT_EQ(result.has_value(), c.expected.has_value()) << c.area.x() << "," << c.area.width();
        if (result && c.expected) {
            EXPECT_EQ(result->pixelWidth, c.expected->pixelWidth);
            EXPECT_EQ(result->pixelHeight, c.expected->pixelHeight);
            EXPECT_DOUBLE_EQ(result->sourceRect.x(), c.expected->sourceRect.x());
            EXPECT_DOUBLE_EQ(result->sourceRect.y(), c.expected->sourceRect.y());
            EXPECT_DOUBLE_EQ(result->sourceRect.width(), c.expected->sourceRect.width());
            EXPECT_DOUBLE_EQ(result->sourceRect.height(), c.expected->sourceRect.height());
        }
    }
}

TEST(CaptureGeometryNumbers, WindowIdsSleepsAndTimeValues)
{
    const auto [kept, dropped] = vl::recording::windowIDs({0, 5, -3, 4294967296LL});
    EXPECT_EQ(kept, QSet<quint32>{5});
    EXPECT_EQ(dropped, 3);
    EXPECT_EQ(vl::recording::windowIDs({4294967295LL}).first, QSet<quint32>{4294967295u});

    EXPECT_EQ(vl::recording::sleepNanoseconds(5000), 3600000000000ull);
    EXPECT_EQ(vl::recording::sleepNanoseconds(-1), 0ull);
    EXPECT_EQ(vl::recording::sleepNanoseconds(std::nan("")), 0ull);
    EXPECT_EQ(vl::recording::sleepNanoseconds(0.25), 250000000ull);

    EXPECT_EQ(vl::recording::roundedTimeValue(600, 2.0), 1200);
    EXPECT_EQ(vl::recording::roundedTimeValue(2, 0.25), 1);   // 0.5 away from zero
    EXPECT_EQ(vl::recording::roundedTimeValue(2, -0.25), -1);
    EXPECT_FALSE(vl::recording::roundedTimeValue(600, std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(vl::recording::roundedTimeValue(1000000000, 1e11));
}

} // namespace
