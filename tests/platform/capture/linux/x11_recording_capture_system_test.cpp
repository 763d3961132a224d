// The X11 capture system on Xvfb with openbox, the screen split into two monitors: the content it
// lists, plans it refuses, streams that deliver frames of the configured size, leave this
// program's windows out by process, stop on request without a report, end alone when their
// monitor goes or their window closes; the numbers of the queue depth and frame rate; own window
// numbers it drops, logged once.
#include "platform/capture/linux/x11_recording_capture_system.h"

#include "platform/capture/inert_recording_capture_system.h"
#include "platform/capture/linux/recording_capture_factory.h"
#include "platform/capture/linux/x11_video_stream.h"
#include "platform/capture/simulated_capture_system.h"
#include "platform/xcb/linux/xcb_reply.h"

#include "capture_desktop.h"
#include "common/await_task.h"
#include "common/test_support.h"

#include "support/log.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <unistd.h>

namespace vl::platform {
namespace {

using Placement = vl::test::CaptureColourWindow::Placement;
constexpr int kSystemTimeoutMs = 20000;

bool systemXrandr(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// What one stream handed on, from its capture thread.
class SystemStreamProbe {
public:
    RecordingSampleHandler handler()
    {
        RecordingSampleHandler h;
        h.video = [this](const CapturedVideoFrame& frame) {
            std::lock_guard lock(mutex);
            ++frames;
            last = frame.image.copy();
            lastTime = frame.hostTime;
        };
        h.stopped = [this](RecordingFailure failure) {
            std::lock_guard lock(mutex);
            stops.push_back(failure);
        };
        return h;
    }
    int frameCount()
    {
        std::lock_guard lock(mutex);
        return frames;
    }
    QImage lastFrame()
    {
        std::lock_guard lock(mutex);
        return last;
    }
    std::vector<RecordingFailure> stopsSoFar()
    {
        std::lock_guard lock(mutex);
        return stops;
    }

private:
    std::mutex mutex;
    int frames = 0;
    QImage last;
    double lastTime = 0;
    std::vector<RecordingFailure> stops;
};

RecordingStreamConfiguration systemConfiguration(QSizeF size, int fps = 30)
{
    RecordingStreamConfiguration configuration;
    configuration.pixelWidth = static_cast<int>(size.width());
    configuration.pixelHeight = static_cast<int>(size.height());
    configuration.sourceRect = QRectF(QPointF(0, 0), size);
    configuration.framesPerSecond = fps;
    configuration.showsCursor = false;
    return configuration;
}

RecordingFailure systemFailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const RecordingFailureError& error) {
        return error.failure();
    }
    ADD_FAILURE() << "no failure thrown";
    return RecordingFailure::noFootage;
}

class X11RecordingCaptureSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        ASSERT_TRUE(desktop.startWindowManager()) << "openbox is missing; scripts/setup installs it";
        QCursor::setPos(1900, 1060);
        X11RecordingCaptureSystem::Settings settings;
        settings.ownProcessID = static_cast<qint32>(::getpid());
        system = X11RecordingCaptureSystem::connect(settings);
        ASSERT_TRUE(system);
    }

    void TearDown() override
    {
        if (split) {
            systemXrandr({QStringLiteral("--delmonitor"), QStringLiteral("vl-cap-left")});
            systemXrandr({QStringLiteral("--delmonitor"), QStringLiteral("vl-cap-right")});
        }
    }

    void splitScreen()
    {
        ASSERT_TRUE(systemXrandr({QStringLiteral("--setmonitor"), QStringLiteral("vl-cap-left"),
                                  QStringLiteral("960/480x1080/270+0+0"), QStringLiteral("none")}))
            << "xrandr is missing; scripts/setup installs it";
        ASSERT_TRUE(systemXrandr({QStringLiteral("--setmonitor"), QStringLiteral("vl-cap-right"),
                                  QStringLiteral("960/480x1080/270+960+0"), QStringLiteral("none")}));
        split = true;
    }

    RecordingContent content() { return vl::test::awaitTask(system->content()); }

    vl::test::CaptureDesktop desktop;
    std::unique_ptr<X11RecordingCaptureSystem> system;
    bool split = false;
};

TEST_F(X11RecordingCaptureSystemTest, ContentListsTheMonitorsAndTheWindowsThatNameTheirProcess)
{
    ASSERT_NO_FATAL_FAILURE(splitScreen());
    auto window = desktop.show(QColor(0, 200, 0), QRect(1100, 200, 300, 200), Placement::managed);
    ASSERT_TRUE(window);
    window->setWindowTitle(QStringLiteral("Capture content"));
    const auto ours = static_cast<quint32>(window->winId());
    RecordingContent listed;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            listed = content();
            return listed.window(ours) != nullptr && !listed.window(ours)->isUntitled;
        },
        kSystemTimeoutMs));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const quint32 left = xcb::internAtom(c, "vl-cap-left");
    const quint32 right = xcb::internAtom(c, "vl-cap-right");
    xcb_disconnect(c);
    ASSERT_EQ(listed.displays.size(), 2);
    EXPECT_EQ(listed.displays[0], (RecordingContent::Display{left, QRectF(0, 0, 960, 1080), 1.0}));
    EXPECT_EQ(listed.displays[1], (RecordingContent::Display{right, QRectF(960, 0, 960, 1080), 1.0}));
    const RecordingContent::Window* mine = listed.window(ours);
    EXPECT_EQ(mine->processID, static_cast<qint32>(::getpid()));
    EXPECT_TRUE(mine->isOnScreen);
    // The frame is the window manager's, decorations included.
    EXPECT_TRUE(mine->frame.contains(QRectF(window->geometry()))) << "frame " << mine->frame.x() << "," << mine->frame.y();
    EXPECT_GT(mine->frame.height(), window->height());
    EXPECT_TRUE(listed.applicationProcessIDs.contains(static_cast<qint32>(::getpid())));
    EXPECT_TRUE(listed.source);
    EXPECT_TRUE(system->ownWindowNumbers().contains(ours));
    EXPECT_EQ(system->windowFrame(ours), std::optional<QRectF>(mine->frame));
    EXPECT_EQ(system->isWindowOnScreen(ours), std::optional<bool>(true));
    EXPECT_EQ(system->isWindowOnScreen(0x7ffffff0u), std::optional<bool>(false)) << "BadWindow: not there";
    EXPECT_EQ(system->windowFrame(0x7ffffff0u), std::nullopt);
    window->hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !system->windowFrame(ours).has_value(); }, kSystemTimeoutMs))
        << "an unmapped window has no frame on the screen";
}

TEST_F(X11RecordingCaptureSystemTest, PlansNamingWhatTheContentLacksAreRefused)
{
    const RecordingContent listed = content();
    ASSERT_FALSE(listed.displays.isEmpty());
    const quint32 display = listed.displays.front().id;
    SystemStreamProbe probe;
    const auto configuration = systemConfiguration(QSizeF(640, 480));
    EXPECT_EQ(systemFailureOf([&] {
                  system->makeStream(RecordingFilterPlan::displayExcluding(display, {0x7ffffff0u}), configuration, listed,
                                     probe.handler());
              }),
              RecordingFailure::targetUnavailable)
        << "a vanished window is not quietly left in";
    EXPECT_EQ(systemFailureOf([&] {
                  system->makeStream(RecordingFilterPlan::includingWindows(display, {}), configuration, listed, probe.handler());
              }),
              RecordingFailure::targetUnavailable);
    EXPECT_EQ(systemFailureOf([&] {
                  system->makeStream(RecordingFilterPlan::display(display + 1000, std::nullopt, {}), configuration, listed,
                                     probe.handler());
              }),
              RecordingFailure::targetUnavailable);
    EXPECT_EQ(systemFailureOf([&] {
                  system->makeStream(RecordingFilterPlan::display(display, std::nullopt, {}), configuration, RecordingContent{},
                                     probe.handler());
              }),
              RecordingFailure::targetUnavailable)
        << "a snapshot of another backend";
    // A display plan without a process excludes nothing, even with excepted windows.
    const auto stream = system->makeStream(RecordingFilterPlan::display(display, std::nullopt, {0x7ffffff0u}), configuration,
                                           listed, probe.handler());
    ASSERT_TRUE(stream);
    vl::test::awaitTask(stream->start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.frameCount() >= 1; }, kSystemTimeoutMs));
    EXPECT_EQ(probe.lastFrame().size(), QSize(640, 480));
    vl::test::awaitTask(stream->stop());
    // A stop on request is never reported as the stream stopping by itself.
    EXPECT_TRUE(probe.stopsSoFar().empty());
}

TEST_F(X11RecordingCaptureSystemTest, ThisProgramsWindowsAreLeftOutByProcessButTheKeptOnes)
{
    auto green = desktop.show(QColor(0, 200, 0), QRect(50, 50, 600, 400), Placement::exact);
    auto ours = desktop.show(QColor(220, 0, 0), QRect(100, 100, 150, 100), Placement::exact);
    auto kept = desktop.show(QColor(0, 0, 220), QRect(300, 100, 150, 100), Placement::exact);
    ASSERT_TRUE(green && ours && kept);
    const RecordingContent listed = content();
    const quint32 display = listed.displays.front().id;
    SystemStreamProbe probe;
    // The green window stands for another application here: it is kept like an overlay would be.
    const auto stream = system->makeStream(
        RecordingFilterPlan::display(display, static_cast<qint32>(::getpid()),
                                     {static_cast<quint32>(green->winId()), static_cast<quint32>(kept->winId())}),
        systemConfiguration(QSizeF(800, 600)), listed, probe.handler());
    vl::test::awaitTask(stream->start());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage frame = probe.lastFrame();
            return !frame.isNull() && frame.pixel(150, 150) == qRgb(0, 200, 0) && frame.pixel(350, 150) == qRgb(0, 0, 220);
        },
        kSystemTimeoutMs))
        << "our window left out, the kept one shown";
    probe.lastFrame().save(vl::test::screenshotPath("capture-system-own-left-out"));
    vl::test::awaitTask(stream->stop());
}

TEST_F(X11RecordingCaptureSystemTest, AMonitorRemovedMidTakeEndsItsStreamAlone)
{
    ASSERT_NO_FATAL_FAILURE(splitScreen());
    const RecordingContent listed = content();
    ASSERT_EQ(listed.displays.size(), 2);
    SystemStreamProbe leftProbe;
    SystemStreamProbe rightProbe;
    const auto leftStream = system->makeStream(RecordingFilterPlan::display(listed.displays[0].id, std::nullopt, {}),
                                               systemConfiguration(QSizeF(960, 1080)), listed, leftProbe.handler());
    // The pointer moving over it gives it new frames.
    auto withCursor = systemConfiguration(QSizeF(960, 1080));
    withCursor.showsCursor = true;
    const auto rightStream = system->makeStream(RecordingFilterPlan::display(listed.displays[1].id, std::nullopt, {}),
                                                withCursor, listed, rightProbe.handler());
    vl::test::awaitTask(leftStream->start());
    vl::test::awaitTask(rightStream->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return leftProbe.frameCount() >= 1 && rightProbe.frameCount() >= 1; }, kSystemTimeoutMs));
    ASSERT_TRUE(systemXrandr({QStringLiteral("--delmonitor"), QStringLiteral("vl-cap-left")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !leftProbe.stopsSoFar().empty(); }, kSystemTimeoutMs));
    EXPECT_EQ(leftProbe.stopsSoFar(), std::vector<RecordingFailure>{RecordingFailure::targetUnavailable});
    // The other display goes on.
    const int before = rightProbe.frameCount();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QCursor::setPos(1000 + rightProbe.frameCount() % 50, 500);
            return rightProbe.frameCount() > before + 2;
        },
        kSystemTimeoutMs));
    EXPECT_TRUE(rightProbe.stopsSoFar().empty());
    vl::test::awaitTask(leftStream->stop());
    vl::test::awaitTask(rightStream->stop());
    EXPECT_EQ(leftProbe.stopsSoFar().size(), 1u);
}

// A consumer as slow as an encoder that never finishes: it keeps every frame it is handed until
// let go, and notes each frame's time and, once per picture's memory, a sum of its pixels as first
// handed. Summing a 1080p picture again for every repeat of it would take the stream's thread long
// enough on a loaded machine that it only ever catches up on missed turns.
class SystemHoldingProbe {
public:
    RecordingSampleHandler handler()
    {
        RecordingSampleHandler h;
        h.video = [this](const CapturedVideoFrame& frame) {
            std::lock_guard lock(mutex);
            times.push_back(frame.hostTime);
            if (holding) {
                held.push_back(frame.image);
                if (const auto [slot, first] = sums.try_emplace(frame.image.constBits(), 0); first)
                    slot->second = pixelSum(frame.image);
            }
        };
        return h;
    }
    static quint64 pixelSum(const QImage& image)
    {
        quint64 sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                sum = sum * 31 + row[x];
        }
        return sum;
    }

    std::mutex mutex;
    bool holding = true;
    std::vector<QImage> held;
    std::map<const uchar*, quint64> sums;
    std::vector<double> times;
};

TEST_F(X11RecordingCaptureSystemTest, AConsumerHoldingEveryFrameGetsThePoolsDepthAndNoHeldFrameIsWrittenAgain)
{
    const RecordingContent listed = content();
    ASSERT_FALSE(listed.displays.isEmpty());
    auto configuration = systemConfiguration(QSizeF(1920, 1080), 60);
    configuration.showsCursor = true;
    SystemHoldingProbe probe;
    const auto stream = system->makeStream(RecordingFilterPlan::display(listed.displays[0].id, std::nullopt, {}),
                                           configuration, listed, probe.handler());
    const auto video = std::dynamic_pointer_cast<X11VideoStream>(stream);
    ASSERT_TRUE(video);
    const int depth = X11VideoStream::queueDepth(1920, 1080);
    vl::test::awaitTask(stream->start());
    // The pointer moves on, so every turn has a new picture; the pool runs dry.
    int step = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QCursor::setPos(200 + (++step % 400), 300);
            return video->droppedFrames() >= 10;
        },
        kSystemTimeoutMs));
    {
        std::lock_guard lock(probe.mutex);
        // A turn without a free frame shows the last picture again: the same memory, handed twice.
        std::vector<const uchar*> pictures;
        for (const QImage& image : probe.held)
            pictures.push_back(image.constBits());
        std::sort(pictures.begin(), pictures.end());
        pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
        EXPECT_EQ(int(pictures.size()), depth) << "frames in flight are bounded by the pool";
        EXPECT_GT(video->repeatedFrames(), 0);
        // Turns without a free frame wrote none of the held ones.
        for (const auto& [bits, sum] : probe.sums) {
            const auto image = std::find_if(probe.held.begin(), probe.held.end(),
                                            [bits = bits](const QImage& held) { return held.constBits() == bits; });
            ASSERT_NE(image, probe.held.end());
            EXPECT_EQ(SystemHoldingProbe::pixelSum(*image), sum) << "a held frame was written again";
        }
        probe.holding = false;
        probe.held.clear();
    }
    // Let go, the frames flow again.
    const int delivered = video->deliveredFrames();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QCursor::setPos(200 + (++step % 400), 400);
            return video->deliveredFrames() >= delivered + 10;
        },
        kSystemTimeoutMs));
    vl::test::awaitTask(stream->stop());
    std::lock_guard lock(probe.mutex);
    EXPECT_TRUE(std::is_sorted(probe.times.begin(), probe.times.end(), std::less_equal<double>()))
        << "frames are handed on in the order they were taken";
}

TEST_F(X11RecordingCaptureSystemTest, AStillScreenKeepsItsFrameRateEveryFrameOnItsOwnTurn)
{
    const RecordingContent listed = content();
    ASSERT_FALSE(listed.displays.isEmpty());
    constexpr int fps = 30;
    SystemHoldingProbe probe;
    probe.holding = false;
    const auto stream = system->makeStream(RecordingFilterPlan::display(listed.displays[0].id, std::nullopt, {}),
                                           systemConfiguration(QSizeF(640, 360), fps), listed, probe.handler());
    const auto video = std::dynamic_pointer_cast<X11VideoStream>(stream);
    ASSERT_TRUE(video);
    vl::test::awaitTask(stream->start());
    // Nothing moves: after the first picture every turn shows it again, so a player keeps the
    // take's rate and a picture that comes late is never pushed to a later time.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(probe.mutex);
            return probe.times.size() >= size_t(2 * fps);
        },
        kSystemTimeoutMs))
        << "a still screen stopped giving frames";
    vl::test::awaitTask(stream->stop());
    EXPECT_GT(video->repeatedFrames(), 0);
    std::lock_guard lock(probe.mutex);
    const double interval = X11VideoStream::frameInterval(fps);
    for (size_t i = 1; i < probe.times.size(); ++i) {
        const double turns = (probe.times[i] - probe.times[0]) / interval;
        EXPECT_NEAR(turns, std::round(turns), 1e-6) << "frame " << i << " is off its turn";
        EXPECT_GT(probe.times[i], probe.times[i - 1]) << i;
    }
}

TEST_F(X11RecordingCaptureSystemTest, AClosedWindowEndsAWindowTake)
{
    auto window = desktop.show(QColor(0, 200, 0), QRect(200, 200, 300, 200), Placement::managed);
    ASSERT_TRUE(window);
    const auto id = static_cast<quint32>(window->winId());
    RecordingContent listed;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            listed = content();
            return listed.window(id) != nullptr;
        },
        kSystemTimeoutMs));
    const QRectF frame = listed.window(id)->frame;
    auto configuration = systemConfiguration(frame.size());
    configuration.sourceRect = frame;
    configuration.scalesToFit = true;
    SystemStreamProbe probe;
    const auto stream = system->makeStream(RecordingFilterPlan::includingWindows(listed.displays.front().id, {id}),
                                           configuration, listed, probe.handler());
    vl::test::awaitTask(stream->start());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage last = probe.lastFrame();
            return !last.isNull() && last.pixel(last.width() / 2, last.height() / 2) == qRgb(0, 200, 0);
        },
        kSystemTimeoutMs));
    EXPECT_EQ(probe.lastFrame().size(), frame.size().toSize());
    window.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !probe.stopsSoFar().empty(); }, kSystemTimeoutMs));
    EXPECT_EQ(probe.stopsSoFar(), std::vector<RecordingFailure>{RecordingFailure::targetUnavailable});
    vl::test::awaitTask(stream->stop());
}

TEST(X11RecordingCaptureNumbersTest, QueueDepthAndFrameIntervalFollowTheirBounds)
{
    EXPECT_EQ(X11VideoStream::queueDepth(1920, 1080), 6);
    EXPECT_EQ(X11VideoStream::queueDepth(5120, 2880), 5);
    EXPECT_EQ(X11VideoStream::queueDepth(8192, 8192), 4);
    EXPECT_EQ(X11VideoStream::queueDepth(0, 0), 6);
    EXPECT_DOUBLE_EQ(X11VideoStream::frameInterval(0), 1.0);
    EXPECT_DOUBLE_EQ(X11VideoStream::frameInterval(240), 1.0 / 120);
    EXPECT_DOUBLE_EQ(X11VideoStream::frameInterval(30), 1.0 / 30);
}

TEST(X11RecordingCaptureOwnWindowsTest, DroppedNumbersAreLoggedOnceUntilNoneAreDropped)
{
    VL_REQUIRE_X11();
    QList<quint64> ids{5, 0, quint64(1) << 33};
    X11RecordingCaptureSystem::Settings settings;
    settings.ownWindowIds = [&] { return ids; };
    auto system = X11RecordingCaptureSystem::connect(settings);
    ASSERT_TRUE(system);
    support::ScopedLogCapture log;
    EXPECT_EQ(system->ownWindowNumbers(), QSet<quint32>{5});
    EXPECT_EQ(system->ownWindowNumbers(), QSet<quint32>{5});
    EXPECT_EQ(log.messages(QStringLiteral("screencast")), QStringList{QStringLiteral("screencast own window numbers dropped count=2")});
    ids = {5, 7};
    EXPECT_EQ(system->ownWindowNumbers(), (QSet<quint32>{5, 7}));
    ids = {0};
    EXPECT_TRUE(system->ownWindowNumbers().isEmpty());
    EXPECT_EQ(log.messages(QStringLiteral("screencast")).size(), 2) << "logged again after a call that dropped none";
    EXPECT_EQ(log.messages(QStringLiteral("screencast")).last(), QStringLiteral("screencast own window numbers dropped count=1"));
}

} // namespace
} // namespace vl::platform

namespace vl::platform {
namespace {

TEST(RecordingCaptureFactoryTest, EachSessionGetsItsBackend)
{
    VL_REQUIRE_X11();
    EXPECT_TRUE(dynamic_cast<X11RecordingCaptureSystem*>(makeRecordingCaptureSystem(DesktopSession::x11, {}).get()));
    const auto wayland = makeRecordingCaptureSystem(DesktopSession::wayland, {});
    ASSERT_TRUE(dynamic_cast<InertRecordingCaptureSystem*>(wayland.get()));
    // The inert twin: a take fails to start, and window questions have no answer.
    EXPECT_EQ(systemFailureOf([&] { vl::test::awaitTask(wayland->content()); }), RecordingFailure::captureFailed);
    EXPECT_EQ(systemFailureOf([&] { wayland->makeAudioStream({true, true}, {}, {}); }), RecordingFailure::captureFailed);
    EXPECT_EQ(wayland->windowFrame(1), std::nullopt);
    EXPECT_EQ(wayland->isWindowOnScreen(1), std::nullopt);
    EXPECT_TRUE(wayland->ownWindowNumbers().isEmpty());
    EXPECT_TRUE(dynamic_cast<SimulatedCaptureSystem*>(makeRecordingCaptureSystem(DesktopSession::none, {}).get()));
    X11RecordingCaptureSystem::Settings unreachable;
    unreachable.displayName = QStringLiteral(":299.9");
    EXPECT_TRUE(dynamic_cast<InertRecordingCaptureSystem*>(makeRecordingCaptureSystem(DesktopSession::x11, unreachable).get()))
        << "no X server answers";
}

} // namespace
} // namespace vl::platform
