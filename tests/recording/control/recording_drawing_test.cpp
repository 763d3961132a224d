#include "recording/control/recording_drawing.h"

#include "common/test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

const RecordingDrawingStyle drawingPen{RecordingDrawingTool::pen, RecordingDrawingColor::red, RecordingMarkLifetime::fades};

RecordingDrawingStyle drawingStyle(RecordingDrawingTool tool, RecordingMarkLifetime lifetime = RecordingMarkLifetime::fades)
{
    return {tool, RecordingDrawingColor::red, lifetime};
}

TEST(RecordingDrawingTest, MarksWorthKeepingByTool)
{
    using T = RecordingDrawingTool;
    struct Case {
        T tool;
        QPointF to;
        bool kept;
    } cases[] = {
        {T::pen, {10, 10}, false},        {T::pen, {11, 10}, true},        {T::highlighter, {10, 10}, false},
        {T::arrow, {15.9, 10}, false},    {T::arrow, {16, 10}, true},      {T::rectangle, {12.9, 13}, false},
        {T::rectangle, {13, 13}, true},
    };
    for (const auto& c : cases) {
        RecordingDrawing drawing;
        drawing.begin(1, drawingStyle(c.tool), {10, 10});
        drawing.extend(c.to);
        const auto finished = drawing.finish(5);
        ASSERT_TRUE(finished);
        EXPECT_EQ(finished->finishedAt, 5.0);
        EXPECT_EQ(drawing.marks.size(), c.kept ? 1 : 0) << toString(c.tool).toStdString() << c.to.x();
        EXPECT_FALSE(drawing.current);
    }
}

TEST(RecordingDrawingTest, ExtendDropsNearSamplesAndReturnsTheRepaintArea)
{
    RecordingDrawing drawing;
    EXPECT_FALSE(drawing.extend({1, 1}));
    drawing.begin(1, drawingPen, {10, 10});
    EXPECT_FALSE(drawing.extend({10.5, 10.5}));
    EXPECT_EQ(drawing.extend({11, 10}), QRectF(6, 6, 9, 8));

    drawing.begin(1, drawingStyle(RecordingDrawingTool::arrow), {0, 0});
    EXPECT_FALSE(drawing.extend({0, 0}));
    EXPECT_EQ(drawing.extend({10, 0}), QRectF(-22, -22, 54, 44));
    // A new mark replaced the pen stroke: nothing of it was kept.
    drawing.finish(1);
    EXPECT_EQ(drawing.marks.size(), 1);
    EXPECT_TRUE(std::holds_alternative<RecordingMark::Arrow>(drawing.marks[0].kind));
}

TEST(RecordingDrawingTest, AStrokeKeepsAtMostTwentyThousandPointsAMark)
{
    RecordingDrawing drawing;
    drawing.begin(1, drawingPen, {0, 0});
    for (int i = 1; i < RecordingDrawing::maximumPoints; ++i)
        drawing.extend({double(i % 500) * 2, double(i / 500) * 2}, 7);
    ASSERT_EQ(std::get<RecordingMark::Pen>(drawing.current->kind).points.size(), RecordingDrawing::maximumPoints);
    EXPECT_TRUE(drawing.marks.isEmpty());
    const auto area = drawing.extend({5000, 5000}, 8);
    ASSERT_EQ(drawing.marks.size(), 1);
    EXPECT_EQ(std::get<RecordingMark::Pen>(drawing.marks[0].kind).points.size(), RecordingDrawing::maximumPoints);
    EXPECT_EQ(drawing.marks[0].finishedAt, 8.0);
    const auto& continued = std::get<RecordingMark::Pen>(drawing.current->kind).points;
    EXPECT_EQ(continued.size(), 2);
    EXPECT_EQ(continued.last(), QPointF(5000, 5000));
    EXPECT_NE(drawing.current->id, drawing.marks[0].id);
    EXPECT_TRUE(area->contains(QPointF(5000, 5000)));
}

TEST(RecordingDrawingTest, FadingAndExpiry)
{
    RecordingDrawing drawing;
    drawing.begin(1, drawingPen, {0, 0});
    drawing.extend({20, 0});
    drawing.finish(10);
    drawing.begin(1, drawingStyle(RecordingDrawingTool::pen, RecordingMarkLifetime::stays), {0, 5});
    drawing.extend({20, 5});
    drawing.finish(10);
    drawing.begin(2, drawingPen, {0, 0});

    struct Case {
        double at;
        double fadingOpacity;
        int fading;
        bool unexpired;
    } cases[] = {{13, 1, 0, true}, {13.25, 0.5, 1, true}, {13.5, 0, 1, false}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(drawing.marks[0].opacity(c.at), c.fadingOpacity);
        EXPECT_EQ(drawing.marks[1].opacity(c.at), 1);
        EXPECT_EQ(drawing.fadingMarks(c.at).size(), c.fading);
        EXPECT_EQ(drawing.hasUnexpiredFadingMarks(c.at), c.unexpired);
    }
    EXPECT_EQ(drawing.visibleMarks(1, 13.5).size(), 1);
    EXPECT_EQ(drawing.visibleMarks(2, 100).size(), 1); // the mark in progress, at full opacity
    EXPECT_EQ(drawing.removeExpiredMarks(13.4).size(), 0);
    EXPECT_EQ(drawing.removeExpiredMarks(13.5).size(), 1);
    EXPECT_EQ(drawing.removeMarks({}).size(), 2);
    EXPECT_TRUE(drawing.isEmpty());
}

TEST(RecordingDrawingTest, NamesAndAPaintedScreenshot)
{
    EXPECT_EQ(recordingDrawingToolFromString(u"highlighter"), RecordingDrawingTool::highlighter);
    EXPECT_FALSE(recordingDrawingColorFromString(u"Red"));
    EXPECT_EQ(recordingMarkLifetimeFromString(u"stays"), RecordingMarkLifetime::stays);

    RecordingDrawing drawing;
    const auto add = [&drawing](RecordingDrawingTool tool, RecordingDrawingColor color, QList<QPointF> points) {
        drawing.begin(1, {tool, color, RecordingMarkLifetime::stays}, points.first());
        for (const QPointF& p : points.mid(1))
            drawing.extend(p);
        drawing.finish(0);
    };
    QList<QPointF> wave;
    for (int x = 20; x <= 300; x += 4)
        wave << QPointF(x, 60 + 30 * std::sin(x / 25.0));
    add(RecordingDrawingTool::pen, RecordingDrawingColor::red, wave);
    add(RecordingDrawingTool::highlighter, RecordingDrawingColor::yellow, {{20, 140}, {300, 140}, {300, 150}, {20, 150}});
    add(RecordingDrawingTool::arrow, RecordingDrawingColor::blue, {{40, 260}, {260, 190}});
    add(RecordingDrawingTool::rectangle, RecordingDrawingColor::green, {{330, 40}, {460, 160}});
    add(RecordingDrawingTool::arrow, RecordingDrawingColor::white, {{350, 250}, {360, 250}});

    QImage image(480, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 44, 52));
    QPainter painter(&image);
    for (const auto& visible : drawing.visibleMarks(1, 0))
        visible.mark.draw(painter, visible.opacity);
    // A half-faded pen stroke crossing itself.
    RecordingMark loop{QUuid::createUuid(), 1, RecordingMark::Pen{{{330, 200}, {460, 280}, {460, 200}, {330, 280}}},
                       RecordingDrawingColor::red, RecordingMarkLifetime::fades, 0.0};
    loop.draw(painter, 0.5);
    painter.end();
    EXPECT_TRUE(image.save(test::screenshotPath(QStringLiteral("recording-drawing-marks"))));
    // The red stroke is painted, the background untouched far from any mark.
    EXPECT_EQ(image.pixelColor(20, 60 + int(30 * std::sin(20 / 25.0))).red(), 255);
    EXPECT_EQ(image.pixelColor(470, 5), QColor(40, 44, 52));
    // Where the faded stroke crosses itself it is no darker than elsewhere on it.
    const QColor crossing = image.pixelColor(395, 240), single = image.pixelColor(362, 220);
    EXPECT_LE(std::abs(crossing.red() - single.red()) + std::abs(crossing.green() - single.green()), 16)
        << crossing.name().toStdString() << " " << single.name().toStdString();
}

} // namespace
} // namespace vl::recording
