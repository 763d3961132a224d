// The key display in the real executable while a compositing manager (xcompmgr) comes or goes
// between two showings of the same keys, on an X server with openbox. The key display keeps its
// full-screen "Keystrokes" panel between showings; a panel made translucent under the manager
// showed its clear pixels black over the whole screen once the manager went, and one made opaque
// without a manager stayed opaque under one that came. Both ways, the second showing must leave
// the screen around the key caps as it is (a coloured window of the test's own is read through
// the root, as the screen shows it) and the panel's window must fit the desktop: 32 bits deep
// (translucent, whole) under a manager, 24 bits deep and cut to its drawing without one.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"
#include "platform/xcb/linux/xcb_reply.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <optional>
#include <string>

namespace vl::test {
namespace {

const QColor kCompositorTestColour(40, 160, 90);

// A window of one colour, for the screen around the key caps.
class CompositorTestColourWindow final : public QWidget {
public:
    CompositorTestColourWindow() { setWindowTitle(QStringLiteral("Colour")); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kCompositorTestColour); }
};

// The panel's window as the server has it.
struct CompositorTestPanel {
    xcb_window_t id = XCB_NONE;
    int depth = 0;
    QRect shapeExtent; // the bounding shape's extent (the whole window when it has no shape)
};

// A showing of the keys: the panel and the whole screen in one picture taken while it showed them.
struct CompositorTestShowing {
    CompositorTestPanel panel;
    QImage screen;
};

class CompositorX11Test : public DesktopTest, public ::testing::WithParamInterface<bool> {
protected:
    // Whether xcompmgr runs for the first showing (and stops before the second), or starts
    // between them.
    bool managerFirst() const { return GetParam(); }

    void prepare() override
    {
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("keystrokes")}, [](platform::UserDefaults& defaults) {
            defaults.set(QStringLiteral("plugin.keystrokes.keys"), QStringLiteral("shortcuts"));
            // The longest a user can choose: a loaded machine that draws the keys late still
            // shows them long enough to be read.
            defaults.set(QStringLiteral("plugin.keystrokes.duration"), QStringLiteral("5"));
        });
        x = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(x));
        selection = platform::xcb::internAtom(x, "_NET_WM_CM_S0");
        ASSERT_NE(selection, xcb_atom_t(XCB_ATOM_NONE));
        ASSERT_FALSE(managerRuns()) << "a compositing manager already runs on the test's display";
    }

    void TearDown() override
    {
        DesktopTest::TearDown();
        stopProcess(compositor);
        if (x)
            xcb_disconnect(x);
    }

    bool managerRuns() const
    {
        const auto owner = platform::xcb::own(xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, selection), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    void startManager()
    {
        compositor.start(QStringLiteral("xcompmgr"), {});
        VL_REQUIRE_PACKAGE(compositor.waitForStarted(5000), "xcompmgr", "xcompmgr, a compositing manager,");
        ASSERT_TRUE(QTest::qWaitFor([this] { return managerRuns(); }, kTimeoutMs)) << "xcompmgr never took the screen";
    }

    // Stops xcompmgr by its process id, as a user's kill would, and waits until its selection goes.
    void stopManager()
    {
        ASSERT_EQ(compositor.state(), QProcess::Running);
        stopProcess(compositor);
        ASSERT_TRUE(QTest::qWaitFor([this] { return !managerRuns(); }, kTimeoutMs)) << "xcompmgr's selection stayed";
    }

    // The program's shown "Keystrokes" windows.
    QStringList shownPanels() const
    {
        const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                          QString::number(application.processId()), QStringLiteral("--name"),
                                          QStringLiteral("^Keystrokes$")});
        return found ? found->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    }

    // The shown "Keystrokes" panel of the program; none while none is mapped, or while a new one
    // and the one it replaces both are.
    std::optional<CompositorTestPanel> panel() const
    {
        const QStringList windows = shownPanels();
        if (windows.size() != 1)
            return std::nullopt;
        CompositorTestPanel shown;
        shown.id = xcb_window_t(windows.first().toULongLong());
        const auto geometry = platform::xcb::own(xcb_get_geometry_reply(x, xcb_get_geometry(x, shown.id), nullptr));
        if (!geometry)
            return std::nullopt;
        shown.depth = geometry->depth;
        const auto rectangles = platform::xcb::own(xcb_shape_get_rectangles_reply(
            x, xcb_shape_get_rectangles(x, shown.id, XCB_SHAPE_SK_BOUNDING), nullptr));
        if (!rectangles)
            return std::nullopt;
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(rectangles.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(rectangles.get()); ++i)
            shown.shapeExtent = shown.shapeExtent.united(QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height));
        return shown;
    }

    // The share of `picture`'s pixels that are `colour`.
    static double shareOf(const QImage& picture, const QColor& colour)
    {
        const int matching = countPixels(picture, [&](const QColor& pixel) { return nearColour(pixel, colour); });
        return picture.isNull() ? 0 : double(matching) / double(qint64(picture.width()) * picture.height());
    }

    // Ctrl+Shift+K, pressed by a hand on the server's keyboard, and the panel with the screen as
    // it shows the keys: one picture of the whole screen in which the key caps (their light face)
    // show, between two readings of the one shown panel that find the same window, so that what a
    // test reads in it was on the screen, and the panel's, while the keys showed. While the test
    // reads, the hand presses the shortcut again, as a user who keeps pressing it does (its entry
    // counts up), just before a reading once a second has passed since its last press: each press
    // gives the keys their whole time on the screen again, so that they stay however long a
    // loaded machine takes to read them. The picture goes to the screenshots as `name`.
    std::optional<CompositorTestShowing> showKeys(const QString& name)
    {
        constexpr qint64 kPressAgainMs = 1000;
        const QString shortcut = QStringLiteral("ctrl+shift+k");
        if (!tap(shortcut)) {
            ADD_FAILURE() << "the hand could not press Ctrl+Shift+K";
            return std::nullopt;
        }
        QElapsedTimer sincePress;
        sincePress.start();
        bool pressed = true;
        CompositorTestShowing showing;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const QRect caps(screen.width() / 2 - 300, screen.height() / 2, 600, screen.height() / 2);
        const bool drawn = QTest::qWaitFor(
            [&] {
                if (sincePress.elapsed() >= kPressAgainMs) {
                    pressed = tap(shortcut);
                    if (!pressed)
                        return true;
                    sincePress.restart();
                }
                const std::optional<CompositorTestPanel> before = panel();
                if (!before)
                    return false;
                showing.screen = screenPicture(screen);
                const std::optional<CompositorTestPanel> after = panel();
                if (!after || after->id != before->id)
                    return false;
                showing.panel = *after;
                return pictureShows(showing.screen.copy(caps), QColor(250, 247, 240));
            },
            kTimeoutMs);
        showing.screen.save(screenshotPath(name));
        if (!pressed) {
            ADD_FAILURE() << "the hand could not press Ctrl+Shift+K again";
            return std::nullopt;
        }
        if (!drawn)
            return std::nullopt;
        return showing;
    }

    QProcess compositor;
    xcb_connection_t* x = nullptr;
    xcb_atom_t selection = XCB_ATOM_NONE;
};

INSTANTIATE_TEST_SUITE_P(Manager, CompositorX11Test, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? std::string("StopsBetweenShowings") : std::string("StartsBetweenShowings");
});

TEST_P(CompositorX11Test, TheKeyDisplayFitsTheDesktopAfterTheManagerCameOrWent)
{
    // The coloured window covers the screen's upper part, away from the key caps at the bottom.
    CompositorTestColourWindow colour;
    colour.setGeometry(100, 100, 1200, 500);
    ASSERT_NO_FATAL_FAILURE(showInFront(colour));
    const QRect around = *windowGeometry(colour.winId());
    if (managerFirst()) {
        ASSERT_NO_FATAL_FAILURE(startManager());
    }
    startApplication();

    const std::optional<CompositorTestShowing> first =
        showKeys(managerFirst() ? QStringLiteral("compositor_x11_keys_with_xcompmgr") : QStringLiteral("compositor_x11_keys_plain"));
    ASSERT_TRUE(first) << "the keys never showed: " << errors();
    EXPECT_EQ(first->panel.depth, managerFirst() ? 32 : 24);
    EXPECT_GT(shareOf(first->screen.copy(around.adjusted(20, 20, -20, -20)), kCompositorTestColour), 0.99)
        << "the first showing hid the screen";
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownPanels().isEmpty(); }, kTimeoutMs)) << "the keys never lapsed";

    if (managerFirst()) {
        ASSERT_NO_FATAL_FAILURE(stopManager());
    } else {
        ASSERT_NO_FATAL_FAILURE(startManager());
    }

    const std::optional<CompositorTestShowing> second = showKeys(
        managerFirst() ? QStringLiteral("compositor_x11_keys_after_xcompmgr_stopped")
                       : QStringLiteral("compositor_x11_keys_after_xcompmgr_started"));
    ASSERT_TRUE(second) << "the keys never showed again: " << errors();
    // The screen around the keys, in the picture that shows them.
    EXPECT_GT(shareOf(second->screen.copy(around.adjusted(20, 20, -20, -20)), kCompositorTestColour), 0.99)
        << "the screen around the keys is hidden (black) by the panel";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (managerFirst()) {
        EXPECT_EQ(second->panel.depth, 24) << "the panel kept its translucent window without a manager";
        EXPECT_LT(second->panel.shapeExtent.width(), screen.width() / 2) << "the opaque panel is not cut to its drawing";
    } else {
        EXPECT_EQ(second->panel.depth, 32) << "the panel stayed opaque under the manager";
        EXPECT_EQ(second->panel.shapeExtent.size(), screen.size()) << "the translucent panel is still cut";
    }
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
}

} // namespace
} // namespace vl::test
