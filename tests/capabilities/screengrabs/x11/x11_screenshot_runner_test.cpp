// Screenshots on a real X server (xvfb-run) with openbox: one PNG per monitor once xrandr splits
// the screen, and the picker driven by another X client (xdotool) as a user does: a paced drag
// gives that area, a click the frame of the xterm under the pointer, Escape no file at all.
#include "capabilities/screengrabs/capture/screen_capture_marks.h"
#include "capabilities/screengrabs/capture/screenshot_capturer.h"
#include "capabilities/screengrabs/capture/x11_screenshot_runner.h"

#include "common/test_support.h"
#include "framework/screen_picker/screen_picker.h"
#include "framework/screen_picker/screen_picker_view.h"
#include "platform/capture/linux/x11_screen_grabber.h"
#include "platform/imaging/image_decoding.h"
#include "platform/windowing/linux/x11_window_system.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

constexpr int kRunnerTimeoutMs = 30000;
// Where the terminal is asked to stand (its frame's top left, in the screens' coordinates).
constexpr QPoint kTerminalPlace(400, 300);

bool runnerToolRuns(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

class X11ScreenshotRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        const QString ready = scratch.filePath("openbox-ready");
        windowManager.setProgram("openbox");
        windowManager.setArguments({"--sm-disable", "--startup", QStringLiteral("touch '%1'").arg(ready)});
        windowManager.setStandardOutputFile(QProcess::nullDevice());
        windowManager.start();
        ASSERT_TRUE(windowManager.waitForStarted(kRunnerTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ready); }, kRunnerTimeoutMs));
        grabber = platform::X11ScreenGrabber::connect();
        ASSERT_TRUE(grabber);
        windows = platform::X11WindowSystem::connect();
        ASSERT_TRUE(windows);
        runner = std::make_shared<X11ScreenshotRunner>([this] { return grabber.get(); },
                                                       [this]() -> platform::WindowSystem* { return windows.get(); });
        capturer = std::make_unique<ScreenshotCapturer>(ScreenshotCapturer::Environment{
            runner, [this]() -> QString { return scratch.filePath("shots"); }, {},
            [this] { return int(windows->screens().size()); }, nullptr});
    }

    void TearDown() override
    {
        for (QProcess* process : {&terminal, &windowManager}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    // Runs one capture to its end; the delivered files.
    QStringList capture(ScreenshotCaptureKind kind, const std::function<void()>& whilePicking = {})
    {
        std::optional<QStringList> delivered;
        capturer->capture(kind, {}, {}, [&](const QStringList& files) { delivered = files; });
        if (whilePicking) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return runner->picker() && runner->picker()->isShowing(); }, kRunnerTimeoutMs));
            auto* view = runner->picker()->views().front().data();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(view, kRunnerTimeoutMs));
            QImage picture = view->grab().toImage();
            picture.save(test::screenshotPath(QStringLiteral("screengrabs-picker-%1").arg(++m_pickerShots)));
            whilePicking();
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return delivered.has_value(); }, kRunnerTimeoutMs));
        return delivered.value_or(QStringList());
    }

    void startTerminal()
    {
        terminal.setProgram("xterm");
        const QString geometry = QStringLiteral("60x20+%1+%2").arg(kTerminalPlace.x()).arg(kTerminalPlace.y());
        terminal.setArguments({"-geometry", geometry, "-title", "screenshot terminal"});
        terminal.start();
        ASSERT_TRUE(terminal.waitForStarted(kRunnerTimeoutMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return windows->focusedWindow(terminal.processId()).has_value(); },
                                    kRunnerTimeoutMs));
        terminalWindow = *windows->focusedWindow(terminal.processId());
        // Placed where it was asked to stand and still. The terminal can read as focused before
        // openbox has framed and placed it: on a loaded machine the bare window at the corner of
        // the screen was seen unchanged over two reads in a row, and a click aimed at its middle
        // then hit the desktop.
        std::optional<QRect> last;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto frame = windows->frame(terminalWindow);
                const bool still = frame && frame == last && frame->topLeft() == kTerminalPlace && frame->width() > 100;
                last = frame;
                return still;
            },
            kRunnerTimeoutMs))
            << (last ? QStringLiteral("%1,%2 %3x%4")
                           .arg(last->x())
                           .arg(last->y())
                           .arg(last->width())
                           .arg(last->height())
                     : QStringLiteral("no frame"))
                   .toStdString()
            << (windowManager.state() == QProcess::Running ? ", openbox running" : ", openbox ended");
    }

    QTemporaryDir scratch;
    QProcess windowManager;
    QProcess terminal;
    platform::WindowId terminalWindow{};
    std::unique_ptr<platform::X11ScreenGrabber> grabber;
    std::unique_ptr<platform::X11WindowSystem> windows;
    std::shared_ptr<X11ScreenshotRunner> runner;
    std::unique_ptr<ScreenshotCapturer> capturer;
    int m_pickerShots = 0;
};

TEST_F(X11ScreenshotRunnerTest, OnePngPerMonitorThePrimaryFirst)
{
    ASSERT_TRUE(runnerToolRuns("xrandr", {"--setmonitor", "left", "1200/254x1080/286+0+0", "screen"}));
    ASSERT_TRUE(runnerToolRuns("xrandr", {"--setmonitor", "right", "720/190x1080/286+1200+0", "none"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows->screens().size() >= 2; }, kRunnerTimeoutMs));
    const auto screens = windows->screens();
    const QStringList files = capture(ScreenshotCaptureKind::screen);
    runnerToolRuns("xrandr", {"--delmonitor", "left"});
    runnerToolRuns("xrandr", {"--delmonitor", "right"});
    ASSERT_EQ(size_t(files.size()), screens.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QImage image(files[i]);
        EXPECT_EQ(image.size(), screens[size_t(i)].frame.size()) << files[i].toStdString();
        EXPECT_TRUE(hasScreenCaptureMark(files[i]));
        QFile file(files[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(platform::QtImageDecoder::pngResolution(file.readAll()), 72.0) << "pHYs of 2835 per metre";
    }
    EXPECT_TRUE(files[1].endsWith(" (2).png"));
}

TEST_F(X11ScreenshotRunnerTest, APacedDragGivesThatArea)
{
    startTerminal();
    const QStringList files = capture(ScreenshotCaptureKind::area, [this] {
        test::xdotool({"mousemove", "100", "100"});
        test::xdotool({"mousedown", "1"});
        // Paced as a hand drags; the area comes from the press and the release alone.
        for (int i = 1; i <= 20; ++i) {
            test::xdotool({"mousemove", QString::number(100 + 25 * i), QString::number(100 + 15 * i)});
            QTest::qWait(50);
        }
        // The picker as the user sees it at the end of the drag, once it has followed the pointer.
        EXPECT_TRUE(QTest::qWaitFor([&] { return runner->picker()->selection() == QRect(100, 100, 500, 300); },
                                    kRunnerTimeoutMs));
        runner->picker()->views().front()->grab().toImage().save(test::screenshotPath("screengrabs-picker-drag"));
        test::xdotool({"mouseup", "1"});
    });
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QImage(files[0]).size(), QSize(500, 300));
}

TEST_F(X11ScreenshotRunnerTest, EscapeGivesNoFile)
{
    const QStringList files = capture(ScreenshotCaptureKind::area, [] { test::xdotool({"key", "Escape"}); });
    EXPECT_TRUE(files.isEmpty());
    EXPECT_TRUE(QDir(scratch.filePath("shots")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(X11ScreenshotRunnerTest, AClickGivesTheFrameOfTheWindowUnderThePointer)
{
    startTerminal();
    const QRect frame = *windows->frame(terminalWindow);
    const QStringList files = capture(ScreenshotCaptureKind::area, [&] {
        const QPoint inside = frame.center() + windows->origin();
        test::xdotool({"mousemove", QString::number(inside.x()), QString::number(inside.y())});
        // The click comes once the picker has followed the pointer there and lit the terminal up.
        EXPECT_TRUE(QTest::qWaitFor([&] { return runner->picker()->pointer() == inside; }, kRunnerTimeoutMs));
        const auto lit = runner->picker()->hoveredWindow();
        EXPECT_TRUE(lit && lit->contains(inside));
        test::xdotool({"click", "1"});
    });
    ASSERT_EQ(files.size(), 1);
    // The frame as the window manager has it at the click (openbox may still have settled it).
    EXPECT_EQ(QImage(files[0]).size(), windows->frame(terminalWindow)->size());
}

} // namespace
} // namespace vl::screengrabs
