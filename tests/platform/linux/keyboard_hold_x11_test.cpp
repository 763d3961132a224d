// The keyboard hold against a real X server (xvfb-run): keys pressed by a hand on the server's own
// keyboard device while the keyboard is held, and when the hold lets the keyboard go again.
#include "platform/input/linux/x11_keyboard_hold.h"

#include "app/x11/keyboard_hand.h"
#include "common/test_support.h"
#include "support/log.h"

#include <gtest/gtest.h>

#include <QTest>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <memory>

namespace vl::platform {
namespace {

// Whether the keyboard can be held now, by a hold of its own: not while another holds it.
bool keyboardCanBeHeld()
{
    X11KeyboardHold probe(QString(), nullptr);
    return probe.hold({});
}

class X11KeyboardHoldTest : public ::testing::Test {
protected:
    void SetUp() override { VL_REQUIRE_X11(); }
};

// A key already down as the hold begins and pressed again while the keyboard is held, as a key held
// down repeats: here it is down on XTest's keyboard (xdotool holds it) and the hand presses it on
// the server's own keyboard, whose presses the hold takes. The hand lets it go during the hold,
// which lets it go for every application. Once the kept keys went back, the keyboard is let go
// after the pause in typing, not at the deadline for keys still down: none is. Nothing stays down.
TEST_F(X11KeyboardHoldTest, AKeyDownAtTheStartPressedAgainAndLetGoLeavesTheKeyboardFree)
{
    test::KeyboardHand hand;
    ASSERT_TRUE(hand.isReady()) << hand.error().toStdString();
    const std::vector<int> downBefore = test::keysDownOnTheServer();
    support::ScopedLogCapture capture;

    test::xdotool({QStringLiteral("keydown"), QStringLiteral("a")});
    ASSERT_NE(test::keysDownOnTheServer(), downBefore) << "xdotool's key is not down on the server";
    X11KeyboardHold hold(QString(), nullptr);
    ASSERT_TRUE(hold.hold({}));
    ASSERT_TRUE(hand.press(XKB_KEY_a));
    ASSERT_TRUE(hand.release(XKB_KEY_a));
    // The hold passes the release of a key that was down at its start on to the server: once it
    // read it, the key is up for every application.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::keysDownOnTheServer() == downBefore; }, 10000))
        << "keys down: " << ::testing::PrintToString(test::keysDownOnTheServer());
    hold.release();

    // Let go either way at last (the deadline is five seconds): then, how.
    ASSERT_TRUE(QTest::qWaitFor(keyboardCanBeHeld, 20000)) << "the keyboard was never let go";
    const QStringList messages = capture.messages();
    EXPECT_FALSE(std::any_of(messages.begin(), messages.end(),
                             [](const QString& message) { return message.startsWith(QStringLiteral("keys still down")); }))
        << messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(test::keysDownOnTheServer(), downBefore);
}

} // namespace
} // namespace vl::platform
