// The overlay windows' Qt side, the same for every backend: the flags that make a window
// click-through, unfocusable and above the others, translucency decided by the compositor, and
// the cut to the drawing's shape that only an opaque window takes.
#include "platform/overlay/simulated_overlay_window_system.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

using vl::platform::SimulatedOverlayWindowSystem;

TEST(OverlayWindowSystem, PreparedWindowLetsInputThroughAndNeverTakesFocus)
{
    SimulatedOverlayWindowSystem system;
    QWidget window;
    system.prepare(window);
    const Qt::WindowFlags flags = window.windowFlags();
    for (const Qt::WindowType flag : {Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint, Qt::WindowTransparentForInput,
                                      Qt::WindowDoesNotAcceptFocus, Qt::X11BypassWindowManagerHint})
        EXPECT_TRUE(flags.testFlag(flag)) << int(flag);
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(window.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(system.preparedCount(), 1);
}

TEST(OverlayWindowSystem, TranslucentOnlyWhereACompositorRuns)
{
    for (const bool compositor : {true, false}) {
        SimulatedOverlayWindowSystem system;
        system.setCompositor(compositor);
        QWidget window;
        system.prepare(window);
        EXPECT_EQ(window.testAttribute(Qt::WA_TranslucentBackground), compositor);
        EXPECT_EQ(vl::platform::isTranslucentOverlay(window), compositor);
    }
}

TEST(OverlayWindowSystem, OnlyAnOpaqueWindowIsCutToItsDrawing)
{
    const QRegion drawing = QRegion(10, 20, 30, 40) + QRegion(100, 100, 5, 5);
    SimulatedOverlayWindowSystem withCompositor;
    QWidget translucent;
    translucent.resize(200, 200);
    withCompositor.prepare(translucent);
    vl::platform::setOpaqueShape(translucent, drawing);
    EXPECT_TRUE(translucent.mask().isEmpty());

    SimulatedOverlayWindowSystem plain;
    plain.setCompositor(false);
    QWidget opaque;
    opaque.resize(200, 200);
    plain.prepare(opaque);
    vl::platform::setOpaqueShape(opaque, drawing);
    EXPECT_EQ(opaque.mask(), drawing);
    // Nothing drawn: not the whole window, but a single pixel.
    vl::platform::setOpaqueShape(opaque, QRegion());
    EXPECT_EQ(opaque.mask(), QRegion(0, 0, 1, 1));
}

TEST(OverlayWindowSystem, OrderFrontShowsWithoutActivating)
{
    SimulatedOverlayWindowSystem system;
    QWidget window;
    system.prepare(window);
    system.orderFront(window);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(system.orderedFront().size(), 1);
    EXPECT_EQ(system.orderedFront().front(), &window);
    EXPECT_NE(QApplication::activeWindow(), &window);
}
