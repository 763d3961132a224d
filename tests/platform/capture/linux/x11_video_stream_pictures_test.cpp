// A real take of a changing screen on Xvfb, counted picture by picture: another client draws
// pictures of their own colours in pairs, the second a little over half a turn after the first,
// at moments that wander across the take's turns. Looked at on the turns alone, a turn that saw
// both pictures of a pair shows the second and the first is lost; the stream looks as soon as the
// screen reports a change (damage), so the pictures the screen held long enough reach the take
// (but for one a loaded machine kept it from now and then), in the order they were drawn.
#include "platform/capture/linux/x11_recording_capture_system.h"
#include "platform/capture/linux/x11_video_stream.h"

#include "common/await_task.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vl::platform {
namespace {

using PicturesClock = std::chrono::steady_clock;

// The take's rate, and the drawing: pairs of pictures this far apart, a pair this often (not a
// whole number of turns, so that pairs fall at every place of a turn).
// A slow rate gives the capture thread a tenth of a second to look at each picture however loaded
// the machine; the turns alone still lose the first picture of every pair that falls inside one.
constexpr int kPicturesPerSecond = 5;
constexpr auto kPicturesPairGap = std::chrono::milliseconds(100);
constexpr auto kPicturesPairPeriod = std::chrono::milliseconds(660);
constexpr int kPicturesPairs = 18;
// A picture counts once the screen held it this long for sure: a picture a loaded machine
// replaced at once (its drawing came late) is no picture a take could show.
constexpr double kPicturesHeldAtLeast = 0.07;
// A loaded machine (load 25 on eight cores) now and then keeps the capture thread or the X server
// from running for a tenth of a second, and a picture is lost there: one in 36 in a few runs of
// fifteen. Looking on the turns alone loses the first picture of about every second pair, eight
// to eleven of them.
constexpr int kPicturesLostAtMost = 2;
// Where the pictures are drawn, inside the recorded area.
constexpr int kPicturesX = 100, kPicturesY = 100, kPicturesSide = 200;

// Picture i's colour, as the screen's 24-bit pixel; the background is none of them.
quint32 picturesColour(int i)
{
    return (quint32(40 + 8 * (i % 24)) << 16) | (quint32(200 - 7 * (i % 24)) << 8) | quint32(30 + 4 * (i / 24));
}
constexpr quint32 kPicturesBackground = 0x101010;

// A window of another client, drawn in on a connection and a thread of its own.
class PicturesDrawer {
public:
    struct Drawn {
        // The picture was on the screen by `shown`, and not before `asked`.
        double asked = 0;
        double shown = 0;
    };

    bool open()
    {
        m_c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_c))
            return false;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const uint32_t values[] = {kPicturesBackground, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, kPicturesX, kPicturesY, kPicturesSide,
                          kPicturesSide, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        m_gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, m_gc, m_window, 0, nullptr);
        xcb_map_window(m_c, m_window);
        return roundTrip();
    }

    // Whether the window is on the screen.
    bool viewable()
    {
        auto* reply = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return shown;
    }

    // Fills the window with `colour`; when it was asked and when the server had done it.
    Drawn draw(quint32 colour)
    {
        Drawn drawn;
        drawn.asked = seconds();
        const uint32_t foreground[] = {colour};
        xcb_change_gc(m_c, m_gc, XCB_GC_FOREGROUND, foreground);
        const xcb_rectangle_t all{0, 0, kPicturesSide, kPicturesSide};
        xcb_poly_fill_rectangle(m_c, m_window, m_gc, 1, &all);
        roundTrip();
        drawn.shown = seconds();
        return drawn;
    }

    ~PicturesDrawer()
    {
        if (m_c) {
            if (m_window)
                xcb_destroy_window(m_c, m_window);
            xcb_flush(m_c);
            xcb_disconnect(m_c);
        }
    }

    static double seconds() { return std::chrono::duration<double>(PicturesClock::now().time_since_epoch()).count(); }

private:
    // A reply comes once the server has handled every request before it.
    bool roundTrip()
    {
        free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
        return !xcb_connection_has_error(m_c);
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
};

// The colour each frame shows in the middle of the drawn window, in the order handed on.
class PicturesProbe {
public:
    RecordingSampleHandler handler()
    {
        RecordingSampleHandler h;
        h.video = [this](const CapturedVideoFrame& frame) {
            const quint32 colour = frame.image.pixel(kPicturesX + kPicturesSide / 2, kPicturesY + kPicturesSide / 2) & 0xffffff;
            std::lock_guard lock(mutex);
            colours.push_back(colour);
        };
        h.stopped = [this](RecordingFailure) {
            std::lock_guard lock(mutex);
            stoppedAlone = true;
        };
        return h;
    }
    std::vector<quint32> shown()
    {
        std::lock_guard lock(mutex);
        return colours;
    }

    std::mutex mutex;
    std::vector<quint32> colours;
    bool stoppedAlone = false;
};

// The drawn window on Xvfb and a capture system of the display, and a take of its top left.
class X11VideoStreamPicturesTest : public testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        ASSERT_TRUE(drawer.open()) << "no connection to the X server";
        ASSERT_TRUE(QTest::qWaitFor([&] { return drawer.viewable(); }, 20000)) << "the drawn window never showed";
        X11RecordingCaptureSystem::Settings settings;
        settings.ownProcessID = static_cast<qint32>(::getpid());
        system = X11RecordingCaptureSystem::connect(settings);
        ASSERT_TRUE(system);
        listed = vl::test::awaitTask(system->content());
        ASSERT_FALSE(listed.displays.isEmpty());
    }

    // A take of 640x360 at `framesPerSecond`, without the cursor, started; none when it could not
    // be made. The caller holds it in a local made after what its handler reads, so that it goes first.
    std::shared_ptr<RecordingStream> startTake(int framesPerSecond, bool showsClicks, RecordingSampleHandler handler)
    {
        RecordingStreamConfiguration configuration;
        configuration.pixelWidth = 640;
        configuration.pixelHeight = 360;
        configuration.sourceRect = QRectF(0, 0, 640, 360);
        configuration.framesPerSecond = framesPerSecond;
        configuration.showsCursor = false;
        configuration.showsMouseClicks = showsClicks;
        auto stream = system->makeStream(RecordingFilterPlan::display(listed.displays.front().id, std::nullopt, {}),
                                         configuration, listed, std::move(handler));
        if (stream)
            vl::test::awaitTask(stream->start());
        return stream;
    }

    PicturesDrawer drawer;
    std::shared_ptr<X11RecordingCaptureSystem> system;
    RecordingContent listed;
};

TEST_F(X11VideoStreamPicturesTest, ThePicturesOfAScreenChangingBetweenTurnsReachTheTakeInOrder)
{
    PicturesProbe probe;
    const auto stream = startTake(kPicturesPerSecond, false, probe.handler());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = probe.shown();
            return !shown.empty() && shown.back() == kPicturesBackground;
        },
        20000))
        << "the take never showed the window";

    // The pictures, drawn on a thread of their own while this one stays out of the way.
    std::vector<PicturesDrawer::Drawn> drawn;
    std::thread drawing([&] {
        auto pair = PicturesClock::now();
        for (int i = 0; i < kPicturesPairs; ++i) {
            std::this_thread::sleep_until(pair);
            drawn.push_back(drawer.draw(picturesColour(2 * i)));
            std::this_thread::sleep_until(PicturesClock::now() + kPicturesPairGap);
            drawn.push_back(drawer.draw(picturesColour(2 * i + 1)));
            // A late pair keeps its gap to the next: the period is counted from the pair's end.
            pair = std::max(pair + kPicturesPairPeriod, PicturesClock::now() + kPicturesPairPeriod - kPicturesPairGap);
        }
    });
    drawing.join();
    // The last picture has its turns to show before the take stops.
    const quint32 lastColour = picturesColour(2 * kPicturesPairs - 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto shown = probe.shown();
            return std::find(shown.begin(), shown.end(), lastColour) != shown.end();
        },
        20000))
        << "the last picture never reached the take";
    vl::test::awaitTask(stream->stop());
    const auto video = std::dynamic_pointer_cast<X11VideoStream>(stream);
    ASSERT_TRUE(video);
    EXPECT_FALSE(probe.stoppedAlone);

    std::map<quint32, int> pictureOf;
    for (int i = 0; i < 2 * kPicturesPairs; ++i)
        pictureOf[picturesColour(i)] = i;
    ASSERT_EQ(pictureOf.size(), size_t(2 * kPicturesPairs)) << "two pictures share a colour";
    // The pictures the take showed, in the order of its frames.
    std::vector<int> order;
    for (const quint32 colour : probe.shown()) {
        const auto picture = pictureOf.find(colour);
        if (picture == pictureOf.end()) {
            EXPECT_EQ(colour, kPicturesBackground) << "a frame shows a colour that was never drawn";
            continue;
        }
        if (order.empty() || order.back() != picture->second)
            order.push_back(picture->second);
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "a picture came after a later one";
    const std::set<int> seen(order.begin(), order.end());
    int held = 0;
    std::vector<int> lost;
    std::ostringstream times;
    for (int i = 0; i < 2 * kPicturesPairs; ++i) {
        // Held at least from when it was on the screen for sure until the next was asked for.
        const double until = i + 1 < 2 * kPicturesPairs ? drawn[size_t(i + 1)].asked : drawn[size_t(i)].shown + 1;
        if (until - drawn[size_t(i)].shown < kPicturesHeldAtLeast)
            continue;
        ++held;
        if (!seen.count(i)) {
            lost.push_back(i);
            times << " " << i << " (" << int(1000 * (until - drawn[size_t(i)].shown)) << " ms)";
        }
    }
    EXPECT_GE(held, 3 * kPicturesPairs / 2) << "the drawing itself came too late to test anything";
    EXPECT_LE(int(lost.size()), kPicturesLostAtMost) << lost.size() << " of the " << held << " pictures the screen held were lost:" << times.str()
                              << "; the take showed " << seen.size() << " distinct pictures in "
                              << video->deliveredFrames() << " fresh frames";
}

// A click's ring damages nothing on the screen and fades within half a second, while a take at
// one frame a second keeps its turns a second apart: the ring of a click that comes right after a
// turn has faded by the next. The take looks at it soon after the click instead, and the next
// turn shows it.
TEST_F(X11VideoStreamPicturesTest, TheRingOfAClickRightAfterATurnReachesTheTake)
{
    // Light pixels around the click in each frame: the ring's white edge over the drawn window's
    // dark, as long as it has not faded far (a look may come a quarter turn after the one before).
    const QPoint click(kPicturesX + kPicturesSide / 2, kPicturesY + kPicturesSide / 2);
    std::mutex mutex;
    std::vector<int> ringPixels;
    RecordingSampleHandler handler;
    handler.video = [&](const CapturedVideoFrame& frame) {
        int light = 0;
        for (int y = click.y() - 40; y <= click.y() + 40; ++y)
            for (int x = click.x() - 40; x <= click.x() + 40; ++x) {
                const QColor c = frame.image.pixelColor(x, y);
                light += c.red() > 60 && c.green() > 60 && c.blue() > 60;
            }
        std::lock_guard lock(mutex);
        ringPixels.push_back(light);
    };
    const auto frames = [&] {
        std::lock_guard lock(mutex);
        return ringPixels;
    };
    const auto stream = startTake(1, true, handler);
    ASSERT_TRUE(stream);
    const auto video = std::dynamic_pointer_cast<X11VideoStream>(stream);
    ASSERT_TRUE(video);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames().size() >= 2; }, 20000)) << "the take gave no frames";
    ASSERT_EQ(frames().back(), 0) << "light pixels around the click before it";

    // Right after a turn.
    const size_t before = frames().size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames().size() > before; }, 20000));
    const size_t clickedAfter = frames().size();
    video->addClick(click);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames().size() >= clickedAfter + 3; }, 20000));
    vl::test::awaitTask(stream->stop());
    const std::vector<int> shown = frames();
    std::ostringstream counts;
    for (const int light : shown)
        counts << " " << light;
    EXPECT_TRUE(std::any_of(shown.begin() + qsizetype(clickedAfter), shown.end(), [](int light) { return light > 20; }))
        << "no frame after the click shows its ring; light pixels by frame:" << counts.str();
}

} // namespace
} // namespace vl::platform
