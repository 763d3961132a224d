#include "common/test_support.h"
#include "recording/edit/ui/recording_blur_lanes.h"
#include "simple_review_model.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <limits>

using vl::recording::RecordingBlurEnd;
using vl::recording::RecordingBlurLanes;
using vl::recording::RecordingBlurStrength;
using vl::recording::RecordingEdits;
using vl::recording::RecordingTimeRange;
using vl::recording::RecordingTimelineGeometry;
using vl::recording::testing::SimpleReviewModel;

namespace {

void laneMouse(QWidget* widget, QEvent::Type type, QPointF point)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void laneDrag(QWidget* widget, QPointF from, QPointF to)
{
    laneMouse(widget, QEvent::MouseButtonPress, from);
    laneMouse(widget, QEvent::MouseMove, (from + to) / 2);
    laneMouse(widget, QEvent::MouseMove, to);
    laneMouse(widget, QEvent::MouseButtonRelease, to);
}

RecordingEdits lanesEdits(int blurs, double duration = 100)
{
    RecordingEdits edits(duration, 1);
    for (int i = 0; i < blurs; ++i)
        edits.addBlur(i % 2 ? RecordingBlurStrength::low : RecordingBlurStrength::high, 0, QRectF(0.1 * i, 0.1, 0.2, 0.2));
    return edits;
}

} // namespace

TEST(RecordingBlurLanesTest, DurationText)
{
    const std::pair<double, const char*> cases[] = {{0, "0:00"},          {65.9, "1:05"},    {3599, "59:59"},
                                                     {3600, "1:00:00"},   {36000, "10:00:00"}, {-5, "0:00"},
                                                     {std::numeric_limits<double>::infinity(), "0:00"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(vl::recording::durationText(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(RecordingBlurLanesTest, LanesScrollShadingAndDrags)
{
    SimpleReviewModel model(lanesEdits(3));
    RecordingBlurLanes lanes(model);
    lanes.setTimeline({100, 632});
    lanes.show();
    EXPECT_EQ(lanes.height(), 72);
    EXPECT_EQ(lanes.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    auto* content = lanes.content();
    EXPECT_EQ(content->barRect(2), QRectF(16, 51, 600, 18));
    lanes.grab().save(vl::test::screenshotPath(QStringLiteral("recording-edit-lanes-3")));

    // A click selects, and the next strength follows.
    laneDrag(content, content->barRect(1).center(), content->barRect(1).center());
    EXPECT_EQ(model.selectedBlurID(), 2);
    EXPECT_EQ(model.nextBlurStrength(), RecordingBlurStrength::low);
    EXPECT_TRUE(model.undoStack.isEmpty());

    // Dragging the start past the end stops 0.1 s before it: one undo step.
    const QRectF bar = content->barRect(0);
    laneDrag(content, QPointF(bar.left() + 2, bar.center().y()), QPointF(2000, bar.center().y()));
    EXPECT_EQ(model.edits().displays[0].blurs[0].time, (RecordingTimeRange{99.9, 100}));
    EXPECT_EQ(model.selectedBlurID(), 1);
    EXPECT_EQ(model.undoStack.size(), 1);
    // A short blur still has a 6-point bar.
    EXPECT_DOUBLE_EQ(content->barRect(0).width(), 6);

    // Trim and a cut inside it shade; a cut outside the trim adds nothing.
    RecordingEdits trimmed = model.edits();
    ASSERT_TRUE(trimmed.setTrim(10, 90));
    ASSERT_TRUE(trimmed.addCut(40, 50));
    ASSERT_TRUE(trimmed.setTrim(10, 30));
    ASSERT_TRUE(trimmed.setTrim(10, 90));
    trimmed.cuts.append({95, 98});
    model.setEditsInPlace(trimmed);
    EXPECT_EQ(lanes.shadedRanges(), (QList<RecordingTimeRange>{{0, 10}, {90, 100}, {40, 50}}));

    // A fourth blur scrolls, still 72 points high; not editable dims and ignores drags.
    SimpleReviewModel four(lanesEdits(4));
    four.setSelectedBlurID(1);
    RecordingBlurLanes more(four);
    more.setTimeline({100, 632});
    more.show();
    EXPECT_EQ(more.height(), 72);
    EXPECT_EQ(more.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    more.grab().save(vl::test::screenshotPath(QStringLiteral("recording-edit-lanes-4")));
    more.setEditable(false);
    const QRectF first = more.content()->barRect(0);
    laneDrag(more.content(), QPointF(first.right() - 2, first.center().y()), QPointF(100, first.center().y()));
    EXPECT_EQ(four.edits().displays[0].blurs[0].time, (RecordingTimeRange{0, 100}));
    more.grab().save(vl::test::screenshotPath(QStringLiteral("recording-edit-lanes-dimmed")));

    RecordingEdits shaded = lanesEdits(3);
    ASSERT_TRUE(shaded.setTrim(20, 80));
    ASSERT_TRUE(shaded.addCut(40, 55));
    SimpleReviewModel shadedModel(shaded);
    shadedModel.setSelectedBlurID(2);
    RecordingBlurLanes shadedLanes(shadedModel);
    shadedLanes.setTimeline({100, 632});
    shadedLanes.show();
    shadedLanes.grab().save(vl::test::screenshotPath(QStringLiteral("recording-edit-lanes-shading")));

    EXPECT_EQ(content->helpText(2), QStringLiteral("Blur 3: drag its ends to change when it shows"));
}

TEST(RecordingBlurLanesTest, AccessibleValueAndTinyTake)
{
    RecordingEdits edits = lanesEdits(3, 4000);
    edits.moveBlurEdge(3, 0, RecordingBlurEnd::start, 65);
    edits.moveBlurEdge(3, 0, RecordingBlurEnd::end, 3725);
    SimpleReviewModel model(edits);
    RecordingBlurLanes lanes(model);
    lanes.setTimeline({4000, 632});
    EXPECT_EQ(lanes.content()->accessibleValue(2), QStringLiteral("1:05 to 1:02:05"));

    SimpleReviewModel tiny(lanesEdits(1, 0.05));
    RecordingBlurLanes tinyLanes(tiny);
    tinyLanes.setTimeline({0.05, 632});
    tinyLanes.show();
    const QRectF bar = tinyLanes.content()->barRect(0);
    laneDrag(tinyLanes.content(), QPointF(bar.right() - 2, bar.center().y()), QPointF(20, bar.center().y()));
    EXPECT_EQ(tiny.edits().displays[0].blurs[0].time, (RecordingTimeRange{0, 0.05}));
}
