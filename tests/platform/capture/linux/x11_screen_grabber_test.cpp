// The screen grabber against a real X server: a window of known colours placed without a window
// manager is read back exactly, through shared memory and through plain GetImage, cut to the
// screen; a screen split into two monitors gives one still per monitor, the primary first, named
// by the monitor's atom.
#include "platform/capture/linux/x11_screen_grabber.h"

#include "platform/xcb/linux/xcb_reply.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

namespace vl::platform {
namespace {

constexpr int kGrabberTimeoutMs = 20000;

// Four quarters of known colours, so that an offset or a swapped channel shows.
class GrabberQuartersWidget : public QWidget {
public:
    GrabberQuartersWidget()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int w = width() / 2;
        const int h = height() / 2;
        painter.fillRect(0, 0, w, h, QColor(255, 0, 0));
        painter.fillRect(w, 0, width() - w, h, QColor(0, 255, 0));
        painter.fillRect(0, h, w, height() - h, QColor(0, 0, 255));
        painter.fillRect(w, h, width() - w, height() - h, QColor(10, 20, 30));
    }
};

bool grabberToolRuns(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xrandr"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class X11ScreenGrabberTest : public ::testing::TestWithParam<X11ScreenGrabber::SharedMemory> {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        window.setGeometry(QRect(kOrigin, QSize(200, 100)));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kGrabberTimeoutMs));
        grabber = X11ScreenGrabber::connect({}, GetParam());
        ASSERT_TRUE(grabber);
        // The window counts as drawn once its pixels are on the screen.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QImage image = grabber->grab(QRect(kOrigin, QSize(1, 1)));
                return !image.isNull() && image.pixel(0, 0) == qRgb(255, 0, 0);
            },
            kGrabberTimeoutMs));
    }

    static constexpr QPoint kOrigin{300, 200};
    GrabberQuartersWidget window;
    std::unique_ptr<X11ScreenGrabber> grabber;
};

TEST_P(X11ScreenGrabberTest, ARectangleIsReadBackPixelForPixel)
{
    EXPECT_EQ(grabber->usesSharedMemory(), GetParam() == X11ScreenGrabber::SharedMemory::useWhenOffered)
        << "Xvfb offers MIT-SHM";
    const QImage image = grabber->grab(QRect(kOrigin + QPoint(50, 25), QSize(100, 50)));
    ASSERT_EQ(image.size(), QSize(100, 50));
    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(49, 24), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(50, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(0, 25), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(99, 49), qRgb(10, 20, 30));
    // Opaque pixels, whatever the server left in the fourth byte.
    EXPECT_EQ(qAlpha(image.pixel(99, 49)), 255);
    image.save(vl::test::screenshotPath(GetParam() == X11ScreenGrabber::SharedMemory::avoid ? "capture-grab-plain"
                                                                                               : "capture-grab-shm"));
}

TEST_P(X11ScreenGrabberTest, AnImageOfTheRightSizeIsReusedAndAreasAreCutToTheScreen)
{
    QImage frame(QSize(200, 100), QImage::Format_RGB32);
    const uchar* before = frame.constBits();
    ASSERT_TRUE(grabber->grabInto(QRect(kOrigin, QSize(200, 100)), frame));
    EXPECT_EQ(frame.constBits(), before) << "no allocation per frame";
    EXPECT_EQ(frame.pixel(199, 99), qRgb(10, 20, 30));

    const QSize screen = grabber->screenSize();
    EXPECT_EQ(screen, QGuiApplication::primaryScreen()->geometry().size());
    const QImage corner = grabber->grab(QRect(screen.width() - 10, screen.height() - 20, 50, 50));
    EXPECT_EQ(corner.size(), QSize(10, 20));
    QImage untouched(QSize(4, 4), QImage::Format_RGB32);
    untouched.fill(Qt::magenta);
    EXPECT_FALSE(grabber->grabInto(QRect(screen.width() + 5, 0, 50, 50), untouched));
    EXPECT_EQ(untouched.pixel(0, 0), QColor(Qt::magenta).rgb());
    EXPECT_TRUE(grabber->grab(QRect(-100, -100, 50, 50)).isNull());
    EXPECT_FALSE(grabber->hasFailed());
}

TEST_P(X11ScreenGrabberTest, EveryMonitorGivesAStillThePrimaryFirst)
{
    const QSize root = grabber->screenSize();
    auto whole = grabber->stills();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].frame, QRect(QPoint(0, 0), root));
    EXPECT_EQ(whole[0].image.pixel(kOrigin), qRgb(255, 0, 0));

    const int half = root.width() / 2;
    ASSERT_TRUE(grabberToolRuns({QStringLiteral("--setmonitor"), QStringLiteral("vl-grab-left"),
                                 QStringLiteral("%1/480x%2/270+0+0").arg(half).arg(root.height()), QStringLiteral("none")}))
        << "xrandr is missing; scripts/setup installs it";
    ASSERT_TRUE(grabberToolRuns({QStringLiteral("--setmonitor"), QStringLiteral("vl-grab-right"),
                                 QStringLiteral("%1/480x%2/270+%3+0").arg(root.width() - half).arg(root.height()).arg(half),
                                 QStringLiteral("none")}));
    const auto split = grabber->stills();
    grabberToolRuns({QStringLiteral("--delmonitor"), QStringLiteral("vl-grab-left")});
    grabberToolRuns({QStringLiteral("--delmonitor"), QStringLiteral("vl-grab-right")});

    ASSERT_EQ(split.size(), 2u);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const uint32_t left = xcb::internAtom(c, "vl-grab-left");
    const uint32_t right = xcb::internAtom(c, "vl-grab-right");
    xcb_disconnect(c);
    // The whole screen's output was the primary: its top-left part takes over.
    EXPECT_EQ(split[0].displayId, left);
    EXPECT_EQ(split[0].frame, QRect(0, 0, half, root.height()));
    EXPECT_EQ(split[1].displayId, right);
    EXPECT_EQ(split[1].frame, QRect(half, 0, root.width() - half, root.height()));
    for (const auto& still : split)
        EXPECT_EQ(still.image.size(), still.frame.size());
    EXPECT_EQ(split[0].image.pixel(kOrigin), qRgb(255, 0, 0));
    split[0].image.save(vl::test::screenshotPath("capture-still-left"));
}

INSTANTIATE_TEST_SUITE_P(SharedMemoryAndPlain, X11ScreenGrabberTest,
                         ::testing::Values(X11ScreenGrabber::SharedMemory::useWhenOffered,
                                           X11ScreenGrabber::SharedMemory::avoid));

} // namespace
} // namespace vl::platform
