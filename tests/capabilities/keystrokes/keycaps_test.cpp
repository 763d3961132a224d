// Writing key presses as caps in the Linux form.
#include "capabilities/keystrokes/model/keystroke_timeline.h"

#include "foundation/key_press.h"
#include "platform/input/mac_key_code.h"

#include "table_keyboard_layout.h"

#include <gtest/gtest.h>

using vl::foundation::KeyModifiers;
using vl::keystrokes::KeystrokeTimeline;
namespace K = vl::platform::MacKeyCode;

namespace {

using Caps = KeystrokeTimeline::Keycaps;

} // namespace

TEST(Keycaps, WritesPressesInTheLinuxForm)
{
    vl::test::TableKeyboardLayout layout;
    constexpr qint64 ctrl = KeyModifiers::control, alt = KeyModifiers::option, shift = KeyModifiers::shift,
                     super = KeyModifiers::command, caps = KeyModifiers::capsLock;
    struct Case {
        const char* what;
        quint16 keyCode;
        KeyModifiers modifiers;
        bool hasName;
        std::optional<Caps> expected;
    };
    const Case cases[] = {
        {"Ctrl+C", K::c, KeyModifiers::of({ctrl}), false, Caps{{"Ctrl"}, "C", true}},
        {"Super+Ctrl+Alt+Shift order", K::k, KeyModifiers::of({shift, alt, ctrl, super}), false,
         Caps{{"Super", "Ctrl", "Alt", "Shift"}, "K", true}},
        {"Alt does not change the letter shown", K::c, KeyModifiers::of({alt, ctrl}), false, Caps{{"Ctrl", "Alt"}, "C", true}},
        {"Shift+Ctrl+3 names the key, not its shifted symbol", K::digit3, KeyModifiers::of({shift, ctrl}), false,
         Caps{{"Ctrl", "Shift"}, "3", true}},
        {"a shifted letter typed alone", K::a, KeyModifiers::of({shift}), false, Caps{{}, "A", false}},
        {"caps lock types capitals", K::a, KeyModifiers::of({caps}), false, Caps{{}, "A", false}},
        {"Alt+C is a shortcut, its letter as the key shows it", K::c, KeyModifiers::of({alt}), false,
         Caps{{"Alt"}, "C", true}},
        {"Alt+Shift+C", K::c, KeyModifiers::of({alt, shift}), false, Caps{{"Alt", "Shift"}, "C", true}},
        {"Shift+Tab typed", K::tab, KeyModifiers::of({shift}), false, Caps{{"Shift"}, "Tab", true}},
        {"Tab typed", K::tab, KeyModifiers::of({}), false, Caps{{}, "Tab", true}},
        {"Delete typed", K::forwardDelete, KeyModifiers::of({}), false, Caps{{}, "Delete", true}},
        {"Page Down typed", K::pageDown, KeyModifiers::of({}), false, Caps{{}, "Page Down", true}},
        {"End typed", K::end, KeyModifiers::of({}), false, Caps{{}, "End", true}},
        {"an arrow typed stays in the text", K::leftArrow, KeyModifiers::of({}), false, Caps{{}, "←", false}},
        {"Space typed", K::space, KeyModifiers::of({}), false, Caps{{}, "␣", false}},
        {"Shift and a named key, typed", K::returnKey, KeyModifiers::of({shift}), false, Caps{{"Shift"}, "Return", true}},
        {"Alt+Left is a shortcut", K::leftArrow, KeyModifiers::of({alt}), false, Caps{{"Alt"}, "←", true}},
        {"Ctrl+Return", K::returnKey, KeyModifiers::of({ctrl}), false, Caps{{"Ctrl"}, "Return", true}},
        {"Alt+F4", K::f4, KeyModifiers::of({alt}), false, Caps{{"Alt"}, "F4", true}},
        {"F5 alone types nothing", K::f5, KeyModifiers::of({}), false, std::nullopt},
        {"a lone letter with a name is a shortcut", K::k, KeyModifiers::of({}), true, Caps{{}, "K", true}},
        {"the fn key in both forms", 179, KeyModifiers::of({}), false, Caps{{}, "Fn", false}},
        {"the fn key named", 179, KeyModifiers::of({ctrl}), false, Caps{{"Ctrl"}, "Fn", true}},
        {"a key the layout lacks", K::q, KeyModifiers::of({}), false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeystrokeTimeline::keycaps(c.keyCode, c.modifiers, layout, c.hasName), c.expected) << c.what;
}

TEST(Keycaps, ALetterWhoseCapitalIsLongerStaysAsItIs)
{
    vl::test::TableKeyboardLayout layout;
    layout.setBase(K::s, QStringLiteral("ß"));
    EXPECT_EQ(KeystrokeTimeline::keyName(K::s, false, layout), QStringLiteral("ß"));
    layout.setBase(K::s, QStringLiteral("é"));
    EXPECT_EQ(KeystrokeTimeline::keyName(K::s, false, layout), QStringLiteral("É"));
}

TEST(Keycaps, WithoutALayoutOnlyNamedAndSpecialKeysAreWritten)
{
    vl::test::TableKeyboardLayout layout;
    layout.setUnavailable(true);
    KeyModifiers ctrl;
    ctrl.rawValue = KeyModifiers::control;
    EXPECT_FALSE(KeystrokeTimeline::keycaps(K::a, {}, layout, false));
    EXPECT_FALSE(KeystrokeTimeline::keycaps(K::c, ctrl, layout, false));
    EXPECT_EQ(KeystrokeTimeline::keycaps(K::escape, ctrl, layout, false), (Caps{{"Ctrl"}, "Esc", true}));
    EXPECT_EQ(KeystrokeTimeline::keycaps(K::deleteKey, {}, layout, false), (Caps{{}, "Backspace", true}));
}

TEST(Keycaps, ControlCharacters)
{
    EXPECT_TRUE(KeystrokeTimeline::hasControlCharacters(QStringLiteral("\t")));
    EXPECT_TRUE(KeystrokeTimeline::hasControlCharacters(QString(QChar(127))));
    EXPECT_TRUE(KeystrokeTimeline::hasControlCharacters(QString(QChar(0xE000))));
    EXPECT_TRUE(KeystrokeTimeline::hasControlCharacters(QString(QChar(0xF8FF))));
    EXPECT_FALSE(KeystrokeTimeline::hasControlCharacters(QStringLiteral("a€ß")));
    EXPECT_FALSE(KeystrokeTimeline::hasControlCharacters(QString(QChar(0xF900))));
}
