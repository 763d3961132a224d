// The placements of every window action, on one display and on a second one beside it, with a
// usable area that a panel shrinks and sizes that do not halve evenly.
#include "capabilities/windows/window_action_geometry.h"

#include <gtest/gtest.h>

#include <QRectF>

namespace vl::windows {
namespace {

using A = shortcuts::WindowAction;

struct PlacementCase {
    A action;
    // The expected frame as fractions of the usable area: x and y offsets, width, height (y up).
    double x, y, width, height;
};

// Every placement action, written as the share of the usable area it takes.
const PlacementCase kGeometryPlacements[] = {
    {A::left, 0, 0, 0.5, 1},
    {A::right, 0.5, 0, 0.5, 1},
    {A::centerHalf, 0.25, 0, 0.5, 1},
    {A::top, 0, 0.5, 1, 0.5},
    {A::bottom, 0, 0, 1, 0.5},
    {A::upperLeft, 0, 0.5, 0.5, 0.5},
    {A::upperRight, 0.5, 0.5, 0.5, 0.5},
    {A::lowerLeft, 0, 0, 0.5, 0.5},
    {A::lowerRight, 0.5, 0, 0.5, 0.5},
    {A::maximize, 0, 0, 1, 1},
    {A::firstThird, 0, 0, 1.0 / 3, 1},
    {A::centerThird, 1.0 / 3, 0, 1.0 / 3, 1},
    {A::lastThird, 2.0 / 3, 0, 1.0 / 3, 1},
    {A::firstTwoThirds, 0, 0, 2.0 / 3, 1},
    {A::lastTwoThirds, 1.0 / 3, 0, 2.0 / 3, 1},
    {A::topLeftSixth, 0, 0.5, 1.0 / 3, 0.5},
    {A::topCenterSixth, 1.0 / 3, 0.5, 1.0 / 3, 0.5},
    {A::topRightSixth, 2.0 / 3, 0.5, 1.0 / 3, 0.5},
    {A::bottomLeftSixth, 0, 0, 1.0 / 3, 0.5},
    {A::bottomCenterSixth, 1.0 / 3, 0, 1.0 / 3, 0.5},
    {A::bottomRightSixth, 2.0 / 3, 0, 1.0 / 3, 0.5},
    {A::lastFourth, 0.75, 0, 0.25, 1},
    {A::firstThreeFourths, 0, 0, 0.75, 1},
    {A::lastThreeFourths, 0.25, 0, 0.75, 1},
};

// Usable areas: a display alone, one whose bottom panel takes 25 pixels, the right one of two
// displays side by side (odd sizes), and one left of the primary.
const QRectF kGeometryAreas[] = {
    QRectF(0, 0, 1440, 875),
    QRectF(0, 25, 1920, 1055),
    QRectF(1920, 0, 1279, 1023),
    QRectF(-1920, 40, 1920, 1040),
};

TEST(WindowActionGeometry, EveryPlacementTakesItsShareOfTheUsableArea)
{
    const QRectF window(100, 100, 640, 480);
    for (const QRectF& v : kGeometryAreas) {
        for (const PlacementCase& c : kGeometryPlacements) {
            const QRectF frame = targetFrame(c.action, v, window);
            SCOPED_TRACE(shortcuts::toString(c.action).toStdString());
            EXPECT_NEAR(frame.x(), v.x() + v.width() * c.x, 1e-9);
            EXPECT_NEAR(frame.y(), v.y() + v.height() * c.y, 1e-9);
            EXPECT_NEAR(frame.width(), v.width() * c.width, 1e-9);
            EXPECT_NEAR(frame.height(), v.height() * c.height, 1e-9);
        }
    }
}

TEST(WindowActionGeometry, HalvesOfOddSizesKeepTheirFractionAndThirdsTileExactly)
{
    const QRectF v(0, 0, 1440, 875);
    EXPECT_EQ(targetFrame(A::left, v, {}), QRectF(0, 0, 720, 875));
    EXPECT_EQ(targetFrame(A::top, v, {}), QRectF(0, 437.5, 1440, 437.5));
    const QRectF w(0, 0, 1000, 500);
    const QRectF first = targetFrame(A::firstThird, w, {});
    const QRectF center = targetFrame(A::centerThird, w, {});
    const QRectF last = targetFrame(A::lastThird, w, {});
    EXPECT_DOUBLE_EQ(last.x(), (1000.0 + 1000.0) / 3);
    EXPECT_DOUBLE_EQ(last.width(), 1000.0 / 3);
    EXPECT_DOUBLE_EQ(first.x() + first.width(), center.x());
    EXPECT_NEAR(last.x() + last.width(), 1000, 1e-9);
}

TEST(WindowActionGeometry, SmallerAndLargerStepAboutTheWindowsCentre)
{
    const QRectF v(0, 0, 1440, 875);
    struct Step {
        A action;
        QRectF window;
        QRectF expected;
    };
    const Step steps[] = {
        // Grows to the smallest size.
        {A::smaller, QRectF(100, 100, 300, 200), QRectF(90, 80, 320, 240)},
        {A::smaller, QRectF(100, 100, 1000, 800), QRectF(150, 140, 900, 720)},
        // Already as wide as the area: keeps the width, cut at the area's edges.
        {A::larger, QRectF(0, 100, 1440, 400), QRectF(0, 80, 1440, 440)},
        // Touches the right edge: cut there, no longer centred.
        {A::larger, QRectF(1040, 100, 400, 400), QRectF(1020, 80, 420, 440)},
        {A::center, QRectF(0, 0, 400, 300), QRectF(520, 287.5, 400, 300)},
        // Wider than the area: starts left of it.
        {A::center, QRectF(0, 0, 1600, 300), QRectF(-80, 287.5, 1600, 300)},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(shortcuts::toString(step.action).toStdString());
        const QRectF frame = targetFrame(step.action, v, step.window);
        EXPECT_NEAR(frame.x(), step.expected.x(), 1e-9);
        EXPECT_NEAR(frame.y(), step.expected.y(), 1e-9);
        EXPECT_NEAR(frame.width(), step.expected.width(), 1e-9);
        EXPECT_NEAR(frame.height(), step.expected.height(), 1e-9);
    }
}

TEST(WindowActionGeometry, TheMoversOwnActionsPassTheWindowThrough)
{
    const QRectF window(33, 44, 555, 666);
    for (const A action : {A::restore, A::nextDisplay, A::previousDisplay})
        EXPECT_EQ(targetFrame(action, QRectF(0, 0, 1440, 875), window), window);
}

TEST(WindowActionGeometry, PreviewsAreTheTargetFramesOfAUnitScreenFlipped)
{
    const QRectF unit(0, 0, 1, 1);
    for (const PlacementCase& c : kGeometryPlacements) {
        SCOPED_TRACE(shortcuts::toString(c.action).toStdString());
        const QRectF frame = targetFrame(c.action, unit, {});
        const auto preview = shortcuts::preview(c.action);
        const auto* region = std::get_if<shortcuts::WindowActionPreview::Region>(&preview.kind);
        ASSERT_NE(region, nullptr);
        EXPECT_NEAR(region->x, frame.x(), 1e-12);
        EXPECT_NEAR(region->y, 1 - frame.y() - frame.height(), 1e-12);
        EXPECT_NEAR(region->width, frame.width(), 1e-12);
        EXPECT_NEAR(region->height, frame.height(), 1e-12);
    }
    EXPECT_EQ(shortcuts::preview(A::center), shortcuts::WindowActionPreview::region(0.25, 0.25, 0.5, 0.5));
    EXPECT_EQ(shortcuts::preview(A::smaller), shortcuts::WindowActionPreview::symbol(QStringLiteral("minus")));
    EXPECT_EQ(shortcuts::preview(A::nextDisplay), shortcuts::WindowActionPreview::symbol(QStringLiteral("chevron.right.2")));
}

} // namespace
} // namespace vl::windows
