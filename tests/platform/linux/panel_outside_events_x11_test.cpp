// Which desktop positions count as this program's own windows, on a real X server. A window
// manager frames a window in steps: it reparents the window into a frame, places it there, and
// sizes the frame after. Qt reads the frame when the window moves and keeps what it read, so it
// can keep a frame of one pixel; a press on the window itself is still on the program's own.
#include "platform/panel/panel_outside_events.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <QWindow>

namespace vl::platform {
namespace {

constexpr int kTimeoutMs = 15000;

TEST(PanelOutsideEventsX11Test, APressOnAWindowFramedInStepsIsOnTheProgramsOwnWindow)
{
    VL_REQUIRE_X11();
    const QSize size(300, 200);
    QWidget panel(nullptr, Qt::FramelessWindowHint);
    panel.setGeometry(QRect(QPoint(100, 100), size));
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel, kTimeoutMs));

    // The frame as the window manager first makes it: one pixel, at the window's corner.
    QWindow frame;
    frame.setFlags(Qt::FramelessWindowHint);
    frame.setGeometry(QRect(QPoint(99, 99), QSize(1, 1)));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame, kTimeoutMs));
    test::xdotool({QStringLiteral("windowreparent"), QString::number(panel.winId()), QString::number(frame.winId())});
    // The window takes its place in the frame; Qt reads the frame as it sees the move.
    test::xdotool({QStringLiteral("windowmove"), QString::number(panel.winId()), QStringLiteral("2"), QStringLiteral("2")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.geometry().topLeft() == QPoint(101, 101); }, kTimeoutMs));
    const QRect read = panel.frameGeometry();
    // The frame then takes the window's size, which Qt does not hear of.
    test::xdotool({QStringLiteral("windowsize"), QString::number(frame.winId()), QString::number(size.width() + 2),
                   QString::number(size.height() + 2)});
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.geometry().size() == size + QSize(2, 2); }, kTimeoutMs));

    const QRect window = panel.geometry();
    ASSERT_EQ(window, QRect(QPoint(101, 101), size));
    EXPECT_TRUE(PanelOutsideEvents::ownWidgetAt(window.center()))
        << "the frame Qt read: " << read.x() << "," << read.y() << " " << read.width() << "x" << read.height();
    EXPECT_TRUE(PanelOutsideEvents::ownWidgetAt(window.bottomRight()));
    EXPECT_FALSE(PanelOutsideEvents::ownWidgetAt(window.bottomRight() + QPoint(2, 2)));
}

} // namespace
} // namespace vl::platform
