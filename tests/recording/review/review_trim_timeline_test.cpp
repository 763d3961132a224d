// The trim timeline: its geometry and ruler as tables, and the widget offscreen over a review model
// of a real take folder with the simulated player: handles, selection, clicks, pills, the cached
// ruler, heights, and a screenshot.
#include "review_take_fixture.h"

#include "common/test_support.h"
#include "platform/media/media_system.h"
#include "platform/media/simulated_movie_player.h"
#include "recording/edit/ui/recording_edit_tools_bar.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_review_playback.h"
#include "recording/review/recording_trim_timeline.h"
#include "support/manual_scheduler.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

TEST(ReviewTimelineGeometryTest, PositionsTimesAndSteps)
{
    const RecordingTimelineGeometry tenSeconds{10, 700};
    EXPECT_DOUBLE_EQ(tenSeconds.span(), 668);
    EXPECT_DOUBLE_EQ(tenSeconds.x(1), 16 + 66.8);
    EXPECT_DOUBLE_EQ(timelineTimeForX(tenSeconds, 16 + 66.8 * 2.5), 2.5);
    EXPECT_DOUBLE_EQ(timelineTimeForX(tenSeconds, -50), 0);
    EXPECT_DOUBLE_EQ(timelineTimeForX(tenSeconds, 5000), 10);
    EXPECT_DOUBLE_EQ(timelineTickStep(tenSeconds), 2);

    const RecordingTimelineGeometry empty{0, 700};
    EXPECT_DOUBLE_EQ(empty.x(5), 16);
    EXPECT_DOUBLE_EQ(timelineTimeForX(empty, 400), 0);
    EXPECT_TRUE(timelineRulerTicks(empty).isEmpty());

    const RecordingTimelineGeometry narrow{10, 20};
    EXPECT_DOUBLE_EQ(narrow.span(), 1);
    EXPECT_DOUBLE_EQ(narrow.x(10), 17);

    const struct {
        double duration;
        double width;
        double step;
    } steps[] = {{10, 700, 2}, {10, 1920, 1}, {60, 700, 10}, {7200, 1920, 300}, {36000, 400, 3600}, {600, 1920, 30}};
    for (const auto& s : steps)
        EXPECT_DOUBLE_EQ(timelineTickStep({s.duration, s.width}), s.step) << s.duration << " in " << s.width;
}

TEST(ReviewTimelineGeometryTest, RulerTicksAndLabels)
{
    const QList<RecordingRulerTick> ticks = timelineRulerTicks({10, 700});
    ASSERT_EQ(ticks.size(), 26) << "every 0.4 s from 0 to 10";
    QStringList labels;
    int majors = 0;
    for (const RecordingRulerTick& tick : ticks) {
        majors += tick.major;
        if (tick.label)
            labels.append(*tick.label);
    }
    EXPECT_EQ(majors, 6);
    EXPECT_EQ(labels, (QStringList{"0:00", "0:02", "0:04", "0:06", "0:08"})) << "no label at 10, not below 10 - 0.5";
    EXPECT_NEAR(ticks[1].time, 0.4, 1e-12);

    QStringList hours;
    for (const RecordingRulerTick& tick : timelineRulerTicks({7200, 1920})) {
        if (tick.label && tick.time >= 3600)
            hours.append(*tick.label);
    }
    ASSERT_FALSE(hours.isEmpty());
    EXPECT_EQ(hours.first(), "1:00:00");
}

TEST(ReviewTimelineGeometryTest, HeightFollowsTheBlurLanes)
{
    const std::pair<int, int> heights[] = {{0, 104}, {1, 124}, {2, 148}, {3, 172}, {5, 172}};
    for (const auto& [blurs, height] : heights)
        EXPECT_EQ(timelineHeight(blurs), height) << blurs;
}

class ReviewTrimTimelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        take = reviewtesting::makeReviewTake(dir.path(), {10});
        RecordingReviewModelServices services;
        services.repositories = std::make_shared<RecordingRepositoryMemory>(dir.filePath("repositories.json"));
        model = std::make_unique<RecordingReviewModel>(RecordingReviewInput{take}, services);
        auto simulated = std::make_unique<platform::SimulatedMoviePlayer>(scheduler, 10);
        player = simulated.get();
        playback = std::make_unique<RecordingReviewPlayback>(std::move(simulated), [](const QString&) -> std::unique_ptr<platform::FrameReader> {
            throw platform::MediaError(platform::MediaError::Kind::failed, "no reader");
        });
        playback->show(take.videos[0], 0, std::nullopt, true);
        scheduler.advance(std::chrono::milliseconds(0));
        model->toggleTool(RecordingEditTool::trim);
        timeline = std::make_unique<RecordingTrimTimeline>(*model, playback.get());
        timeline->resize(700, 104);
        timeline->show();
    }

    void drag(QPoint from, QPoint to)
    {
        QTest::mousePress(timeline.get(), Qt::LeftButton, {}, from);
        const int steps = 6;
        for (int i = 1; i <= steps; ++i) {
            QMouseEvent move(QEvent::MouseMove, QPointF(from + (to - from) * i / steps), timeline->mapToGlobal(QPointF(from + (to - from) * i / steps)),
                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(timeline.get(), &move);
        }
        QTest::mouseRelease(timeline.get(), Qt::LeftButton, {}, to);
    }
    int xFor(double t) const { return int(std::lround(RecordingTimelineGeometry{10, 700}.x(t))); }

    QTemporaryDir dir;
    RecordingCapture take;
    support::ManualScheduler scheduler;
    platform::SimulatedMoviePlayer* player = nullptr;
    std::unique_ptr<RecordingReviewModel> model;
    std::unique_ptr<RecordingReviewPlayback> playback;
    std::unique_ptr<RecordingTrimTimeline> timeline;
};

TEST_F(ReviewTrimTimelineTest, HandlesDragTheTrimAsOneUndoStep)
{
    EXPECT_EQ(timeline->startHandle()->geometry(), QRect(4, 36, 12, 52));
    EXPECT_EQ(timeline->endHandle()->geometry(), QRect(684, 36, 12, 52));
    drag(QPoint(690, 60), QPoint(xFor(8), 60));
    EXPECT_NEAR(model->edits().trim.end, 8, 0.02);
    EXPECT_EQ(model->undoStack().size(), 1);
    EXPECT_NEAR(playback->recordingTime(), model->edits().trim.end - 0.05, 1e-9) << "the end drag seeks just before the end";
    // Dragging the start past the end stops where 0.5 s would be left.
    drag(QPoint(10, 60), QPoint(690, 60));
    EXPECT_GE(model->edits().trim.end - model->edits().trim.start, 0.5 - 1e-9);
    EXPECT_EQ(model->undoStack().size(), 2);
    EXPECT_DOUBLE_EQ(playback->recordingTime(), model->edits().trim.start);

    // The handles are adjustable values stepping by a second.
    QAccessibleInterface* start = QAccessible::queryAccessibleInterface(timeline->startHandle());
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(QAccessible::Name), "Trim start");
    QAccessibleValueInterface* value = start->valueInterface();
    ASSERT_NE(value, nullptr);
    model->undo();
    model->undo();
    value->setCurrentValue(value->currentValue().toDouble() + 1);
    EXPECT_DOUBLE_EQ(model->edits().trim.start, 1);
    EXPECT_EQ(start->text(QAccessible::Value), "0:01");
}

TEST_F(ReviewTrimTimelineTest, TrackDragsSelectAndShortOnesAreClicks)
{
    drag(QPoint(xFor(2), 60), QPoint(xFor(4), 60));
    ASSERT_TRUE(model->trimSelection().has_value());
    EXPECT_NEAR(model->trimSelection()->start, 2, 0.02);
    EXPECT_NEAR(model->trimSelection()->end, 4, 0.02);
    // The cut pill cuts the selection.
    RecordingTimelinePill* cutPill = nullptr;
    for (RecordingTimelinePill* pill : timeline->pills()) {
        if (pill->style() == RecordingTimelinePill::Style::cut)
            cutPill = pill;
    }
    ASSERT_NE(cutPill, nullptr);
    const RecordingTimeRange selected = *model->trimSelection();
    EXPECT_EQ(cutPill->text(), "Cut " + durationText(selected.end - selected.start)) << "a selection of about 2 s";
    QTest::mouseClick(cutPill, Qt::LeftButton);
    ASSERT_EQ(model->edits().cuts.size(), 1);
    // A 2-point drag is a click: it clears the selection and seeks.
    drag(QPoint(xFor(2), 60), QPoint(xFor(5.5), 60));
    ASSERT_TRUE(model->trimSelection().has_value());
    drag(QPoint(xFor(7), 60), QPoint(xFor(7) + 2, 60));
    EXPECT_FALSE(model->trimSelection().has_value());
    EXPECT_NEAR(playback->recordingTime(), 7, 0.04);
    const auto restorePills = [&] {
        int count = 0;
        for (RecordingTimelinePill* pill : timeline->pills())
            count += pill->style() == RecordingTimelinePill::Style::restore;
        return count;
    };
    EXPECT_EQ(restorePills(), 1);
    drag(QPoint(xFor(6), 60), QPoint(xFor(7.5), 60));
    timeline->grab().save(test::screenshotPath("review-timeline-trim-selection-and-cut"));
    // A cut outside the kept part is hatched under the shade but gets no restore pill.
    model->nudgeTrimEdge(RecordingTrimEdge::start, 5);
    EXPECT_DOUBLE_EQ(model->edits().trim.start, 5);
    EXPECT_EQ(restorePills(), 0);
}

// The time pills at the trim's edges sit on the ruler: the ruler's labels they would cover are
// left out, and the others stay.
TEST_F(ReviewTrimTimelineTest, TheRulersLabelsStayClearOfTheTrimsTimePills)
{
    model->nudgeTrimEdge(RecordingTrimEdge::start, 4);
    timeline->grab();
    QList<QRect> edges;
    for (RecordingTimelinePill* pill : timeline->pills())
        if (pill->style() == RecordingTimelinePill::Style::trim)
            edges.append(pill->geometry());
    ASSERT_EQ(edges.size(), 2);
    QStringList shown;
    for (const auto& [place, label] : timeline->rulerLabels()) {
        shown.append(label);
        for (const QRect& edge : edges)
            EXPECT_FALSE(place.intersects(QRectF(edge))) << label.toStdString();
    }
    EXPECT_EQ(shown, (QStringList{"0:00", "0:02", "0:06", "0:08"})) << "0:04 lies under the start's pill";
    timeline->grab().save(test::screenshotPath("review-timeline-edge-pills-over-the-ruler"));
}

// One take in one window: the length read-out (the label a user reads), the pill at the trim's end
// and a cut's pill write their times alike, floored to the second (65.9 s reads 1:05 everywhere).
TEST(ReviewCutPillTest, TheLengthReadOutAndThePillsOfOneTakeAgree)
{
    const struct {
        double duration;
        const char* total;
        RecordingTimeRange cut;
        const char* kept;
        const char* cutPill;
    } cases[] = {
        {65.9, "1:05", {10, 20.5}, "0:55", "0:10 cut"},
        {35.03, "0:35", {10, 13.98}, "0:31", "0:03 cut"},
        {59.99, "0:59", {1, 2.999}, "0:57", "0:01 cut"},
        {3600.7, "1:00:00", {0.5, 1.4}, "59:59", "0:00 cut"},
        {3725.5, "1:02:05", {100, 160}, "1:01:05", "1:00 cut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.duration);
        QTemporaryDir dir;
        const RecordingCapture take = reviewtesting::makeReviewTake(dir.path(), {c.duration});
        RecordingReviewModelServices services;
        services.repositories = std::make_shared<RecordingRepositoryMemory>(dir.filePath("repositories.json"));
        RecordingReviewModel model(RecordingReviewInput{take}, services);
        model.toggleTool(RecordingEditTool::trim);
        RecordingEditToolsBar bar(model);
        bar.resize(1100, bar.sizeHint().height());
        bar.show();
        RecordingTrimTimeline timeline(model, nullptr);
        timeline.resize(900, 104);
        timeline.show();
        const auto lengthLabel = [&] {
            return bar.shownOptions() ? bar.shownOptions()->findChild<QLabel*>(QStringLiteral("screencast.review.length")) : nullptr;
        };
        const auto pillTexts = [&](RecordingTimelinePill::Style style) {
            QStringList texts;
            for (RecordingTimelinePill* pill : timeline.pills())
                if (pill->style() == style)
                    texts.append(pill->text());
            return texts;
        };
        const QString total = QString::fromUtf8(c.total);
        ASSERT_NE(lengthLabel(), nullptr);
        EXPECT_EQ(lengthLabel()->accessibleName(), QStringLiteral("Length %1 of %1").arg(total));
        EXPECT_TRUE(lengthLabel()->text().contains(QStringLiteral("<b>%1</b>").arg(total))) << lengthLabel()->text().toStdString();
        EXPECT_EQ(pillTexts(RecordingTimelinePill::Style::trim), (QStringList{QStringLiteral("0:00"), total}))
            << "the end's pill and the length read-out name one time";
        model.cutSection(c.cut);
        ASSERT_EQ(model.edits().cuts.size(), 1);
        ASSERT_NE(lengthLabel(), nullptr);
        EXPECT_EQ(lengthLabel()->accessibleName(), QStringLiteral("Length %1 of %2").arg(QString::fromUtf8(c.kept), total));
        EXPECT_EQ(pillTexts(RecordingTimelinePill::Style::restore), QStringList{QString::fromUtf8(c.cutPill)});
        EXPECT_EQ(pillTexts(RecordingTimelinePill::Style::trim).last(), total);
        if (c.duration == 35.03) {
            timeline.grab();
            for (const auto& [place, label] : timeline.rulerLabels())
                for (RecordingTimelinePill* pill : timeline.pills())
                    EXPECT_FALSE(place.intersects(QRectF(pill->geometry()))) << label.toStdString();
            bar.grab().save(test::screenshotPath("review-length-after-a-cut"));
            timeline.grab().save(test::screenshotPath("review-timeline-cut-pill"));
        }
    }
}

TEST_F(ReviewTrimTimelineTest, TheRulerIsDrawnOncePerWidth)
{
    timeline->grab();
    timeline->grab();
    playback->seek(3);
    timeline->grab();
    EXPECT_EQ(timeline->rulerDraws(), 1);
    EXPECT_EQ(timeline->playheadRect().x(), xFor(3) - 6);
    timeline->resize(900, 104);
    timeline->grab();
    EXPECT_EQ(timeline->rulerDraws(), 2);
}

} // namespace
} // namespace vl::recording
