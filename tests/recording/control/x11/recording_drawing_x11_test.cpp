// Drawing while recording on a real X server without a compositor: the ink panel is cut to its
// marks (the window below shows around a stroke, never a black rectangle), drawing takes the
// pointer by a grab although the panel's shape is only the marks, and once drawing ends clicks
// go through to the window below again. The window below belongs to another client, as it would.
#include "recording/control/views/recording_drawing_toolbar.h"
#include "recording/control/views/recording_overlays.h"

#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/linux/x11_overlay_window_system.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

namespace vl::recording {
namespace {

bool drawingX11Run(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

TEST(RecordingDrawingX11Test, InkIsCutToItsMarksAndDrawingTakesThePointer)
{
    VL_REQUIRE_X11();
    auto system = platform::X11OverlayWindowSystem::connect();
    ASSERT_NE(system, nullptr);
    ASSERT_FALSE(system->hasCompositor()) << "plain Xvfb runs no compositor";
    platform::setDesktopCompositingProbe(platform::x11DisplayComposites);

    // A green window of another client under the drawing, counting its clicks.
    int screenNumber = 0;
    xcb_connection_t* other = xcb_connect(nullptr, &screenNumber);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_screen_t* root = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    const xcb_window_t green = xcb_generate_id(other);
    const quint32 values[] = {0x00b400, 1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(other, XCB_COPY_FROM_PARENT, green, root->root, 0, 0, 640, 400, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      root->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(other, green);
    xcb_flush(other);
    int greenPresses = 0;
    const auto readGreen = [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(other)) {
            if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS)
                ++greenPresses;
            free(event);
        }
    };

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const double height = screen.height();
    RecordingOverlays::Options options;
    options.layer.toScreen = [height](const QRectF& yUp) {
        return QRectF(yUp.x(), height - yUp.y() - yUp.height(), yUp.width(), yUp.height()).toAlignedRect();
    };
    options.layer.windows = system.get();
    options.layer.ordersWindowsIn = true;
    options.connectedDisplays = [screen] {
        return QList<RecordingOverlayDisplay>{{1, QRectF(screen), QRectF(screen)}};
    };
    options.clock = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    options.style = {RecordingDrawingTool::pen, RecordingDrawingColor::red, RecordingMarkLifetime::stays};
    RecordingOverlays overlays(std::move(options));
    overlays.show({1});
    overlays.startDrawing();
    ASSERT_TRUE(overlays.isDrawing());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlays.layer().ink(1), 15000));

    // A paced stroke from another client's pointer.
    ASSERT_TRUE(drawingX11Run({"mousemove", "100", "100"}));
    ASSERT_TRUE(drawingX11Run({"mousedown", "1"}));
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(drawingX11Run({"mousemove", QString::number(100 + 30 * step), QString::number(100 + 15 * step)}));
        QTest::qWait(0);
    }
    ASSERT_TRUE(drawingX11Run({"mouseup", "1"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlays.drawing().marks.size() == 1; }, 15000))
        << "the stroke never reached the ink panel";
    readGreen();
    EXPECT_EQ(greenPresses, 0) << "the window below took the drawing's press";

    // On the screen: red on the stroke, the green window right beside it (no black rectangle).
    QImage shot;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const QColor onStroke = shot.pixelColor(250, 175);
            return onStroke.red() > 180 && onStroke.green() < 120;
        },
        15000))
        << "no red stroke on the screen";
    const QColor beside = shot.pixelColor(250, 150);
    EXPECT_GT(beside.green(), 150) << "around the stroke the window below must show";
    EXPECT_LT(beside.red(), 80);
    // The tools sit on the screen too.
    EXPECT_TRUE(overlays.toolbar().isVisible());
    shot.copy(0, 0, 700, 450).save(test::screenshotPath(QStringLiteral("recording-drawing-x11-no-compositor")));

    // Drawing off: the panel lets clicks through to the window below, the marks stay.
    overlays.endDrawing();
    ASSERT_TRUE(drawingX11Run({"mousemove", "500", "300", "click", "1"}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            readGreen();
            return greenPresses == 1;
        },
        15000));
    EXPECT_EQ(overlays.drawing().marks.size(), 1);

    overlays.hide();
    platform::setDesktopCompositingProbe({});
    xcb_destroy_window(other, green);
    xcb_disconnect(other);
}

} // namespace
} // namespace vl::recording
