// The text paster against a real X server (xvfb-run): a Qt line edit of this process receives
// texts pasted through the Qt clipboard and XTest, and the foundation's keyboard monitor knows
// the paste chord as the program's own.
#include "shortcuts/paste_keystrokes.h"
#include "shortcuts/text_paster.h"

#include "foundation/keyboard_monitor.h"
#include "platform/input/linux/x11_input_backend.h"
#include "platform/input/linux/x11_key_poster.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/secure_input_state.h"
#include "platform/pasteboard/qt_pasteboard.h"
#include "support/clock.h"
#include "support/qt_scheduler.h"

#include <gtest/gtest.h>

#include "common/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <functional>
#include <memory>

namespace vl::shortcuts {
namespace {

using namespace std::chrono_literals;

using vl::test::waitUntil;

using vl::test::xdotool;

class X11PasteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X11();
        m_poster = m_backend.createKeyPoster();
        m_x11Poster = dynamic_cast<platform::X11KeyPoster*>(m_poster.get());
        ASSERT_NE(m_x11Poster, nullptr);
        ASSERT_TRUE(m_x11Poster->offersXTest());
        m_keystrokes = std::make_unique<PasteKeystrokes>(
            *m_poster, [this] { return m_x11Poster->offersXTest(); }, PasteKeystrokes::FrontApplication{});
        m_paster = std::make_unique<SystemTextPaster>(
            SystemTextPaster::liveOperations(m_pasteboard, *m_keystrokes, [this] { ++m_didWrite; }), m_scheduler,
            300ms);

        m_edit.setWindowTitle(QStringLiteral("paste target"));
        m_edit.setGeometry(120, 120, 360, 40);
        m_edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_edit));
        m_edit.activateWindow();
        m_edit.setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_edit, 5000)) << "the line edit never got the keyboard focus";
        // Without a window manager Qt focuses the window with the time of the last event it saw,
        // which the server ignores when another client (an earlier test) moved the focus later;
        // the server's own focus is what the posted keys follow, so it is set at the current time.
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_edit.winId())});
    }
    void TearDown() override
    {
        m_paster.reset(); // puts back anything concealed before the clipboard goes
        QGuiApplication::clipboard()->clear();
    }

    support::SystemClock m_clock;
    support::QtScheduler m_scheduler;
    platform::SecureInputState m_secureInput;
    platform::X11InputBackend m_backend{QString(), m_clock, &m_secureInput};
    std::unique_ptr<platform::KeyPoster> m_poster;
    platform::X11KeyPoster* m_x11Poster = nullptr;
    platform::QtPasteboard m_pasteboard;
    std::unique_ptr<PasteKeystrokes> m_keystrokes;
    std::unique_ptr<SystemTextPaster> m_paster;
    int m_didWrite = 0;
    QLineEdit m_edit;
};

TEST_F(X11PasteTest, LineEditReceivesThePasteAndTheMonitorKnowsItAsOurs)
{
    foundation::KeyTypingMonitor monitor(m_backend, m_clock);
    std::vector<foundation::KeyPress> presses;
    std::vector<foundation::TypedKey> typed;
    monitor.onPress() = [&](const foundation::KeyPress& press) { presses.push_back(press); };
    monitor.onKey() = [&](const foundation::TypedKey& key) { typed.push_back(key); };
    ASSERT_TRUE(monitor.start());

    const QString text = QStringLiteral("Grüße from Vellumet ✓");
    m_paster->paste(text, false);

    ASSERT_TRUE(waitUntil([&] { return m_edit.text() == text; })) << m_edit.text().toStdString();
    EXPECT_EQ(m_didWrite, 1);
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(presses.begin(), presses.end(),
                           [](const auto& press) { return press.keyCode == platform::MacKeyCode::v; });
    }));
    for (const foundation::KeyPress& press : presses) {
        EXPECT_TRUE(press.isSynthetic) << "key " << press.keyCode;
        if (press.keyCode == platform::MacKeyCode::v) {
            EXPECT_TRUE(press.modifiers.contains(foundation::KeyModifiers::control)) << "Command-V is Ctrl+V";
        }
    }
    EXPECT_TRUE(std::all_of(typed.begin(), typed.end(), [](const foundation::TypedKey& key) {
        return key == foundation::TypedKey::reset();
    })) << "the paste chord is never typing";
    EXPECT_EQ(m_pasteboard.string(), text) << "a plain text stays on the clipboard";
}

TEST_F(X11PasteTest, ConcealedTextIsPastedAndThenLeavesTheClipboard)
{
    ASSERT_TRUE(m_pasteboard.write(platform::PasteboardItem::text(QStringLiteral("the user's copy"))));

    m_paster->paste(QStringLiteral("hunter2"), true);

    ASSERT_TRUE(waitUntil([&] { return m_edit.text() == QStringLiteral("hunter2"); })) << m_edit.text().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !m_paster->hasPendingRestore(); }));
    const auto contents = m_pasteboard.contents();
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->string(), QStringLiteral("the user's copy"));
    EXPECT_FALSE(contents->isConcealed());
}

TEST_F(X11PasteTest, ModifierStillHeldDoesNotJoinThePasteChord)
{
    // The user still holds Shift from the hot key that asked for the paste: Ctrl+Shift+V would
    // not paste into a line edit.
    xdotool({QStringLiteral("keydown"), QStringLiteral("shift")});
    m_paster->paste(QStringLiteral("held"), false);
    const bool pasted = waitUntil([&] { return m_edit.text() == QStringLiteral("held"); });
    xdotool({QStringLiteral("keyup"), QStringLiteral("shift")});
    EXPECT_TRUE(pasted) << m_edit.text().toStdString();
}

} // namespace
} // namespace vl::shortcuts
