// What keys type on real xkbcommon keymaps: us, de and fr compiled from their names (no server
// needed), and the X server's own keymap followed through a layout switch and a replaced keymap.
#include "platform/input/linux/x11_connection.h"
#include "platform/input/linux/x11_keyboard_layout.h"
#include "platform/input/linux/xkb_keyboard_layout.h"
#include "platform/input/mac_key_code.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

// xcb/xkb.h names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

namespace vl::platform {
namespace {

namespace K = MacKeyCode;
const InputModifiers noModifiers;
const InputModifiers shiftHeld = InputModifier::shift;

struct LayoutCase {
    const char* layout;
    quint16 keyCode;
    InputModifiers modifiers;
    std::optional<QString> expected;
};

TEST(XkbKeyboardLayout, KeysTypeWhatEachLayoutPutsOnThem)
{
    const LayoutCase cases[] = {
        {"us", K::a, noModifiers, QStringLiteral("a")},
        {"us", K::a, shiftHeld, QStringLiteral("A")},
        {"us", K::a, InputModifier::capsLock, QStringLiteral("A")},
        {"us", K::a, InputModifier::capsLock | InputModifier::shift, QStringLiteral("a")},
        {"us", K::digit3, shiftHeld, QStringLiteral("#")},
        {"us", K::c, InputModifier::control | InputModifier::command, QStringLiteral("c")},
        {"us", K::slash, shiftHeld, QStringLiteral("?")},
        // The letters a key monitor names by their symbol: y and z sit swapped on a German keyboard.
        {"de", K::y, noModifiers, QStringLiteral("y")},
        {"de", K::z, shiftHeld, QStringLiteral("Z")},
        {"de", K::digit3, shiftHeld, QStringLiteral("§")},
        {"de", K::digit7, shiftHeld, QStringLiteral("/")},
        {"de", K::minus, noModifiers, QStringLiteral("-")},
        {"fr", K::q, noModifiers, QStringLiteral("q")},
        {"fr", K::m, shiftHeld, QStringLiteral("M")},
        {"fr", K::comma, noModifiers, QStringLiteral(",")},
        // French digits need shift; unshifted the same key writes "&".
        {"fr", K::digit1, shiftHeld, QStringLiteral("1")},
        {"fr", K::digit1, noModifiers, QStringLiteral("&")},
        // Function keys type nothing.
        {"us", K::f5, noModifiers, std::nullopt},
        // A key code with no key.
        {"us", 0x7FFF, noModifiers, std::nullopt},
    };
    for (const LayoutCase& c : cases) {
        const auto layout = XkbKeyboardLayout::fromNames(QString::fromLatin1(c.layout));
        ASSERT_TRUE(layout) << c.layout;
        EXPECT_EQ(layout->characters(c.keyCode, c.modifiers), c.expected)
            << c.layout << " key " << c.keyCode << " modifiers " << c.modifiers.toInt();
    }
}

TEST(XkbKeyboardLayout, TheActiveLayoutOfSeveralDecides)
{
    const auto layout = XkbKeyboardLayout::fromNames(QStringLiteral("us,de"));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->layoutCount(), 2u);
    EXPECT_EQ(layout->characters(K::digit3, shiftHeld), QStringLiteral("#"));
    layout->setGroup(1);
    EXPECT_EQ(layout->characters(K::digit3, shiftHeld), QStringLiteral("§"));
    layout->setGroup(7);
    EXPECT_EQ(layout->group(), 0u);
}

TEST(XkbKeyboardLayout, NamesThatDoNotCompileGiveNoLayout)
{
    EXPECT_FALSE(XkbKeyboardLayout::fromNames(QStringLiteral("no-such-layout-here")));
}

class X11KeyboardLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_X_DISPLAY();
    }
    void TearDown() override { setKeymap({QStringLiteral("us")}); }

    static void setKeymap(const QStringList& layouts)
    {
        QProcess process;
        process.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts.join(QLatin1Char(','))});
        ASSERT_TRUE(process.waitForFinished(20000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // Locks the keyboard's layout group as a layout switcher does, from a client of its own.
    static void lockGroup(quint8 group)
    {
        X11Connection other{QString()};
        ASSERT_TRUE(other.isUsable());
        std::unique_ptr<xcb_xkb_use_extension_reply_t, decltype(&free)> use(
            xcb_xkb_use_extension_reply(other.get(), xcb_xkb_use_extension(other.get(), 1, 0), nullptr), &free);
        ASSERT_TRUE(use && use->supported);
        free(xcb_request_check(other.get(),
                               xcb_xkb_latch_lock_state_checked(other.get(), XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group,
                                                                0, 0, 0)));
    }
};

TEST_F(X11KeyboardLayoutTest, FollowsALayoutSwitchAndAReplacedKeymap)
{
    setKeymap({QStringLiteral("us")});
    X11KeyboardLayout layout;
    EXPECT_EQ(layout.characters(K::digit3, shiftHeld), QStringLiteral("#"));

    setKeymap({QStringLiteral("us"), QStringLiteral("de")});
    lockGroup(1);
    EXPECT_TRUE(vl::test::waitUntil([&] { return layout.activeGroup() == 1u; }))
        << "group " << layout.activeGroup().value_or(99);
    EXPECT_EQ(layout.characters(K::digit3, shiftHeld), QStringLiteral("§"));

    lockGroup(0);
    EXPECT_TRUE(vl::test::waitUntil([&] { return layout.activeGroup() == 0u; }));
    EXPECT_EQ(layout.characters(K::digit3, shiftHeld), QStringLiteral("#"));

    setKeymap({QStringLiteral("fr")});
    EXPECT_TRUE(vl::test::waitUntil([&] { return layout.characters(K::digit1, noModifiers) == QStringLiteral("&"); }));
}

TEST(X11KeyboardLayoutWithoutServer, AnUnreachableDisplayTypesNothing)
{
    X11KeyboardLayout layout(QStringLiteral(":987"));
    EXPECT_FALSE(layout.characters(K::a, noModifiers));
    EXPECT_FALSE(layout.activeGroup());
}

} // namespace
} // namespace vl::platform

#include "platform/input/linux/keyboard_layout_factory.h"

namespace vl::platform {
namespace {

TEST(KeyboardLayoutFactory, WithoutADesktopTheEnvironmentsDefaultLayoutWrites)
{
    const auto layout = makeKeyboardLayout(InputBackendKind::simulated);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->characters(MacKeyCode::a, InputModifier::shift), QStringLiteral("A"));
}

} // namespace
} // namespace vl::platform
