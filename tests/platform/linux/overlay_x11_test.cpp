// Overlay windows on a real X server: the window is unmanaged, lets every click through (an
// empty input shape), is not given the keyboard, and without a compositor is cut to its drawing;
// a compositor is seen coming and going through its selection (and told to the program's
// followers), and reduced motion through the desktop's animation setting.
#include <gio/gio.h>

#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/linux/x11_overlay_window_system.h"

#include "platform/xcb/linux/xcb_reply.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QList>
#include <QTest>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

using vl::platform::X11OverlayWindowSystem;
namespace xcb = vl::platform::xcb;

namespace {

class OverlayX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        system = X11OverlayWindowSystem::connect();
        ASSERT_NE(system, nullptr);
        probe = xcb_connect(nullptr, &screenNumber);
        ASSERT_FALSE(xcb_connection_has_error(probe));
    }

    void TearDown() override
    {
        if (probe)
            xcb_disconnect(probe);
    }

    // The rectangles of a window's shape of `kind` (bounding or input).
    std::vector<xcb_rectangle_t> shape(const QWidget& window, xcb_shape_kind_t kind) const
    {
        const auto reply = xcb::own(xcb_shape_get_rectangles_reply(
            probe, xcb_shape_get_rectangles(probe, xcb_window_t(window.winId()), kind), nullptr));
        if (!reply)
            return {};
        const xcb_rectangle_t* first = xcb_shape_get_rectangles_rectangles(reply.get());
        return {first, first + xcb_shape_get_rectangles_rectangles_length(reply.get())};
    }

    std::unique_ptr<X11OverlayWindowSystem> system;
    xcb_connection_t* probe = nullptr;
    int screenNumber = 0;
};

} // namespace

TEST_F(OverlayX11Test, WindowIsUnmanagedClickThroughAndNeverFocused)
{
    QWidget window;
    window.setGeometry(0, 0, 400, 300);
    system->prepare(window);
    system->orderFront(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 15000));
    const auto attributes = xcb::own(xcb_get_window_attributes_reply(
        probe, xcb_get_window_attributes(probe, xcb_window_t(window.winId())), nullptr));
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);
    EXPECT_EQ(attributes->map_state, XCB_MAP_STATE_VIEWABLE);
    EXPECT_TRUE(shape(window, XCB_SHAPE_SK_INPUT).empty()) << "clicks must reach the windows below";
    const auto focus = xcb::own(xcb_get_input_focus_reply(probe, xcb_get_input_focus(probe), nullptr));
    ASSERT_TRUE(focus);
    EXPECT_NE(focus->focus, xcb_window_t(window.winId()));
}

TEST_F(OverlayX11Test, CompositorIsSeenThroughItsSelection)
{
    // As the program answers: the one watch of the selection, which tells every follower.
    vl::platform::setDesktopCompositingProbe(vl::platform::x11DisplayComposites);
    auto& notice = vl::platform::DesktopCompositing::shared();
    notice.recheck();
    QList<bool> told;
    const auto connection =
        QObject::connect(&notice, &vl::platform::DesktopCompositing::changed, [&told](bool now) { told.append(now); });
    EXPECT_FALSE(system->hasCompositor()) << "plain Xvfb runs no compositor";
    EXPECT_FALSE(vl::platform::desktopComposites());
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    const xcb_atom_t selection = xcb::internAtom(probe, name.constData());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(probe)).data;
    const xcb_window_t owner = xcb_generate_id(probe);
    xcb_create_window(probe, 0, owner, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(probe, owner, selection, XCB_CURRENT_TIME);
    xcb_flush(probe);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told == QList<bool>{true}; }, 15000)) << "the manager's arrival was not told";
    EXPECT_TRUE(system->hasCompositor());
    EXPECT_TRUE(vl::platform::desktopComposites());

    // A window prepared now is translucent and keeps its whole rectangle.
    QWidget window;
    window.setGeometry(0, 0, 200, 200);
    system->prepare(window);
    EXPECT_TRUE(vl::platform::isTranslucentOverlay(window));

    xcb_destroy_window(probe, owner); // the selection goes with its owner
    xcb_flush(probe);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told == (QList<bool>{true, false}); }, 15000))
        << "the manager's departure was not told";
    EXPECT_FALSE(system->hasCompositor());
    QObject::disconnect(connection);
    vl::platform::setDesktopCompositingProbe({});
}

TEST_F(OverlayX11Test, OpaqueWindowIsCutToItsDrawing)
{
    ASSERT_FALSE(system->hasCompositor());
    QWidget window;
    window.setGeometry(0, 0, 400, 300);
    system->prepare(window);
    ASSERT_FALSE(vl::platform::isTranslucentOverlay(window));
    vl::platform::setOpaqueShape(window, QRegion(20, 30, 100, 40));
    system->orderFront(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 15000));
    std::vector<xcb_rectangle_t> bounding;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            bounding = shape(window, XCB_SHAPE_SK_BOUNDING);
            return bounding.size() == 1;
        },
        15000));
    ASSERT_EQ(bounding.size(), 1u);
    EXPECT_EQ(bounding[0].x, 20);
    EXPECT_EQ(bounding[0].y, 30);
    EXPECT_EQ(bounding[0].width, 100);
    EXPECT_EQ(bounding[0].height, 40);
    EXPECT_TRUE(shape(window, XCB_SHAPE_SK_INPUT).empty());
}

TEST_F(OverlayX11Test, ReducedMotionFollowsTheDesktopAnimationSetting)
{
    // An in-memory settings backend of this process: the user's own settings stay untouched.
    qputenv("GSETTINGS_BACKEND", "memory");
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE)
                                     : nullptr;
    if (!schema) {
        EXPECT_FALSE(system->reducesMotion()) << "without the desktop's schema motion is not reduced";
    }
    VL_REQUIRE_PACKAGE(schema, "gsettings-desktop-schemas", "the desktop interface schema");
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");
    ASSERT_TRUE(g_settings_set_boolean(settings, "enable-animations", FALSE));
    EXPECT_TRUE(system->reducesMotion());
    ASSERT_TRUE(g_settings_set_boolean(settings, "enable-animations", TRUE));
    EXPECT_FALSE(system->reducesMotion());
    g_object_unref(settings);
}
