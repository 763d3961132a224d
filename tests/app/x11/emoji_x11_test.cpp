// The Emoji Picker in the real executable, on an X server with a real window manager (openbox,
// started here) and another application (a text-field window of its own process):
// - the hot key opens Quick Search on the Emoji tab, whose grid shows the emoji in colour (read
//   back from the screen);
// - "thumbs" and Return copy 👍 (the clipboard holds it), "thumbs" and Ctrl+V paste 👍 into the
//   other application's text field;
// - the Search tab lists the emoji of "tada", and Return there copies 🎉.
// Pictures of what the screen showed go to the build's screenshots folder.
#include "app/x11/desktop_tools.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace vl::test {
namespace {

// The frame of the window that has the keyboard, from xdotool.
std::optional<QRect> emojiKeyboardWindowFrame()
{
    const auto text = xdotoolOutput({QStringLiteral("getactivewindow"), QStringLiteral("getwindowgeometry"),
                                     QStringLiteral("--shell")});
    if (!text)
        return std::nullopt;
    QMap<QString, int> values;
    for (const QString& line : text->split(QLatin1Char('\n'))) {
        const auto parts = line.split(QLatin1Char('='));
        if (parts.size() == 2)
            values.insert(parts[0].trimmed(), parts[1].trimmed().toInt());
    }
    if (!values.contains(QStringLiteral("X")) || !values.contains(QStringLiteral("WIDTH")))
        return std::nullopt;
    return QRect(values[QStringLiteral("X")], values[QStringLiteral("Y")], values[QStringLiteral("WIDTH")],
                 values[QStringLiteral("HEIGHT")]);
}

// The strongly coloured pixels of an area of the screen (grey text, frames and backgrounds have
// none); the picture is written to the build's screenshots folder under `name`.
int emojiColouredPixelsOnScreen(const QRect& area, const QString& name)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage();
    const QString folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour(image.pixel(x, y));
            if (colour.hsvSaturation() > 120 && colour.value() > 80)
                ++coloured;
        }
    }
    return coloured;
}

class EmojiX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != u"xcb") {
            if (qEnvironmentVariableIsSet("VL_TEST_X11"))
                FAIL() << "X11 tests run on the " << QGuiApplication::platformName().toStdString() << " platform";
            GTEST_SKIP() << "needs an X server (run under xvfb-run with VL_TEST_X11=1)";
        }
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(xdotoolOutput({QStringLiteral("version")}).has_value()) << "xdotool is missing; scripts/setup installs it";

        const QString started = startOpenbox(windowManager, home.path());
        ASSERT_TRUE(started.isEmpty()) << started.toStdString();

        environment = applicationEnvironment(home.path());
        busPid = startSessionBus(environment);
        ASSERT_GT(busPid, 0) << "could not start a session bus";

        // Onboarding done; Quick Search and the Emoji Picker on, the Emoji tab first, so the hot
        // key opens on it and Ctrl+2 shows the Search tab.
        const QString config = home.filePath(QStringLiteral("config/Vellumet"));
        QDir().mkpath(config);
        platform::UserDefaults defaults(config + QStringLiteral("/app.vellumet.json"));
        defaults.set(QStringLiteral("didCompleteOnboarding"), true);
        defaults.set(QStringLiteral("enabledCapabilities"),
                     QStringList{QStringLiteral("quickSearch"), QStringLiteral("emojiPicker")});
        defaults.set(QStringLiteral("quickSearchTabOrder"), QStringList{QStringLiteral("emoji"), QStringLiteral("search")});

        // Another application with a text field has the keyboard.
        target.setProgram(QStringLiteral(VL_TEXT_FIELD_WINDOW));
        target.setArguments({QStringLiteral("Emoji paste target")});
        target.start();
        ASSERT_TRUE(target.waitForStarted(kTimeoutMs));
        ASSERT_TRUE(waitForTarget(QStringLiteral("ready "))) << "the text field window did not show";
        ASSERT_TRUE(targetHasKeyboard()) << "the text field window did not take the keyboard";
        QGuiApplication::clipboard()->setText(QStringLiteral("before the emoji"));

        startApplication();
    }

    void TearDown() override
    {
        for (QProcess* process : {&application, &target, &windowManager})
            stopProcess(*process);
        if (busPid > 0)
            ::kill(pid_t(busPid), SIGTERM);
    }

    void startApplication()
    {
        application.setProcessEnvironment(environment);
        application.setProcessChannelMode(QProcess::SeparateChannels);
        application.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {});
        ASSERT_TRUE(application.waitForStarted(10000));
        QByteArray output;
        while (!output.contains("vellumet: ready\n")) {
            ASSERT_TRUE(application.waitForReadyRead(60000))
                << "no ready line: " << application.readAllStandardError().toStdString();
            output += application.readAllStandardOutput();
        }
    }

    // Waits until the text field window has printed `line`.
    bool waitForTarget(const QString& line)
    {
        return QTest::qWaitFor(
            [&] {
                targetOutput += QString::fromUtf8(target.readAllStandardOutput());
                return targetOutput.contains(line);
            },
            kTimeoutMs);
    }

    bool targetHasKeyboard()
    {
        return QTest::qWaitFor(
            [&] {
                const auto pid = activeWindowPid();
                return pid && *pid == target.processId();
            },
            kTimeoutMs);
    }

    // Super+Space with the text field in front; true once the panel has the keyboard.
    bool openPanel()
    {
        if (!targetHasKeyboard() || !xdotoolOutput({QStringLiteral("key"), QStringLiteral("super+space")}))
            return false;
        return QTest::qWaitFor(
            [&] {
                const auto pid = activeWindowPid();
                return pid && *pid == application.processId();
            },
            kTimeoutMs);
    }

    bool type(const QString& text)
    {
        return xdotoolOutput({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text}).has_value();
    }

    bool key(const QString& name) { return xdotoolOutput({QStringLiteral("key"), name}).has_value(); }

    bool clipboardHolds(const QString& text)
    {
        return QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == text; }, kTimeoutMs);
    }

    QString diagnostics() { return QString::fromUtf8(application.readAllStandardError()); }

    QTemporaryDir home;
    QProcessEnvironment environment;
    qint64 busPid = 0;
    QProcess windowManager;
    QProcess target;
    QString targetOutput;
    QProcess application;
};

TEST_F(EmojiX11Test, TheEmojiTabShowsColourEmojiReturnCopiesAndCtrlVPastesIntoAnotherApplication)
{
    ASSERT_TRUE(openPanel()) << "the panel never took the keyboard: " << diagnostics().toStdString();
    const auto panel = emojiKeyboardWindowFrame();
    ASSERT_TRUE(panel.has_value());
    // The grid lies below the search field, the tab bar and the selected emoji's name line; the
    // first section's faces are yellow, once the catalogue has loaded and the grid is drawn.
    const QRect grid(panel->left() + 24, panel->top() + 170, panel->width() - 48, 180);
    int coloured = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            coloured = emojiColouredPixelsOnScreen(grid, QStringLiteral("emoji_x11_grid"));
            return coloured > 3000;
        },
        kTimeoutMs))
        << "the grid shows " << coloured << " coloured pixels";
    emojiColouredPixelsOnScreen(*panel, QStringLiteral("emoji_x11_panel"));

    // "thumbs" lists Thumbs Up first; Return copies it and closes the panel.
    ASSERT_TRUE(type(QStringLiteral("thumbs")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return emojiColouredPixelsOnScreen(QRect(panel->left(), panel->top() + 100, panel->width(), 60),
                                               QStringLiteral("emoji_x11_thumbs"))
                > 150;
        },
        kTimeoutMs))
        << "no emoji listed for \"thumbs\"";
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(clipboardHolds(QStringLiteral("👍")))
        << "the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString() << "\n"
        << diagnostics().toStdString();

    // The text field has the keyboard back, and the copy's notice has gone, so nothing of the
    // program shows when the panel closes again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs))
        << "the text field did not get the keyboard back";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !xdotoolOutput({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                   QString::number(application.processId())})
                        .has_value();
        },
        kTimeoutMs))
        << "a window of the program stays on screen";

    // Again with Ctrl+V: the panel closes, the text field has the keyboard back and receives 👍.
    ASSERT_TRUE(openPanel()) << "the panel did not open again";
    ASSERT_TRUE(type(QStringLiteral("thumbs")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return emojiColouredPixelsOnScreen(QRect(panel->left(), panel->top() + 100, panel->width(), 60),
                                               QStringLiteral("emoji_x11_thumbs_again"))
                > 150;
        },
        kTimeoutMs));
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(waitForTarget(QStringLiteral("text: 👍\n")))
        << "the text field shows: " << targetOutput.toStdString()
        << "; the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString() << "\n"
        << diagnostics().toStdString();
}

TEST_F(EmojiX11Test, TheSearchTabListsEmojiForTadaAndReturnCopiesThePartyPopper)
{
    ASSERT_TRUE(openPanel()) << "the panel never took the keyboard: " << diagnostics().toStdString();
    const auto panel = emojiKeyboardWindowFrame();
    ASSERT_TRUE(panel.has_value());
    ASSERT_TRUE(key(QStringLiteral("ctrl+2")));
    ASSERT_TRUE(type(QStringLiteral("tada")));
    // Nothing else of this empty home matches: the rows below the field are the emoji's.
    const QRect rows(panel->left(), panel->top() + 90, panel->width(), 200);
    int coloured = 0;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            coloured = emojiColouredPixelsOnScreen(rows, QStringLiteral("emoji_x11_search_tab_tada"));
            return coloured > 80;
        },
        kTimeoutMs))
        << "the Search tab shows " << coloured << " coloured pixels";
    ASSERT_TRUE(key(QStringLiteral("Return")));
    EXPECT_TRUE(clipboardHolds(QStringLiteral("🎉")))
        << "the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString() << "\n"
        << diagnostics().toStdString();
}

} // namespace
} // namespace vl::test
