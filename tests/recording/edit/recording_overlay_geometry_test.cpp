#include "recording/edit/recording_overlay_geometry.h"

#include <gtest/gtest.h>

using vl::recording::RecordingCropAspect;
using vl::recording::RecordingRectHandle;
using vl::recording::RecordingVideoOverlayGeometry;

namespace {
void expectRect(const QRectF& a, const QRectF& b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-6);
    EXPECT_NEAR(a.y(), b.y(), 1e-6);
    EXPECT_NEAR(a.width(), b.width(), 1e-6);
    EXPECT_NEAR(a.height(), b.height(), 1e-6);
}
} // namespace

TEST(RecordingOverlayGeometryTest, HandlesAndVideoFrame)
{
    EXPECT_EQ(vl::recording::handlePoint(RecordingRectHandle::bottom, QRectF(0.2, 0.2, 0.4, 0.6)), QPointF(0.4, 0.8));
    EXPECT_TRUE(vl::recording::isCorner(RecordingRectHandle::bottomLeft));
    EXPECT_FALSE(vl::recording::isCorner(RecordingRectHandle::top));

    RecordingVideoOverlayGeometry g{QSizeF(800, 400), QRectF(0, 0, 1, 1), QSizeF(1920, 1080)};
    expectRect(g.videoFrame(), QRectF(400 - 711.111111 / 2, 0, 711.111111, 400));
    EXPECT_NEAR(g.viewPoint({0.5, 0.5}).x(), 400, 1e-9);
    EXPECT_NEAR(g.viewPoint({0.5, 0.5}).y(), 200, 1e-9);
    EXPECT_EQ(g.unitPoint({0, 0}), QPointF(0, 0));
    EXPECT_EQ(g.unitPoint({1000, 1000}), QPointF(1, 1));
    auto half = g;
    half.shown = QRectF(0, 0, 0.5, 1);
    expectRect(half.videoFrame(), QRectF(222.222222, 0, 355.555555, 400));
    auto unknown = g;
    unknown.pixelSize = QSizeF(0, 0);
    expectRect(unknown.videoFrame(), QRectF(0, 0, 800, 400));
}

TEST(RecordingOverlayGeometryTest, FittedTable)
{
    struct Case {
        RecordingCropAspect aspect;
        QRectF rect;
        double w, h;
        QRectF expected;
    };
    const Case cases[] = {
        {RecordingCropAspect::widescreen, QRectF(0, 0, 1, 1), 1920, 1080, QRectF(0, 0, 1, 1)},
        {RecordingCropAspect::square, QRectF(0, 0, 1, 1), 1920, 1080, QRectF(0.21875, 0, 0.5625, 1)},
        {RecordingCropAspect::square, QRectF(0.9, 0.4, 0.1, 0.2), 1920, 1080, QRectF(0.4375, 0, 0.5625, 1)},
        {RecordingCropAspect::widescreen, QRectF(0.1, 0.1, 0.2, 0.1), 1000, 1000, QRectF(0, 0, 1, 0.5625)},
        {RecordingCropAspect::free, QRectF(0.1, 0.2, 0.3, 0.4), 1920, 1080, QRectF(0.1, 0.2, 0.3, 0.4)},
        {RecordingCropAspect::square, QRectF(0.1, 0.2, 0.3, 0.4), 0, 0, QRectF(0.1, 0.2, 0.3, 0.4)},
    };
    for (const auto& c : cases)
        expectRect(vl::recording::fitted(c.aspect, c.rect, c.w, c.h), c.expected);
}

TEST(RecordingOverlayGeometryTest, ResizeKeepingAspect)
{
    const QRectF start(0.1, 0.1, 0.2, 0.2);
    expectRect(vl::recording::resizeKeepingAspect(RecordingRectHandle::bottomRight, QRectF(0.1, 0.1, 0.5, 0.1), start,
                                                  1, 0.05, 1920, 1080),
               QRectF(0.1, 0.1, 0.5, 0.5 * 1920 / 1080));
    expectRect(vl::recording::resizeKeepingAspect(RecordingRectHandle::bottomRight, QRectF(0.1, 0.1, 0.95, 0.95),
                                                  start, 1, 0.05, 1920, 1080),
               QRectF(0.1, 0.1, 0.50625, 0.9));
    // An edge handle grows about the anchor's middle; the minimum holds both sides.
    const QRectF tiny = vl::recording::resizeKeepingAspect(RecordingRectHandle::right, QRectF(0.1, 0.1, 0.001, 0.2),
                                                           start, 16.0 / 9.0, 0.05, 1920, 1080);
    EXPECT_NEAR(tiny.width(), 0.05, 1e-9);
    EXPECT_NEAR(tiny.height(), 0.05, 1e-9);
    EXPECT_NEAR(tiny.center().y(), 0.2, 1e-9);
}
