#include "recording/engine/model/stream_plan.h"

#include <gtest/gtest.h>

namespace {

using vl::platform::RecordingContent;
using vl::platform::RecordingFilterPlan;
using vl::recording::PlanningRequest;
using vl::recording::RecordingFailure;
using vl::recording::RecordingFailureError;
using vl::recording::RecordingTarget;
using vl::recording::StreamSource;

constexpr qint32 planOwnProcess = 500;

RecordingContent planContent()
{
    RecordingContent content;
    content.displays = {{1, QRectF(0, 0, 1512, 982), 2}, {2, QRectF(1512, 0, 1920, 1080), 1}, {3, QRectF(-1920, 0, 1920, 1200), 1}};
    content.windows = {
        {10, QRectF(100, 100, 800, 600), 0, 42, false, true},
        // Spans displays 1 and 2: most of it on display 2.
        {11, QRectF(1400, 50, 600, 400), 0, 42, false, true},
        {20, QRectF(50, 50, 300, 200), 0, planOwnProcess, false, true},  // an ordinary own window
        {21, QRectF(0, 900, 400, 60), 3, planOwnProcess, false, true},   // control bar
        {22, QRectF(0, 0, 1512, 982), 25, planOwnProcess, true, true},   // overlay (ink)
        {23, QRectF(600, 300, 200, 200), 25, planOwnProcess, true, true}, // countdown
    };
    content.applicationProcessIDs = {42, planOwnProcess};
    return content;
}

PlanningRequest planRequest(RecordingTarget target)
{
    PlanningRequest request;
    request.target = target;
    request.content = planContent();
    request.ownProcessID = planOwnProcess;
    request.overlayWindows = {22};
    request.interfaceWindows = {{21}, {23}};
    return request;
}

RecordingFailure planFailure(const PlanningRequest& request)
{
    try {
        vl::recording::planStreams(request);
    } catch (const RecordingFailureError& error) {
        return error.failure();
    }
    return RecordingFailure::noFootage;
}

TEST(StreamPlanning, WholeDisplayAtScaleTwo)
{
    const auto plans = vl::recording::planStreams(planRequest(RecordingTarget::forDisplay(1)));
    ASSERT_EQ(plans.size(), 1);
    EXPECT_EQ(plans[0].source, StreamSource::forDisplay(1));
    EXPECT_EQ(plans[0].configuration.pixelWidth, 3024);
    EXPECT_EQ(plans[0].configuration.pixelHeight, 1964);
    EXPECT_EQ(plans[0].configuration.sourceRect, QRectF(0, 0, 1512, 982));
    EXPECT_FALSE(plans[0].configuration.scalesToFit);
    EXPECT_TRUE(plans[0].configuration.includesChildWindows);
    EXPECT_FALSE(plans[0].stream);
    EXPECT_FALSE(plans[0].pending);
    // Own windows hidden but the overlay: the process is excluded except the overlay.
    EXPECT_EQ(plans[0].plan, RecordingFilterPlan::display(1, planOwnProcess, {22}));
}

TEST(StreamPlanning, LargeDisplaysAreCappedToWhatTheEncoderTakesInRealTime)
{
    struct Case {
        QRectF frame;
        double scale;
        int fps;
        int width, height;
    };
    const Case cases[] = {
        // 10240 x 5760 pixels: above 8192, then above H.264 level 5.2 at 30 fps.
        {QRectF(0, 0, 5120, 2880), 2, 30, 4096, 2304},
        {QRectF(0, 0, 5120, 2880), 1, 30, 4096, 2304},
        {QRectF(0, 0, 1920, 1080), 1, 60, 1920, 1080},
        {QRectF(0, 0, 3840, 2160), 1, 30, 3840, 2160},
        // At 60 fps at most 34,560 macroblocks a frame: scaled down keeping the aspect (checked below).
        {QRectF(0, 0, 4096, 2304), 1, 60, 0, 0},
    };
    for (const Case& c : cases) {
        PlanningRequest request = planRequest(RecordingTarget::forDisplay(1));
        request.content.displays[0] = {1, c.frame, c.scale};
        request.framesPerSecond = c.fps;
        const auto plans = vl::recording::planStreams(request);
        const auto& configuration = plans[0].configuration;
        if (c.width > 0) {
            EXPECT_EQ(configuration.pixelWidth, c.width) << c.frame.width() << "@" << c.fps;
            EXPECT_EQ(configuration.pixelHeight, c.height) << c.frame.width() << "@" << c.fps;
        } else {
            EXPECT_LT(configuration.pixelWidth, int(c.frame.width()));
            EXPECT_GT(configuration.pixelWidth, int(c.frame.width() * 0.9));
            EXPECT_NEAR(double(configuration.pixelWidth) / configuration.pixelHeight, c.frame.width() / c.frame.height(), 0.01);
            EXPECT_EQ(configuration.pixelWidth % 2, 0);
            EXPECT_EQ(configuration.pixelHeight % 2, 0);
        }
        EXPECT_EQ(configuration.sourceRect, QRectF(QPointF(0, 0), c.frame.size()));
        const int fps = c.fps;
        const qint64 macroblocks = qint64((configuration.pixelWidth + 15) / 16) * ((configuration.pixelHeight + 15) / 16);
        EXPECT_LE(macroblocks, std::min<qint64>(36864, 2073600 / fps));
    }
}

TEST(StreamPlanning, AreasWindowsAndEveryDisplay)
{
    // An area of 100.3 points at scale 2.
    auto plans = vl::recording::planStreams(planRequest(RecordingTarget::forArea(1, QRectF(10, 10, 100.3, 50))));
    EXPECT_EQ(plans[0].configuration.pixelWidth, 202);
    EXPECT_EQ(plans[0].configuration.sourceRect.width(), 101);
    EXPECT_EQ(plans[0].source, StreamSource::forArea(1, QRectF(10, 10, 100.3, 50)));

    // A window spanning two displays goes to the one it overlaps most; its frame is display-local.
    plans = vl::recording::planStreams(planRequest(RecordingTarget::forWindow(11)));
    EXPECT_EQ(plans[0].plan, RecordingFilterPlan::includingWindows(2, {11, 22}));
    EXPECT_EQ(plans[0].configuration.sourceRect, QRectF(0, 50, 488, 400));
    EXPECT_TRUE(plans[0].configuration.scalesToFit);
    EXPECT_FALSE(plans[0].configuration.includesChildWindows);

    // Every display, left to right.
    plans = vl::recording::planStreams(planRequest(RecordingTarget::forEveryDisplay()));
    ASSERT_EQ(plans.size(), 3);
    EXPECT_EQ(plans[0].source, StreamSource::forDisplay(3));
    EXPECT_EQ(plans[1].source, StreamSource::forDisplay(1));
    EXPECT_EQ(plans[2].source, StreamSource::forDisplay(2));

    const PlanningRequest unavailable[] = {
        planRequest(RecordingTarget::forDisplay(9)),
        planRequest(RecordingTarget::forWindow(20)), // the program's own window
        planRequest(RecordingTarget::forWindow(99)),
        planRequest(RecordingTarget::forArea(1, QRectF(5000, 5000, 10, 10))),
    };
    for (const PlanningRequest& request : unavailable)
        EXPECT_EQ(planFailure(request), RecordingFailure::targetUnavailable) << caseWord(request.target).toStdString();
    PlanningRequest none = planRequest(RecordingTarget::forEveryDisplay());
    none.content.displays.clear();
    EXPECT_EQ(planFailure(none), RecordingFailure::targetUnavailable);
}

TEST(StreamPlanning, OwnWindowsFilterTable)
{
    struct Case {
        vl::recording::RecordingOwnWindows own;
        bool listed = true;
        QSet<quint32> others{23};
        RecordingFilterPlan expected;
    };
    const Case cases[] = {
        // Not shown: only the overlay (and the controls when shown).
        {{false, false}, true, {23}, RecordingFilterPlan::display(1, planOwnProcess, {22})},
        {{false, true}, true, {23}, RecordingFilterPlan::display(1, planOwnProcess, {21, 22})},
        // Shown: hide the interface windows (and the controls unless shown), never the overlay.
        {{true, false}, true, {23}, RecordingFilterPlan::displayExcluding(1, {21, 23})},
        {{true, true}, true, {23}, RecordingFilterPlan::displayExcluding(1, {23})},
        // A hidden window not listed yet: exclude the process but the listed, unhidden windows.
        {{true, true}, true, {23, 77}, RecordingFilterPlan::display(1, planOwnProcess, {20, 21, 22})},
        // The program is not listed as shareable at all.
        {{true, true}, false, {23}, RecordingFilterPlan::display(1, std::nullopt, {})},
    };
    for (const Case& c : cases) {
        RecordingContent content = planContent();
        if (!c.listed)
            content.applicationProcessIDs.remove(planOwnProcess);
        EXPECT_EQ(vl::recording::ownWindowsFilter(1, content, planOwnProcess, {22}, {{21}, c.others}, c.own), c.expected)
            << c.own.showsVellumet << c.own.showsControls;
    }
}

TEST(StreamPlanning, DisplayForFrameAndKeepingWindows)
{
    const RecordingContent content = planContent();
    // Equal overlap: the first listed wins.
    const QList<RecordingContent::Display> side = {{1, QRectF(0, 0, 100, 100), 1}, {2, QRectF(100, 0, 100, 100), 1}};
    const auto* display = vl::recording::displayForFrame(side, QRectF(50, 0, 100, 10));
    ASSERT_TRUE(display);
    EXPECT_EQ(display->id, 1u);
    EXPECT_FALSE(vl::recording::displayForFrame(content.displays, QRectF(-5000, -5000, 10, 10)));

    const RecordingFilterPlan windows = RecordingFilterPlan::includingWindows(1, {10, 21, 22});
    EXPECT_EQ(vl::recording::keepingWindows(windows, 10, {22}), RecordingFilterPlan::includingWindows(1, {10, 22}));
    const RecordingFilterPlan display1 = RecordingFilterPlan::display(1, std::nullopt, {});
    EXPECT_EQ(vl::recording::keepingWindows(display1, 10, {}), display1);
}

} // namespace
