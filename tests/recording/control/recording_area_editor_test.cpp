#include "recording/control/recording_area_editor.h"

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

const QRectF areaScreen(0, 0, 1000, 800);
const QRectF areaOtherScreen(1000, 0, 1000, 800);

RecordingAreaEditor areaWith(QRectF rect)
{
    return RecordingAreaEditor{rect, areaScreen, std::nullopt};
}

TEST(RecordingAreaEditorTest, DrawingAnyDirectionStopsAtTheEdgeAndSmallOnesAreDropped)
{
    RecordingAreaEditor a{std::nullopt, areaScreen, std::nullopt};
    a.begin({100, 100}, areaScreen);
    a.drag({1200, 50});
    EXPECT_EQ(*a.rect, QRectF(100, 50, 900, 50));
    a.end();
    EXPECT_EQ(*a.rect, QRectF(100, 50, 900, 50));

    RecordingAreaEditor b{std::nullopt, areaScreen, std::nullopt};
    b.begin({1000 + 0.0, 100}, areaScreen); // clamped onto the edge
    b.drag({100, 50});
    EXPECT_EQ(*b.rect, QRectF(100, 50, 900, 50));

    struct Case {
        double width;
        bool kept;
    } cases[] = {{0, false}, {23, false}, {24, true}};
    for (const auto& c : cases) {
        RecordingAreaEditor e{std::nullopt, areaScreen, std::nullopt};
        e.begin({300, 300}, areaScreen);
        e.drag({300 + c.width, 400});
        e.end();
        EXPECT_EQ(e.rect.has_value(), c.kept) << c.width;
        EXPECT_FALSE(e.gesture);
    }
}

TEST(RecordingAreaEditorTest, PressChoosesResizeMoveOrANewArea)
{
    auto a = areaWith({100, 100, 200, 100});
    a.begin({90, 90}, areaScreen); // within 12 of the bottom-left corner, outside the area
    EXPECT_EQ(a.gesture, RecordingAreaEditor::Gesture(RecordingAreaEditor::Resizing{RecordingAreaEditor::Handle::bottomLeft}));

    a = areaWith({100, 100, 200, 100});
    a.begin({150, 150}, areaScreen);
    EXPECT_EQ(a.gesture, RecordingAreaEditor::Gesture(RecordingAreaEditor::Moving{{50, 50}}));

    // A small area: the corner's hit square wins over the edge's.
    a = areaWith({100, 100, 10, 10});
    EXPECT_EQ(a.handleAt({105, 110}), RecordingAreaEditor::Handle::topLeft);

    a = areaWith({100, 100, 200, 100});
    a.begin({1500, 400}, areaOtherScreen);
    EXPECT_EQ(a.bounds, areaOtherScreen);
    EXPECT_EQ(*a.rect, QRectF(1500, 400, 0, 0));
    EXPECT_TRUE(a.isDrawing());
}

TEST(RecordingAreaEditorTest, MovingKeepsTheAreaWholeOnTheScreen)
{
    auto a = areaWith({100, 100, 200, 100});
    a.begin({150, 150}, areaScreen);
    a.drag({5000, -5000});
    EXPECT_EQ(*a.rect, QRectF(800, 0, 200, 100));
}

TEST(RecordingAreaEditorTest, ResizingEdgesCornersAndRelease)
{
    using H = RecordingAreaEditor::Handle;
    const QRectF r(100, 100, 200, 100);
    struct Case {
        H handle;
        QPointF to;
        QRectF expected;
    } cases[] = {
        {H::top, {0, 50}, QRectF(100, 100, 200, 24)},       // past the bottom: 24 high
        {H::bottom, {0, 500}, QRectF(100, 176, 200, 24)},
        {H::left, {900, 0}, QRectF(276, 100, 24, 100)},
        {H::right, {500, 0}, QRectF(100, 100, 400, 100)},
        {H::topLeft, {400, 50}, QRectF(300, 50, 100, 50)},  // flips around the fixed corner
        {H::bottomRight, {50, 300}, QRectF(50, 200, 50, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingAreaEditor::resized(c.handle, r, c.to), c.expected) << int(c.handle);

    // A corner dragged down to 10x10 at the screen's corner: 24x24 on release, inside the screen.
    auto a = areaWith({900, 700, 100, 100});
    a.begin({1000, 700}, areaScreen); // bottom-right corner
    a.drag({1000, 790});
    a.drag({910, 790});
    EXPECT_EQ(*a.rect, QRectF(900, 790, 10, 10));
    a.end();
    EXPECT_EQ(*a.rect, QRectF(900, 776, 24, 24));
}

TEST(RecordingAreaEditorTest, HandlesAndClamping)
{
    EXPECT_TRUE(RecordingAreaEditor{}.handleFrames().empty());
    const auto frames = areaWith({100, 100, 200, 100}).handleFrames();
    EXPECT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames.at(RecordingAreaEditor::Handle::top), QRectF(196, 196, 8, 8));
    // A remembered area larger than its screen is cut to it and placed inside.
    EXPECT_EQ(RecordingAreaEditor::clamped({-50, 100, 5000, 300}, areaScreen), QRectF(0, 100, 1000, 300));
}

} // namespace
} // namespace vl::recording
