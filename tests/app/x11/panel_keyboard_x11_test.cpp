// The panel takes the keyboard over each of the program's own windows, in the real executable on an
// X server with openbox: another program's window in front, Super+Space and the panel's keys open
// one of the program's windows (the Preview of a screenshot, the screenshot editor, the snippet
// editor, the settings window, the review of a recording), which takes the keyboard; Super+Space
// then shows the panel over it with the keyboard, by the window manager's word and the X server's
// focus, and the panel takes the keys: Escape closes it, and the window under it has the keyboard
// again. Every toggling key goes from a state the test has seen: the panel hidden before
// Super+Space, the panel with the keyboard before Escape.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace vl::test {
namespace {

// The panel's fixed width tells it from the program's other windows.
constexpr int kKeyboardPanelWidth = 1040;
const QString kKeyboardScreenshot = QStringLiteral("Screenshot from 2026-01-02 03-04-05.png");

// The program's windows that the panel must take the keyboard from.
enum class PanelKeyboardWindow { preview, screenshotEditor, snippetEditor, settings, review };

struct PanelKeyboardCase {
    PanelKeyboardWindow window;
    const char* name;
    // The whole title of the window that has the keyboard once it shows.
    const char* title;
};

// The window with the keyboard: the one the window manager names active, holding the X server's
// input focus, and viewable.
struct PanelKeyboardOwner {
    qulonglong window = 0;
    QString title;
    int width = 0;
    qint64 pid = 0;
};

class PanelKeyboardX11Test : public DesktopTest, public ::testing::WithParamInterface<PanelKeyboardCase> {
protected:
    void prepare() override
    {
        QDir().mkpath(home.filePath(QStringLiteral("Pictures/Screenshots")));
        // Clipboard History on as well: without it, ScreenGrabs took in no screenshot saved while
        // the program ran.
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("clipboardHistory"), QStringLiteral("screenshotTools"), QStringLiteral("snippets")},
                      [](platform::UserDefaults& defaults) {
                          defaults.set(QStringLiteral("quickSearchTabOrder"),
                                       QStringList{QStringLiteral("search"), QStringLiteral("screenshots"),
                                                   QStringLiteral("snippets")});
                      });
        if (GetParam().window == PanelKeyboardWindow::review) {
            ASSERT_NO_FATAL_FAILURE(makeOneSecondTake(QStringLiteral("1900000000"), QDateTime::currentDateTimeUtc()));
        }
    }

    // A screenshot saved where the desktop saves them, as its tools do, and taken in.
    void saveScreenshot()
    {
        QImage image(QSize(640, 400), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString temporary = home.filePath(kKeyboardScreenshot);
        ASSERT_TRUE(image.save(temporary));
        ASSERT_TRUE(QFile::rename(temporary, home.filePath(QStringLiteral("Pictures/Screenshots/") + kKeyboardScreenshot)));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QFile index(home.filePath(QStringLiteral("data/Vellumet/screengrabs/screenshots.json")));
                return index.open(QIODevice::ReadOnly) && index.readAll().contains("03-04-05");
            },
            kTimeoutMs))
            << errors();
    }

    std::optional<PanelKeyboardOwner> keyboardOwner() const
    {
        const auto active = xdotoolOutput({QStringLiteral("getactivewindow")});
        const auto focus = active ? xdotoolOutput({QStringLiteral("getwindowfocus")}) : std::nullopt;
        bool ok = false;
        const qulonglong window = active ? active->toULongLong(&ok) : 0;
        if (!ok || !focus || *focus != *active)
            return std::nullopt;
        // A window already gone or hidden can still be named: its own answers say.
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), *active});
        if (!info.waitForFinished(10000) || info.exitCode() != 0)
            return std::nullopt;
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        if (!text.contains(QStringLiteral("Map State: IsViewable")))
            return std::nullopt;
        static const QRegularExpression widthLine(QStringLiteral("\n\\s*Width: (\\d+)\n"));
        const auto pid = xdotoolOutputOnce({QStringLiteral("getwindowpid"), *active});
        const auto title = xdotoolOutputOnce({QStringLiteral("getwindowname"), *active});
        if (!pid || !title)
            return std::nullopt;
        return PanelKeyboardOwner{window, *title, widthLine.match(text).captured(1).toInt(), pid->toLongLong()};
    }

    bool programWindowHasKeyboard(const QString& title) const
    {
        const auto owner = keyboardOwner();
        return owner && owner->pid == application.processId() && owner->title == title
            && owner->width != kKeyboardPanelWidth;
    }

    // The panel has the keyboard; its window is noted the first time.
    bool panelOwnsKeyboard()
    {
        const auto owner = keyboardOwner();
        if (!owner || owner->pid != application.processId() || owner->width != kKeyboardPanelWidth)
            return false;
        m_panel = owner->window;
        return true;
    }

    bool panelMapped() const
    {
        if (!m_panel)
            return false;
        QProcess info;
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(*m_panel)});
        return !info.waitForFinished(10000) || info.exitCode() != 0
            || !info.readAllStandardOutput().contains("Map State: IsUnMapped");
    }

    // Super+Space from a hidden panel; the panel with the keyboard.
    void showPanel()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panelMapped(); }, kTimeoutMs)) << "the panel never went: " << errors();
        ASSERT_TRUE(key(QStringLiteral("super+space")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return panelOwnsKeyboard(); }, kTimeoutMs))
            << "the panel never took the keyboard; it has " << describeKeyboard() << "\n"
            << errors();
    }

    std::string describeKeyboard() const
    {
        const auto owner = keyboardOwner();
        if (!owner)
            return "no window";
        return QStringLiteral("\"%1\" (0x%2, %3 wide, pid %4)")
            .arg(owner->title)
            .arg(owner->window, 0, 16)
            .arg(owner->width)
            .arg(owner->pid)
            .toStdString();
    }

    // What the panel shows (dark text on the light panel), read from the screen.
    QString panelText(const QString& picture)
    {
        const auto frame = activeWindowFrame();
        return frame ? joined(screenLines(*frame, picture, 2, false)) : QString();
    }

    // The panel on its ScreenGrabs tab with the first item selected; `selected` is a word its
    // detail or key bar shows once it is.
    void selectFirstScreengrab(const QString& selected, const QString& picture)
    {
        ASSERT_NO_FATAL_FAILURE(showPanel());
        ASSERT_TRUE(key(QStringLiteral("ctrl+2")));
        QString text;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText(picture)).contains(QStringLiteral("Recent")); }, kTimeoutMs))
            << text.toStdString() << errors();
        ASSERT_TRUE(key(QStringLiteral("Down")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return (text = panelText(picture)).contains(selected); }, kTimeoutMs))
            << text.toStdString() << errors();
    }

    // The case's window, opened from the panel as a user opens it, with the keyboard.
    void openOwnWindow()
    {
        const PanelKeyboardCase& own = GetParam();
        const QString picture = QStringLiteral("panel-keyboard-") + QString::fromLatin1(own.name);
        switch (own.window) {
        case PanelKeyboardWindow::preview:
            ASSERT_NO_FATAL_FAILURE(selectFirstScreengrab(QStringLiteral("Dimensions"), picture));
            ASSERT_TRUE(key(QStringLiteral("space")));
            break;
        case PanelKeyboardWindow::screenshotEditor:
            ASSERT_NO_FATAL_FAILURE(selectFirstScreengrab(QStringLiteral("Dimensions"), picture));
            ASSERT_TRUE(key(QStringLiteral("ctrl+e")));
            break;
        case PanelKeyboardWindow::review:
            ASSERT_NO_FATAL_FAILURE(selectFirstScreengrab(QStringLiteral("Move to"), picture));
            ASSERT_TRUE(key(QStringLiteral("ctrl+e")));
            break;
        case PanelKeyboardWindow::snippetEditor:
            ASSERT_NO_FATAL_FAILURE(showPanel());
            ASSERT_TRUE(key(QStringLiteral("ctrl+3")));
            ASSERT_TRUE(key(QStringLiteral("ctrl+n")));
            break;
        case PanelKeyboardWindow::settings:
            ASSERT_NO_FATAL_FAILURE(showPanel());
            ASSERT_TRUE(key(QStringLiteral("ctrl+comma")));
            break;
        }
        const QString title = QString::fromUtf8(own.title);
        ASSERT_TRUE(QTest::qWaitFor([&] { return programWindowHasKeyboard(title); }, kTimeoutMs))
            << own.title << " never took the keyboard; " << describeKeyboard() << "\n"
            << errors();
    }

    std::optional<qulonglong> m_panel;
};

TEST_P(PanelKeyboardX11Test, ThePanelTakesTheKeyboardOverTheProgramsOwnWindowAndGivesItBack)
{
    ASSERT_NO_FATAL_FAILURE(startTarget(QStringLiteral("Panel keyboard front")));
    startApplication();
    const PanelKeyboardWindow window = GetParam().window;
    if (window == PanelKeyboardWindow::preview || window == PanelKeyboardWindow::screenshotEditor) {
        ASSERT_NO_FATAL_FAILURE(saveScreenshot());
    }
    ASSERT_NO_FATAL_FAILURE(openOwnWindow());
    const QString title = QString::fromUtf8(GetParam().title);

    // Twice: the second showing starts from the panel that the first one closed.
    for (int showing = 0; showing < 2; ++showing) {
        ASSERT_NO_FATAL_FAILURE(showPanel()) << "showing " << showing + 1;
        ASSERT_TRUE(key(QStringLiteral("Escape")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panelMapped(); }, kTimeoutMs))
            << "Escape did not reach the panel (showing " << showing + 1 << "); " << describeKeyboard();
        ASSERT_TRUE(QTest::qWaitFor([&] { return programWindowHasKeyboard(title); }, kTimeoutMs))
            << GetParam().title << " did not get the keyboard back; " << describeKeyboard();
    }
    EXPECT_EQ(application.state(), QProcess::Running) << errors();
}

INSTANTIATE_TEST_SUITE_P(
    OwnWindows, PanelKeyboardX11Test,
    ::testing::Values(PanelKeyboardCase{PanelKeyboardWindow::preview, "Preview", "Screenshot from 2026-01-02 03-04-05.png"},
                      PanelKeyboardCase{PanelKeyboardWindow::screenshotEditor, "ScreenshotEditor", "Edit Screenshot"},
                      PanelKeyboardCase{PanelKeyboardWindow::snippetEditor, "SnippetEditor", "New Snippet"},
                      PanelKeyboardCase{PanelKeyboardWindow::settings, "Settings", "Account"},
                      PanelKeyboardCase{PanelKeyboardWindow::review, "Review", "Edit Recording"}),
    [](const ::testing::TestParamInfo<PanelKeyboardCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace vl::test
