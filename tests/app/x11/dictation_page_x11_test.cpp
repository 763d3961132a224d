// The Dictation settings page in the real executable, as a new user meets it on an X server with
// openbox in its stock configuration (which holds Alt+Space for its window menu) and a PulseAudio
// server of the test's own, Quick Search and Dictation on:
// - with a microphone (a pipe source): Settings → Dictation shows the Start & Stop row with
//   Super+Alt+Space; recording Alt+Space there (a click on the field, then the keys) shows
//   "Could not register Alt+Space…" under the row, since openbox owns it;
// - Super+Alt+Space shows the recording overlay at the top centre (the red dot, the text field
//   keeps the keyboard) and Escape takes it away;
// - without a microphone: Super+Alt+Space offers the set-up instead of recording, and the page
//   shows "Setup required".
// The page is read off the screen with tesseract; the pictures go to the build's screenshots.
#include "app/x11/desktop_test.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vl::test {
namespace {

class DictationPageX11Test : public DesktopTest {
protected:
    void startWith(bool microphone)
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        ASSERT_NO_FATAL_FAILURE(startSoundServer(microphone ? QDir(home.path()).filePath(QStringLiteral("mic.fifo")) : QString()));
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("dictation")});
        ASSERT_NO_FATAL_FAILURE(startTarget(QStringLiteral("Dictation page target")));
        ASSERT_NO_FATAL_FAILURE(startApplication());
    }

    // Ctrl+, in the panel opens the settings window with the keyboard.
    void openSettings()
    {
        ASSERT_TRUE(openPanel()) << errors();
        const auto shown = openSettingsFromThePanel();
        ASSERT_TRUE(shown) << "the settings window never had the keyboard and the screen" << errors();
        settings = shown->second;
    }

    // Waits until the settings window shows a line containing `text`; that line.
    std::optional<ScreenLine> waitForLine(const QString& text, const QString& name, const QRect& area = {})
    {
        std::optional<ScreenLine> found;
        if (!QTest::qWaitFor(
                [&] {
                    lastLines = screenLines(area.isEmpty() ? settings : area, name);
                    for (const ScreenLine& line : lastLines)
                        if (line.text.contains(text, Qt::CaseInsensitive))
                            found = line;
                    return found.has_value();
                },
                kTimeoutMs))
            return std::nullopt;
        return found;
    }

    bool click(const QPoint& at)
    {
        return xdotoolOutput({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("click"), QStringLiteral("1")})
            .has_value();
    }

    // Settings → Dictation: the search finds the page, a click on its entry opens it.
    void openDictationPage()
    {
        ASSERT_NO_FATAL_FAILURE(openSettings());
        ASSERT_TRUE(type(QStringLiteral("Dictation"), 30));
        const auto entry = searchedSidebarEntry(settings, QStringLiteral("Dictation"), QStringLiteral("dictation_page_search"),
                                                lastLines);
        ASSERT_TRUE(entry) << "the search field and the sidebar show: " << joined(lastLines).toStdString();
        ASSERT_TRUE(click(entry->frame.center()));
        ASSERT_TRUE(waitForLine(QStringLiteral("Start & Stop"), QStringLiteral("dictation_page_opened")))
            << "the Dictation page did not open; the window shows: " << joined(lastLines).toStdString();
    }

    QRect settings;
    std::vector<ScreenLine> lastLines;
};

// The desktop's background, painted on the root window so that the overlay's black stands out.
const QColor kPageBackground(0x33, 0x66, 0xaa);

QColor screenPixel(const QPoint& at)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool isBackground(const QColor& colour)
{
    return std::abs(colour.red() - kPageBackground.red()) < 24 && std::abs(colour.green() - kPageBackground.green()) < 24
        && std::abs(colour.blue() - kPageBackground.blue()) < 24;
}

} // namespace

TEST_F(DictationPageX11Test, SuperAltSpaceShowsTheRecordingOverlayAndEscapeTakesItAway)
{
    QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), kPageBackground.name()});
    ASSERT_NO_FATAL_FAILURE(startWith(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The panel hangs from the top centre.
    const QPoint top(screen.center().x(), 2);
    ASSERT_TRUE(isBackground(screenPixel(top))) << screenPixel(top).name().toStdString();

    ASSERT_TRUE(key(QStringLiteral("super+alt+space")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screenPixel(top).lightness() < 20; }, kTimeoutMs))
        << "no overlay at the top centre: " << errors();
    const QRect overlay(screen.center().x() - 300, 0, 600, 90);
    // The band's leading end and its depth in a picture of the overlay, and the red pixels in its
    // leading wing.
    QImage shown;
    int left = 0;
    int bottom = 0;
    int red = 0;
    const auto read = [&] {
        shown = QGuiApplication::primaryScreen()->grabWindow(0, overlay.x(), overlay.y(), overlay.width(), overlay.height()).toImage();
        left = 0;
        while (left < shown.width() && isBackground(shown.pixelColor(left, 2)))
            ++left;
        bottom = 0;
        while (bottom < shown.height() && !isBackground(shown.pixelColor(overlay.width() / 2, bottom)))
            ++bottom;
        red = 0;
        for (int x = left; x < std::min(left + 40, int(shown.width())); ++x)
            for (int y = 0; y < bottom; ++y) {
                const QColor c = shown.pixelColor(x, y);
                red += c.red() > c.green() + 40 && c.red() > c.blue() + 40;
            }
    };
    // The recording shows once the red dot does: it pulses, so a picture taken as it fades shows
    // none.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            read();
            return red > 10;
        },
        kTimeoutMs))
        << "no red recording dot";
    EXPECT_FALSE(saveScreenArea(overlay, QStringLiteral("dictation_page_overlay_recording")).isEmpty());
    // Cut to its shape (no compositor runs here): the background shows beside and below the
    // black band, and at its rounded lower corners.
    EXPECT_TRUE(isBackground(shown.pixelColor(0, 2)));
    EXPECT_TRUE(isBackground(shown.pixelColor(overlay.width() / 2, 60)));
    ASSERT_GT(bottom, 20);
    EXPECT_TRUE(isBackground(shown.pixelColor(left + 1, bottom - 2))) << "the lower corner is square";
    // The keyboard stayed with the text field: the overlay never takes it.
    EXPECT_TRUE(targetHasKeyboard());

    ASSERT_TRUE(key(QStringLiteral("Escape")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isBackground(screenPixel(top)); }, kTimeoutMs)) << "Escape left the overlay up";
    QProcess::execute(QStringLiteral("xsetroot"), {QStringLiteral("-def")});
}

TEST_F(DictationPageX11Test, RecordingAltSpaceUnderOpenboxSaysItCouldNotBeRegistered)
{
    ASSERT_NO_FATAL_FAILURE(startWith(true));
    ASSERT_NO_FATAL_FAILURE(openDictationPage());
    // The page's content: the Start & Stop row shows its key as the desktop writes it.
    const QRect content(settings.x() + 240, settings.y(), settings.width() - 240, settings.height());
    const auto field = waitForLine(QStringLiteral("Super+Alt+Space"), QStringLiteral("dictation_page_default"),
                                   QRect(content.right() - 240, content.y(), 240, content.height()));
    ASSERT_TRUE(field) << "no Super+Alt+Space field; the page shows: " << joined(lastLines).toStdString();
    EXPECT_FALSE(joined(screenLines(content, {})).contains(QStringLiteral("Could not register")));

    // A click on the field records; Alt+Space is the new shortcut.
    ASSERT_TRUE(click(field->frame.center()));
    ASSERT_TRUE(waitForLine(QStringLiteral("Recording"), QStringLiteral("dictation_page_recording"),
                            QRect(content.right() - 240, content.y(), 240, content.height())))
        << "the field did not start recording: " << joined(lastLines).toStdString();
    ASSERT_TRUE(key(QStringLiteral("alt+space")));
    const auto refused = waitForLine(QStringLiteral("Could not register"), QStringLiteral("dictation_page_refused"), content);
    ASSERT_TRUE(refused) << "the page shows: " << joined(lastLines).toStdString() << "\n" << errors();
    // The small orange line, read again closer up: the keys as the desktop writes them.
    const QString close = joined(screenLines(refused->frame.adjusted(-8, -6, 8, 6), QStringLiteral("dictation_page_refused_line"), 4));
    EXPECT_TRUE(close.contains(QStringLiteral("Could not register Alt+Space."))) << close.toStdString();
    EXPECT_FALSE(close.contains(QStringLiteral("Super"))) << close.toStdString();
    // The field keeps the recorded keys.
    EXPECT_TRUE(waitForLine(QStringLiteral("Alt+Space"), QStringLiteral("dictation_page_field"),
                            QRect(content.right() - 240, content.y(), 240, content.height())));
}

TEST_F(DictationPageX11Test, WithoutAMicrophoneStartAndStopOffersTheSetUpAndThePageSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(startWith(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs));
    ASSERT_TRUE(key(QStringLiteral("super+alt+space")));
    // The set-up offer comes up in front, and no recording starts.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::vector<ScreenLine> lines;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            lines = screenLines(screen, QStringLiteral("dictation_page_setup_offer"), 2, false);
            return joined(lines).contains(QStringLiteral("Set Up Dictation"));
        },
        kTimeoutMs))
        << "no set-up offer; the screen shows: " << joined(lines).toStdString() << "\n" << errors();
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("data/Vellumet/dictation/recordings"))).exists()
                 && !QDir(home.filePath(QStringLiteral("data/Vellumet/dictation/recordings")))
                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                         .isEmpty())
        << "a recording started without a microphone";

    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_NO_FATAL_FAILURE(openDictationPage());
    const auto setup = waitForLine(QStringLiteral("Setup required"), QStringLiteral("dictation_page_setup_required"));
    ASSERT_TRUE(setup) << "the page shows: " << joined(lastLines).toStdString();
    EXPECT_TRUE(joined(lastLines).contains(QStringLiteral("needs Microphone access"))) << joined(lastLines).toStdString();
}

} // namespace vl::test
