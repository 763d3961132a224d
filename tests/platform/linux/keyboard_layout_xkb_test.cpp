// What keys type on real xkbcommon keymaps: us, de and fr compiled from their names (no server
// needed), and the X server's own keymap followed through a layout switch and a replaced keymap.
#include "platform/input/key_event.h"
#include "platform/input/key_translation.h"
#include "platform/input/linux/x11_connection.h"
#include "platform/input/linux/x11_keyboard_layout.h"
#include "platform/input/linux/xkb_keyboard_layout.h"
#include "platform/input/mac_key_code.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <xkbcommon/xkbcommon.h>

#include <map>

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

// What xkbcommon itself types for a key of a group, unmodified or with Shift held.
std::optional<QString> typedByXkbItself(xkb_keymap* keymap, quint32 group, xkb_keycode_t keycode, bool shift)
{
    xkb_state* state = xkb_state_new(keymap);
    if (!state)
        return std::nullopt;
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    xkb_state_update_mask(state, shift ? xkb_mod_mask_t(1) << shiftIndex : 0, 0, 0, 0, 0, group);
    char buffer[64];
    const int length = xkb_state_key_get_utf8(state, keycode, buffer, sizeof buffer);
    xkb_state_unref(state);
    if (length <= 0)
        return std::nullopt;
    return QString::fromUtf8(buffer, length);
}

// Every key that types a printable character gets a code of its own, and that code writes back
// exactly what the key types: the key monitor and the key display agree on every key.
TEST(XkbKeyboardLayout, EveryTypingKeyGetsACodeThatWritesItBack)
{
    struct Keymap {
        const char* names;
        quint32 group;
    };
    // Italian and Turkish carry symbols with stored codes on higher levels of keys that another
    // key types unshifted (Turkish I on the dotless-i key; the i key types i): those must not
    // take the other key's code.
    const Keymap keymaps[] = {{"us", 0}, {"de", 0}, {"fr", 0}, {"us,de", 1}, {"it", 0}, {"tr", 0}};
    for (const Keymap& keymap : keymaps) {
        const auto layout = XkbKeyboardLayout::fromNames(QString::fromLatin1(keymap.names));
        ASSERT_TRUE(layout) << keymap.names;
        layout->setGroup(keymap.group);
        ASSERT_EQ(layout->group(), keymap.group);
        xkb_keymap* xkb = layout->keymap();
        std::map<quint16, xkb_keycode_t> keyOfCode;
        int typingKeys = 0;
        // The keys an X server can send.
        const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(xkb), 255);
        for (xkb_keycode_t keycode = xkb_keymap_min_keycode(xkb); keycode <= last; ++keycode) {
            const std::optional<QString> typed = typedByXkbItself(xkb, keymap.group, keycode, false);
            if (!typed || containsControlCharacter(*typed))
                continue;
            ++typingKeys;
            const char* name = xkb_keymap_key_get_name(xkb, keycode);
            const std::optional<quint16> code = layout->keyCode(keycode);
            ASSERT_TRUE(code) << keymap.names << " " << name;
            EXPECT_NE(*code, KeyEvent::unknownKeyCode) << keymap.names << " " << name;
            const auto [other, fresh] = keyOfCode.emplace(*code, keycode);
            EXPECT_TRUE(fresh) << keymap.names << ": " << name << " and " << xkb_keymap_key_get_name(xkb, other->second)
                               << " both read as key code " << *code;
            EXPECT_EQ(layout->characters(*code, {}), typed) << keymap.names << " " << name << " code " << *code;
            EXPECT_EQ(layout->characters(*code, shiftHeld), typedByXkbItself(xkb, keymap.group, keycode, true))
                << keymap.names << " " << name << " with Shift, code " << *code;
        }
        EXPECT_GE(typingKeys, 47) << keymap.names << ": the main block of keys types";
    }
}

TEST(XkbKeyboardLayout, KeysWithoutAStoredCodeAreNamedByTheirKeycode)
{
    struct KeyCase {
        const char* layout;
        const char* key; // the xkb name of the key
        std::optional<quint16> storedCode; // none: the key gets a local code
        QString unshifted;
        QString shifted;
    };
    const KeyCase cases[] = {
        {"us", "AC01", K::a, QStringLiteral("a"), QStringLiteral("A")},
        {"de", "AC10", std::nullopt, QStringLiteral("ö"), QStringLiteral("Ö")},
        {"de", "AC11", std::nullopt, QStringLiteral("ä"), QStringLiteral("Ä")},
        {"de", "AD11", std::nullopt, QStringLiteral("ü"), QStringLiteral("Ü")},
        {"de", "AB10", K::minus, QStringLiteral("-"), QStringLiteral("_")},
        // The French digit row: a higher level's digit names the key, as the hot-key grabs find it.
        {"fr", "AE01", K::digit1, QStringLiteral("&"), QStringLiteral("1")},
        {"fr", "AE02", K::digit2, QStringLiteral("é"), QStringLiteral("2")},
        {"fr", "AE09", K::digit9, QStringLiteral("ç"), QStringLiteral("9")},
        {"fr", "AE10", K::digit0, QStringLiteral("à"), QStringLiteral("0")},
        {"fr", "AC11", std::nullopt, QStringLiteral("ù"), QStringLiteral("%")},
    };
    for (const KeyCase& c : cases) {
        const auto layout = XkbKeyboardLayout::fromNames(QString::fromLatin1(c.layout));
        ASSERT_TRUE(layout) << c.layout;
        const xkb_keycode_t keycode = xkb_keymap_key_by_name(layout->keymap(), c.key);
        ASSERT_NE(keycode, XKB_KEYCODE_INVALID) << c.key;
        const std::optional<quint16> code = layout->keyCode(keycode);
        ASSERT_TRUE(code) << c.layout << " " << c.key;
        if (c.storedCode)
            EXPECT_EQ(*code, *c.storedCode) << c.layout << " " << c.key;
        else
            EXPECT_EQ(KeyTranslation::xKeycodeOfLocalKeyCode(*code), keycode) << c.layout << " " << c.key;
        EXPECT_EQ(layout->characters(*code, {}), c.unshifted) << c.layout << " " << c.key;
        EXPECT_EQ(layout->characters(*code, shiftHeld), c.shifted) << c.layout << " " << c.key;
    }

    // ß and "-" sit side by side on a German keyboard and must not read as one key.
    const auto german = XkbKeyboardLayout::fromNames(QStringLiteral("de"));
    ASSERT_TRUE(german);
    const std::optional<quint16> sharpS = german->keyCode(xkb_keymap_key_by_name(german->keymap(), "AE11"));
    ASSERT_TRUE(sharpS);
    EXPECT_NE(*sharpS, quint16(K::minus));
    EXPECT_EQ(german->characters(*sharpS, {}), QStringLiteral("ß"));

    // A local code of a keycode the keymap has no key for writes nothing; neither does a keycode
    // without a key get a code.
    EXPECT_EQ(german->characters(*KeyTranslation::localKeyCode(3), {}), std::nullopt);
    EXPECT_EQ(german->keyCode(3), std::nullopt);
}

TEST(XkbKeyboardLayout, ThePrintScreenKeyHasTheCodeTheKeyMonitorGivesIt)
{
    for (const char* name : {"us", "de", "fr"}) {
        const auto layout = XkbKeyboardLayout::fromNames(QString::fromLatin1(name));
        ASSERT_TRUE(layout) << name;
        const xkb_keycode_t keycode = xkb_keymap_key_by_name(layout->keymap(), "PRSC");
        ASSERT_NE(keycode, XKB_KEYCODE_INVALID) << name;
        const std::optional<quint16> print = layout->printScreenKeyCode();
        ASSERT_TRUE(print) << name;
        EXPECT_EQ(print, layout->keyCode(keycode)) << name;
        EXPECT_EQ(KeyTranslation::xKeycodeOfLocalKeyCode(*print), keycode) << name;
    }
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
