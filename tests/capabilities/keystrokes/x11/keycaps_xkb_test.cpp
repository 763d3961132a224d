// Key presses written as caps over real keymaps (us, de, fr) compiled by xkbcommon from their
// names: shortcuts name the letter on the key, typing writes what the layout types.
#include "capabilities/keystrokes/model/keystroke_timeline.h"

#include "foundation/key_press.h"
#include "platform/input/linux/xkb_keyboard_layout.h"
#include "platform/input/mac_key_code.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

namespace {

using vl::foundation::KeyModifiers;
using vl::keystrokes::KeystrokeTimeline;
namespace K = vl::platform::MacKeyCode;

TEST(KeycapsOnXkbLayouts, WritesShortcutsAndTypingForEachLayout)
{
    constexpr qint64 ctrl = KeyModifiers::control, shift = KeyModifiers::shift, super = KeyModifiers::command;
    struct Case {
        const char* layout;
        quint16 keyCode;
        KeyModifiers modifiers;
        std::optional<KeystrokeTimeline::Keycaps> expected;
    };
    using Caps = KeystrokeTimeline::Keycaps;
    const Case cases[] = {
        {"us", K::c, KeyModifiers::of({ctrl}), Caps{{"Ctrl"}, "C", true}},
        {"us", K::slash, KeyModifiers::of({shift}), Caps{{}, "?", false}},
        {"us", K::digit3, KeyModifiers::of({ctrl, shift}), Caps{{"Ctrl", "Shift"}, "3", true}},
        {"de", K::z, KeyModifiers::of({ctrl}), Caps{{"Ctrl"}, "Z", true}},
        {"de", K::y, KeyModifiers::of({}), Caps{{}, "y", false}},
        {"de", K::digit3, KeyModifiers::of({shift}), Caps{{}, "§", false}},
        {"de", K::minus, KeyModifiers::of({super, shift}), Caps{{"Super", "Shift"}, "-", true}},
        {"fr", K::q, KeyModifiers::of({ctrl}), Caps{{"Ctrl"}, "Q", true}},
        {"fr", K::digit1, KeyModifiers::of({shift}), Caps{{}, "1", false}},
        {"fr", K::digit1, KeyModifiers::of({}), Caps{{}, "&", false}},
        {"fr", K::m, KeyModifiers::of({shift}), Caps{{}, "M", false}},
        {"fr", K::f5, KeyModifiers::of({}), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto layout = vl::platform::XkbKeyboardLayout::fromNames(QString::fromLatin1(c.layout));
        ASSERT_TRUE(layout) << c.layout;
        EXPECT_EQ(KeystrokeTimeline::keycaps(c.keyCode, c.modifiers, *layout, false), c.expected)
            << c.layout << " key " << c.keyCode;
    }
}

// Keys the stored key form has no code for (ö, ß, the French digit row) reach the display with
// the code the key monitor gives them, and are written from the layout like every other key.
TEST(KeycapsOnXkbLayouts, WritesKeysWithoutAStoredCodeOfTheirOwn)
{
    constexpr qint64 ctrl = KeyModifiers::control, shift = KeyModifiers::shift, super = KeyModifiers::command;
    struct Case {
        const char* layout;
        const char* key; // the xkb name of the key
        KeyModifiers modifiers;
        std::optional<KeystrokeTimeline::Keycaps> expected;
    };
    using Caps = KeystrokeTimeline::Keycaps;
    const Case cases[] = {
        {"de", "AC10", KeyModifiers::of({}), Caps{{}, "ö", false}},
        {"de", "AC10", KeyModifiers::of({shift}), Caps{{}, "Ö", false}},
        {"de", "AC10", KeyModifiers::of({ctrl}), Caps{{"Ctrl"}, "Ö", true}},
        {"de", "AC10", KeyModifiers::of({super, shift}), Caps{{"Super", "Shift"}, "Ö", true}},
        {"de", "AC11", KeyModifiers::of({}), Caps{{}, "ä", false}},
        {"de", "AD11", KeyModifiers::of({}), Caps{{}, "ü", false}},
        {"de", "AE11", KeyModifiers::of({}), Caps{{}, "ß", false}},
        // Its capital is two letters: the name stays ß.
        {"de", "AE11", KeyModifiers::of({ctrl}), Caps{{"Ctrl"}, "ß", true}},
        {"de", "AB10", KeyModifiers::of({}), Caps{{}, "-", false}},
        {"fr", "AE01", KeyModifiers::of({}), Caps{{}, "&", false}},
        {"fr", "AE01", KeyModifiers::of({shift}), Caps{{}, "1", false}},
        // The key is the 1 key; its name is what it types unshifted, as for every other key.
        {"fr", "AE01", KeyModifiers::of({ctrl}), Caps{{"Ctrl"}, "&", true}},
        {"fr", "AE07", KeyModifiers::of({}), Caps{{}, "è", false}},
        {"fr", "AE07", KeyModifiers::of({ctrl}), Caps{{"Ctrl"}, "È", true}},
        {"fr", "AE08", KeyModifiers::of({}), Caps{{}, "_", false}},
        {"fr", "AC11", KeyModifiers::of({ctrl}), Caps{{"Ctrl"}, "Ù", true}},
    };
    for (const Case& c : cases) {
        const auto layout = vl::platform::XkbKeyboardLayout::fromNames(QString::fromLatin1(c.layout));
        ASSERT_TRUE(layout) << c.layout;
        const xkb_keycode_t keycode = xkb_keymap_key_by_name(layout->keymap(), c.key);
        ASSERT_NE(keycode, XKB_KEYCODE_INVALID) << c.key;
        const std::optional<quint16> keyCode = layout->keyCode(keycode);
        ASSERT_TRUE(keyCode) << c.layout << " " << c.key;
        EXPECT_EQ(KeystrokeTimeline::keycaps(*keyCode, c.modifiers, *layout, false), c.expected)
            << c.layout << " " << c.key << " code " << *keyCode;
    }
}

} // namespace
