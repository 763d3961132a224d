// Keystrokes in the real executable, on an X server with a real window manager (openbox) and an
// accessibility bus: a shortcut sent by another client (xdotool, through XTest) shows its key caps
// in the overlay, a click shows its ring, typing into a plain field shows, and the same typing
// into a password field of another Qt application shows nothing. The overlay is opaque here (no
// compositor), so the X server holds its shape: the drawing's extent is read from there, and the
// screen is kept as a picture under <build>/tests/screenshots.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"
#include "platform/user_defaults.h"
#include "platform/xcb/linux/xcb_reply.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QTest>

#include <xcb/shape.h>
#include <xcb/xcb.h>


namespace vl::test {
namespace {

class KeystrokesX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        // A session bus of its own, on which the accessibility bus starts: password fields are
        // told by their role there.
        ASSERT_NO_FATAL_FAILURE(startBus());
        busAddress = environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).toUtf8();
        // Keystrokes on, every key shown, clicks too.
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("keystrokes")}, [](platform::UserDefaults& defaults) {
            defaults.set(QStringLiteral("plugin.keystrokes.keys"), QStringLiteral("all"));
            defaults.set(QStringLiteral("plugin.keystrokes.showsClicks"), true);
        });

        x = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(x));
    }

    void TearDown() override
    {
        if (x)
            xcb_disconnect(x);
        for (QProcess* process : {&plainField, &passwordField})
            stopProcess(*process);
        DesktopTest::TearDown();
    }

    // Starts the text field program (a password field when asked) and waits until it has the
    // keyboard.
    void startField(QProcess& field, const QString& title, bool password)
    {
        QProcessEnvironment fieldEnvironment = QProcessEnvironment::systemEnvironment();
        fieldEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(busAddress));
        fieldEnvironment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        fieldEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        field.setProcessEnvironment(fieldEnvironment);
        field.setProgram(QStringLiteral(VL_TEXT_FIELD_WINDOW));
        field.setArguments(password ? QStringList{title, QStringLiteral("--password")} : QStringList{title});
        field.start();
        ASSERT_TRUE(field.waitForStarted(kTimeoutMs));
        QByteArray output;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                output += field.readAllStandardOutput();
                return output.contains("ready ");
            },
            kTimeoutMs))
            << "the field window did not show";
        ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindowPid() == field.processId(); }, kTimeoutMs))
            << "the field window did not take the keyboard";
    }

    // The shown overlay window of the executable, by its title; none while none is mapped.
    std::optional<xcb_window_t> overlayWindow() const
    {
        const auto found = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--pid"), QString::number(application.processId()),
                                          QStringLiteral("--name"), QStringLiteral("^Keystrokes$")});
        if (!found || found->isEmpty())
            return std::nullopt;
        return xcb_window_t(found->split(QLatin1Char('\n')).first().toULongLong());
    }

    // The extent of what the overlay draws: its window's shape on the server.
    QRect drawnExtent(xcb_window_t window) const
    {
        const auto reply = platform::xcb::own(xcb_shape_get_rectangles_reply(
            x, xcb_shape_get_rectangles(x, window, XCB_SHAPE_SK_BOUNDING), nullptr));
        QRect extent;
        if (!reply)
            return extent;
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
            extent = extent.united(QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height));
        return extent;
    }

    // The drawing's extent once the overlay shows one that `accepts`; empty when none came.
    QRect waitForDrawing(const std::function<bool(const QRect&)>& accepts)
    {
        QRect extent;
        if (!QTest::qWaitFor(
                [&] {
                    const auto window = overlayWindow();
                    extent = window ? drawnExtent(*window) : QRect();
                    return !extent.isEmpty() && accepts(extent);
                },
                kTimeoutMs))
            return QRect();
        return extent;
    }

    // Gives the keyboard to the window with that title, as a user's click would.
    static void focusWindow(const QString& title)
    {
        const auto window = xdotoolOutput({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
        ASSERT_TRUE(window && !window->isEmpty()) << title.toStdString();
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("windowactivate"), QStringLiteral("--sync"), *window}));
    }

    // Waits until the program counts the password field, which has the keyboard, as one. The
    // program learns of the focus a moment after the window took it, and the keys it sees before
    // then show: typing starts once its log says that secure input is on. A new application's
    // accessibility bridge may send its first focus before it knows anybody listens, and the
    // program then asks the application in front; should that not reach it either, the focus goes
    // to the plain field and back. A loaded machine may take seconds for each: up to a minute in all.
    void waitUntilThePasswordFieldCounts()
    {
        QElapsedTimer listening;
        listening.start();
        while (loggedSecureInput() != true && listening.elapsed() < 60000) {
            if (QTest::qWaitFor([&] { return loggedSecureInput() == true; }, 5000))
                break;
            focusWindow(QStringLiteral("Plain field"));
            focusWindow(QStringLiteral("Password field"));
        }
        ASSERT_EQ(loggedSecureInput(), true) << "the program never counted the password field as one: " << errors();
    }

    // Types a password and a shortcut into the password field, then one key into the plain field:
    // that key shows alone, so nothing typed before it was recorded.
    void typeIntoThePasswordFieldThenOnlyALaterKeyShows()
    {
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                   QStringLiteral("hunter")}));
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("ctrl+shift+k")}));
        focusWindow(QStringLiteral("Plain field"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return loggedSecureInput() == false; }, kTimeoutMs))
            << "the program never took in the plain field's focus: " << errors();
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("z")}));
        const QRect typed = waitForDrawing([](const QRect& extent) { return !extent.isEmpty(); });
        ASSERT_FALSE(typed.isEmpty()) << "the typed key never showed: " << errors();
        saveScreenArea(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("keystrokes_x11_after_password"));
        EXPECT_LE(typed.width(), 70) << "more than the one key cap of z shows";
        EXPECT_LE(typed.height(), 70) << "more than one line shows";
    }

    QByteArray busAddress;
    QProcess plainField;
    QProcess passwordField;
    xcb_connection_t* x = nullptr;
};

TEST_F(KeystrokesX11Test, ShortcutsClicksAndTypingShowButNothingTypedIntoAPasswordField)
{
    startApplication();
    startField(plainField, QStringLiteral("Plain field"), false);

    // Ctrl+Shift+K from another client: three key caps at the bottom centre of the screen.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("key"), QStringLiteral("ctrl+shift+k")}));
    const QRect shortcut =
        waitForDrawing([](const QRect& extent) { return extent.width() > 150 && extent.width() < 400; });
    ASSERT_FALSE(shortcut.isEmpty()) << "the shortcut never showed: " << errors();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_NEAR(shortcut.center().x(), screen.center().x(), 40) << "bottom centre";
    EXPECT_GT(shortcut.top(), screen.height() / 2);
    // Drawn: the light face of the key caps.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictureShows(screenPicture(shortcut), QColor(250, 247, 240)); }, kTimeoutMs))
        << "the key caps were never drawn";
    saveScreenArea(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("keystrokes_x11_ctrl_shift_k"));
    // It lapses, and the panel goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlayWindow(); }, kTimeoutMs)) << "the keys never lapsed";

    // A click: a ring where it happened, and nothing else.
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QStringLiteral("700"), QStringLiteral("500")}));
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("click"), QStringLiteral("1")}));
    const QRect ring = waitForDrawing([](const QRect& extent) { return extent.contains(QPoint(700, 500 - 12)); });
    ASSERT_FALSE(ring.isEmpty()) << "no ring showed: " << errors();
    EXPECT_LE(ring.width(), 48);
    EXPECT_LE(ring.height(), 48);
    // Drawn: the lavender ring.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pictureShows(screenPicture(ring), QColor(170, 156, 255)); }, 2000))
        << "the ring was never drawn";
    saveScreenArea(QGuiApplication::primaryScreen()->geometry(), QStringLiteral("keystrokes_x11_click_ring"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !overlayWindow(); }, kTimeoutMs)) << "the ring never lapsed";

    // Typing into a password field (its role read over the accessibility bus) shows nothing.
    startField(passwordField, QStringLiteral("Password field"), true);
    ASSERT_NO_FATAL_FAILURE(waitUntilThePasswordFieldCounts());
    ASSERT_NO_FATAL_FAILURE(typeIntoThePasswordFieldThenOnlyALaterKeyShows());
}

// An application left a moment before may tell of the focus it was given late: a busy or stalled
// one takes it in only after the keyboard has moved on. Its word, coming after the password
// field's, must not turn secure input off while the password field has the keyboard.
TEST_F(KeystrokesX11Test, AFocusToldLateByAnApplicationLeftBeforeLeavesThePasswordFieldSecure)
{
    // The program says in its log which application it takes for the one in front, and what it
    // makes of each focus event.
    environment.insert(QStringLiteral("VL_LOG_DEBUG"), QStringLiteral("1"));
    startApplication();
    // The fields start once the program listens: an application's accessibility bridge that
    // starts while the program registers for focus events may never hear of it, and then tells
    // of no focus at all.
    ASSERT_TRUE(logged(QStringLiteral("secure input watcher started watching=1"))) << log().toStdString();
    startField(plainField, QStringLiteral("Plain field"), false);
    startField(passwordField, QStringLiteral("Password field"), true);
    ASSERT_NO_FATAL_FAILURE(waitUntilThePasswordFieldCounts());
    const QString password = QString::number(passwordField.processId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastLogged(QStringLiteral("front application pid=")) == password; }, kTimeoutMs))
        << "the program never took the password field's application for the one in front: " << log().toStdString();

    // The plain field's application tells now of the focus it had before the password field came.
    const qsizetype before = log().size();
    plainField.write("tell focus\n");
    const QString judged = QStringLiteral("focus judged pid=%1 ").arg(plainField.processId());
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().indexOf(judged, before) >= 0; }, kTimeoutMs))
        << "the plain field's late focus never came: " << log().toStdString();
    EXPECT_EQ(loggedSecureInput(), true) << "a late focus of the application left before turned secure input off: "
                                         << log().toStdString();
    ASSERT_NO_FATAL_FAILURE(typeIntoThePasswordFieldThenOnlyALaterKeyShows());
}

} // namespace
} // namespace vl::test
