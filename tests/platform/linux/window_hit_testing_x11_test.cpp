#include "platform/windowing/linux/x11_window_hit_testing.h"

#include "platform/input/linux/x11_connection.h"
#include "platform/xcb/linux/xcb_reply.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <xcb/shape.h>

#include <unistd.h>

namespace vl::platform {
namespace {

// Windows made straight on the server, each a top-level window of its own connection, so the
// test controls every property the hit test reads.
class WindowHitTestingX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X_DISPLAY();
        connection = std::make_unique<X11Connection>(QString());
        ASSERT_TRUE(connection->isUsable());
    }
    void TearDown() override
    {
        if (!connection)
            return;
        for (xcb_window_t window : made)
            xcb_destroy_window(c(), window);
        xcb_flush(c());
    }

    xcb_connection_t* c() const { return connection->get(); }

    xcb_window_t window(QRect frame, bool overrideRedirect = true, xcb_window_t parent = XCB_WINDOW_NONE)
    {
        const xcb_window_t id = xcb_generate_id(c());
        const uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(c(), XCB_COPY_FROM_PARENT, id, parent == XCB_WINDOW_NONE ? connection->root() : parent,
                          int16_t(frame.x()), int16_t(frame.y()), uint16_t(frame.width()), uint16_t(frame.height()), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        made.push_back(id);
        return id;
    }
    void setCardinal(xcb_window_t window, const char* name, quint32 value)
    {
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, xcb::internAtom(c(), name), XCB_ATOM_CARDINAL, 32, 1,
                            &value);
    }
    void setAtom(xcb_window_t window, const char* name, const char* value)
    {
        const xcb_atom_t atom = xcb::internAtom(c(), value);
        xcb_change_property(c(), XCB_PROP_MODE_REPLACE, window, xcb::internAtom(c(), name), XCB_ATOM_ATOM, 32, 1,
                            &atom);
    }
    void map(xcb_window_t window)
    {
        xcb_map_window(c(), window);
        // A round trip: everything above has reached the server.
        free(xcb_get_input_focus_reply(c(), xcb_get_input_focus(c()), nullptr));
    }

    std::optional<WindowHit> hitAt(QPoint point, const QSet<quint64>& ignoring = {})
    {
        return hitTesting.windowAt(point, ignoring);
    }

    std::unique_ptr<X11Connection> connection;
    std::vector<xcb_window_t> made;
    X11WindowHitTesting hitTesting;
};

TEST_F(WindowHitTestingX11Test, PopupAboveAWindowTakesTheClickAndNamesItsProcess)
{
    const xcb_window_t below = window(QRect(100, 100, 300, 200));
    setCardinal(below, "_NET_WM_PID", 111);
    map(below);
    const xcb_window_t popup = window(QRect(150, 150, 80, 60));
    setCardinal(popup, "_NET_WM_PID", 222);
    map(popup);

    EXPECT_EQ(hitAt({160, 160}), (WindowHit{popup, 222}));
    EXPECT_EQ(hitAt({120, 120}), (WindowHit{below, 111}));
    // The window's last pixel row and column are in, the next ones out.
    EXPECT_EQ(hitAt({399, 299}), (WindowHit{below, 111}));
    EXPECT_NE(hitAt({400, 300}).value_or(WindowHit{}).window, below);
}

TEST_F(WindowHitTestingX11Test, OverlayWithAnEmptyInputShapeIsLookedThrough)
{
    const xcb_window_t below = window(QRect(100, 100, 300, 200));
    setCardinal(below, "_NET_WM_PID", 111);
    map(below);
    const xcb_window_t overlay = window(QRect(100, 100, 300, 200));
    setCardinal(overlay, "_NET_WM_PID", 333);
    xcb_shape_rectangles(c(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, overlay, 0, 0, 0,
                         nullptr);
    map(overlay);
    EXPECT_EQ(hitAt({200, 200}), (WindowHit{below, 111}));

    // An input region covering part of it takes clicks there only.
    const xcb_rectangle_t part{0, 0, 50, 50};
    xcb_shape_rectangles(c(), XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, overlay, 0, 0, 1,
                         &part);
    map(overlay);
    EXPECT_EQ(hitAt({110, 110}), (WindowHit{overlay, 333}));
    EXPECT_EQ(hitAt({200, 200}), (WindowHit{below, 111}));
}

TEST_F(WindowHitTestingX11Test, IgnoredUnmappedAndDragWindowsAreLookedThrough)
{
    const xcb_window_t below = window(QRect(100, 100, 300, 200));
    setCardinal(below, "_NET_WM_PID", 111);
    map(below);
    const xcb_window_t own = window(QRect(100, 100, 300, 200));
    setCardinal(own, "_NET_WM_PID", 444);
    map(own);
    EXPECT_EQ(hitAt({200, 200}, {own}), (WindowHit{below, 111}));

    const xcb_window_t drag = window(QRect(100, 100, 300, 200));
    setCardinal(drag, "_NET_WM_PID", 555);
    setAtom(drag, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DND");
    map(drag);
    const xcb_window_t hidden = window(QRect(100, 100, 300, 200));
    setCardinal(hidden, "_NET_WM_PID", 666);
    EXPECT_EQ(hitAt({200, 200}, {own}), (WindowHit{below, 111}));
    EXPECT_EQ(hitAt({50, 50}, {own}), std::nullopt);
}

TEST_F(WindowHitTestingX11Test, FrameStandsForItsClientAndAWindowWithoutPidIsNamedByItsConnection)
{
    // A frame as a window manager makes it: the application window inside carries WM_STATE.
    const xcb_window_t frame = window(QRect(100, 100, 300, 200));
    const xcb_window_t client = window(QRect(5, 20, 290, 175), false, frame);
    const quint32 normal[] = {1, 0};
    xcb_change_property(c(), XCB_PROP_MODE_REPLACE, client, xcb::internAtom(c(), "WM_STATE"),
                        xcb::internAtom(c(), "WM_STATE"), 32, 2, normal);
    xcb_map_window(c(), client);
    map(frame);
    // No _NET_WM_PID anywhere: the X-Resource extension names this test's own process.
    EXPECT_EQ(hitAt({200, 200}), (WindowHit{client, qint32(::getpid())}));
    // Ignoring the application window ignores its frame.
    EXPECT_EQ(hitAt({200, 200}, {client}), std::nullopt);
}

} // namespace
} // namespace vl::platform
