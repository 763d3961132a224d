// The Emoji Picker in the real executable, on an X server with a real window manager (openbox,
// started here) and another application (a text-field window of its own process):
// - the hot key opens Quick Search on the Emoji tab, whose grid shows the emoji in colour (read
//   back from the screen);
// - "thumbs" and Return copy 👍 (the clipboard holds it), "thumbs" and Ctrl+V paste 👍 into the
//   other application's text field;
// - the Search tab lists the emoji of "tada", and Return there copies 🎉.
// Pictures of what the screen showed go to the build's screenshots folder.
#include "app/x11/desktop_test.h"
#include "platform/user_defaults.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QTest>

namespace vl::test {
namespace {

// The strongly coloured pixels of an area of the screen (grey text, frames and backgrounds have
// none); the picture is written to the build's screenshots folder under `name`.
int emojiColouredPixelsOnScreen(const QRect& area, const QString& name)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage();
    image.save(vl::test::screenshotPath(name));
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

class EmojiX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        ASSERT_NO_FATAL_FAILURE(startBus());
        // Quick Search and the Emoji Picker on, the Emoji tab first, so the hot key opens on it and
        // Ctrl+2 shows the Search tab.
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("emojiPicker")}, [](platform::UserDefaults& defaults) {
            defaults.set(QStringLiteral("quickSearchTabOrder"), QStringList{QStringLiteral("emoji"), QStringLiteral("search")});
        });

        // Another application with a text field has the keyboard.
        ASSERT_NO_FATAL_FAILURE(startTarget(QStringLiteral("Emoji paste target")));
        QGuiApplication::clipboard()->setText(QStringLiteral("before the emoji"));

        startApplication();
    }

    // Super+Space with the text field in front; true once the panel has the keyboard.
    bool openPanelOverTarget()
    {
        return QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs) && openPanel();
    }

    bool clipboardHolds(const QString& text)
    {
        return QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == text; }, kTimeoutMs);
    }
};

TEST_F(EmojiX11Test, TheEmojiTabShowsColourEmojiReturnCopiesAndCtrlVPastesIntoAnotherApplication)
{
    ASSERT_TRUE(openPanelOverTarget()) << "the panel never took the keyboard: " << errors();
    const auto panel = activeWindowFrame();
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
        << errors();

    // The text field has the keyboard back (the copy's notice may still show).
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs))
        << "the text field did not get the keyboard back";

    // Again with Ctrl+V: the panel closes, the text field has the keyboard back and receives 👍.
    ASSERT_TRUE(openPanelOverTarget()) << "the panel did not open again";
    ASSERT_TRUE(type(QStringLiteral("thumbs")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return emojiColouredPixelsOnScreen(QRect(panel->left(), panel->top() + 100, panel->width(), 60),
                                               QStringLiteral("emoji_x11_thumbs_again"))
                > 150;
        },
        kTimeoutMs));
    ASSERT_TRUE(key(QStringLiteral("ctrl+v")));
    EXPECT_TRUE(targetPrinted(QStringLiteral("text: 👍\n")))
        << "the text field shows: " << targetOutput.toStdString()
        << "; the clipboard holds: " << QGuiApplication::clipboard()->text().toStdString() << "\n"
        << errors();
}

TEST_F(EmojiX11Test, TheSearchTabListsEmojiForTadaAndReturnCopiesThePartyPopper)
{
    ASSERT_TRUE(openPanelOverTarget()) << "the panel never took the keyboard: " << errors();
    const auto panel = activeWindowFrame();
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
        << errors();
}

} // namespace
} // namespace vl::test
