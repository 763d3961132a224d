// ScreenGrabs in the real executable on an X server with openbox, as a user works with it: with
// ScreenGrabs and Clipboard History on and a Pictures/Screenshots folder, Super+Shift+4 and a paced
// drag over a terminal give a PNG of that size in screengrabs/screenshots with the screen-capture
// mark, listed in screenshots.json, and its tagged copy in Pictures/Screenshots (not listed again).
// In the editor "1" and a drag draw an arrow, "4" and a drag pixelate, Return writes
// "... (edited).png", which is listed too and which the clipboard gives back to another program
// (xclip). A screenshot another program saves in Pictures/Screenshots (ImageMagick's import) is
// taken in.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"
#include "platform/vision/linux/tesseract_text_recognizer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <sys/xattr.h>

namespace vl::test {
namespace {

class ScreengrabsX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        QDir().mkpath(home.filePath("Pictures/Screenshots"));
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("clipboardHistory"), QStringLiteral("screenshotTools")});
    }

    void TearDown() override
    {
        stopProcess(terminal);
        DesktopTest::TearDown();
    }

    QString screenshots() const { return home.filePath("data/Vellumet/screengrabs/screenshots"); }

    QStringList listed() const
    {
        QFile file(home.filePath("data/Vellumet/screengrabs/screenshots.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList names;
        for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array())
            names << entry.toObject().value("file").toString();
        return names;
    }

    // A drag paced as a hand moves. Nothing waits between the steps: each xdotool run ends once the
    // server has taken its event, and the program reads the pointer's events in the server's order,
    // so the press is at `from` and the release at `to` however late the program reads them.
    void drag(QPoint from, QPoint to)
    {
        xdotool({"mousemove", QString::number(from.x()), QString::number(from.y())});
        xdotool({"mousedown", "1"});
        for (int i = 1; i <= 20; ++i) {
            const QPoint at = from + (to - from) * i / 20;
            xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
            // The hand's pace, not a wait on the program.
            QTest::qWait(50);
        }
        xdotool({"mouseup", "1"});
    }

    std::optional<QString> windowNamed(const QString& name)
    {
        const auto found = xdotoolOutput({"search", "--onlyvisible", "--name", name});
        if (!found || found->trimmed().isEmpty())
            return std::nullopt;
        return found->trimmed().split('\n').first();
    }

    QProcess terminal;
};

TEST_F(ScreengrabsX11Test, AnAreaScreenshotIsEditedSavedAndCopied)
{
    // A light desktop, so that the picker's dimming shows.
    QProcess::execute("xsetroot", {"-solid", "#6699cc"});
    startApplication();
    terminal.setProgram("xterm");
    terminal.setArguments({"-geometry", "80x24+300+200", "-title", "screengrabs terminal"});
    terminal.start();
    ASSERT_TRUE(terminal.waitForStarted(kTimeoutMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowNamed("screengrabs terminal").has_value(); }, kTimeoutMs));

    // The pointer rests over the terminal before the picker comes.
    xdotool({"mousemove", "420", "320"});
    const auto brightness = [](QPoint at) {
        return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0).lightness();
    };
    const QPoint inTerminal(520, 380);
    const QPoint outside(1500, 900);
    // The terminal's window shows before xterm has drawn its white page, later on a loaded machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return brightness(inTerminal) > 240; }, kTimeoutMs))
        << "the terminal's white page never showed: " << brightness(inTerminal);
    const int desktop = brightness(outside);
    ASSERT_GT(desktop, 60) << "the desktop's light background";
    ASSERT_TRUE(key("super+shift+4"));
    // The picker covers the screen: a window of the program is mapped, and the desktop dims.
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
    ASSERT_TRUE(QTest::qWaitFor([&] { return brightness(outside) < desktop - 20; }, kTimeoutMs))
        << "the picker never dimmed the screen";
    // Before the pointer moves, the window under it shows undimmed, and a hint near the top says
    // what to do (white on a dark box: read inverted).
    QProcess::execute("import", {"-window", "root", screenshotPath("screengrabs-e2e-picker")});
    EXPECT_GT(brightness(inTerminal), 240) << "the terminal under the pointer is not highlighted";
    const QRect top(0, 0, QGuiApplication::primaryScreen()->geometry().width(), 140);
    QImage hintPicture = QGuiApplication::primaryScreen()->grabWindow(0, top.x(), top.y(), top.width(), top.height()).toImage();
    hintPicture.invertPixels();
    hintPicture = hintPicture.convertToFormat(QImage::Format_Grayscale8).scaled(top.size() * 2, Qt::IgnoreAspectRatio,
                                                                               Qt::SmoothTransformation);
    QStringList words;
    for (const auto& observation : platform::TesseractTextRecognizer().recognize(hintPicture, {}))
        if (!observation.candidates.empty())
            words << observation.candidates.front().string;
    EXPECT_TRUE(words.join(' ').contains("Drag over an area")) << words.join(' ').toStdString();
    drag(QPoint(320, 240), QPoint(720, 490));

    ASSERT_TRUE(QTest::qWaitFor([&] { return windowNamed("Edit Screenshot").has_value(); }, kTimeoutMs)) << errors();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 1; }, kTimeoutMs));
    const QString capture = screenshots() + "/" + listed().first();
    EXPECT_EQ(QImage(capture).size(), QSize(400, 250));
    EXPECT_GE(::getxattr(QFile::encodeName(capture).constData(), "user.app.vellumet.screenCapture", nullptr, 0), 0);
    const QString copy = home.filePath("Pictures/Screenshots/") + listed().first();
    EXPECT_TRUE(QFile::exists(copy)) << "the tagged copy";
    EXPECT_GE(::getxattr(QFile::encodeName(copy).constData(), "user.app.vellumet.screenshotCopy", nullptr, 0), 0);

    // The editor: an arrow and a pixelated area, then Return.
    const QString editor = *windowNamed("Edit Screenshot");
    xdotool({"windowactivate", "--sync", editor});
    // The tool keys go to the editor only once it holds the X input focus, which follows the
    // window manager's word a moment later.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto window = keyWindowOf(application.processId());
            return window && QString::number(window->id) == editor;
        },
        kTimeoutMs))
        << "the editor never took the keyboard: " << desktopDescription();
    const auto geometry = xdotoolOutput({"getwindowgeometry", "--shell", editor});
    ASSERT_TRUE(geometry);
    int x = 0, y = 0, width = 0, height = 0;
    for (const QString& line : geometry->split('\n')) {
        const auto value = [&] { return line.section('=', 1).toInt(); };
        if (line.startsWith("X="))
            x = value();
        else if (line.startsWith("Y="))
            y = value();
        else if (line.startsWith("WIDTH="))
            width = value();
        else if (line.startsWith("HEIGHT="))
            height = value();
    }
    const QPoint canvas(x + width / 2, y + 64 + (height - 64) / 2);
    ASSERT_TRUE(key("1"));
    drag(canvas + QPoint(-120, 60), canvas + QPoint(60, -40));
    ASSERT_TRUE(key("4"));
    drag(canvas + QPoint(-150, -90), canvas + QPoint(-20, -20));
    // The screen as the user sees it, for a person to look at.
    QProcess::execute("import", {"-window", "root", screenshotPath("screengrabs-e2e-editor")});
    ASSERT_TRUE(key("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed().size() == 2; }, kTimeoutMs)) << errors();
    const QString edited = QFileInfo(capture).completeBaseName() + " (edited).png";
    EXPECT_TRUE(listed().contains(edited));
    const QImage saved(screenshots() + "/" + edited);
    EXPECT_EQ(saved.size(), QSize(400, 250));
    EXPECT_NE(saved, QImage(capture)) << "the marks are in the edited copy";

    // Another program reads the edited picture from the clipboard, offered as a PNG and nothing
    // of another system's.
    QProcess targets;
    targets.start("xclip", {"-selection", "clipboard", "-t", "TARGETS", "-o"});
    ASSERT_TRUE(targets.waitForFinished(kTimeoutMs));
    const QString offered = QString::fromUtf8(targets.readAllStandardOutput());
    EXPECT_TRUE(offered.contains("image/png")) << offered.toStdString();
    EXPECT_FALSE(offered.contains("nspasteboard")) << offered.toStdString();
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
    ASSERT_TRUE(xclip.waitForFinished(kTimeoutMs));
    QImage pasted;
    ASSERT_TRUE(pasted.loadFromData(xclip.readAllStandardOutput(), "PNG"));
    EXPECT_EQ(pasted.size(), QSize(400, 250));

    // A screenshot another program saves in the desktop's folder joins the list.
    QProcess import;
    import.start("import", {"-window", "root", home.filePath("Pictures/Screenshots/Screenshot from 2026-01-02 03-04-05.png")});
    ASSERT_TRUE(import.waitForFinished(kTimeoutMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().contains("Screenshot from 2026-01-02 03-04-05.png"); }, kTimeoutMs))
        << errors();
    EXPECT_EQ(listed().size(), 3) << "the tagged copy was not taken in again";

    // The panel's ScreenGrabs tab (its grid is another piece of work) opens without harm: it shows
    // its grid with the edited screenshot's card, and the program is still there after drawing it.
    ASSERT_NO_FATAL_FAILURE(openTab(3));
    QString shown;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto frame = activeWindowFrame();
            shown = frame ? joined(screenLines(*frame, "screengrabs-e2e-tab", 2, false)) : QString();
            return shown.contains("ScreenGrabs") && shown.contains("(edited)");
        },
        kTimeoutMs))
        << shown.toStdString() << desktopDescription();
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
}

} // namespace
} // namespace vl::test
