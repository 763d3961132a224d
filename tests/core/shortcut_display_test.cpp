#include "core/shortcut_display.h"

#include <gtest/gtest.h>

using vl::core::ShortcutBinding;
using vl::core::ShortcutDisplay;
using vl::core::ShortcutScope;

namespace {

struct GlyphCase {
    const char* glyphs;
    ShortcutScope scope;
    const char* expected;
};

constexpr quint32 commandMask = ShortcutBinding::commandMask;
constexpr quint32 shiftMask = ShortcutBinding::shiftMask;
constexpr quint32 optionMask = ShortcutBinding::optionMask;
constexpr quint32 controlMask = ShortcutBinding::controlMask;

} // namespace

TEST(ShortcutDisplayTest, GlyphTextReadsAsLinuxDesktopsWriteIt)
{
    const GlyphCase cases[] = {
        // Command: Super for the desktop, Ctrl inside a window.
        {"⌘ Space", ShortcutScope::global, "Super+Space"},
        {"⌘ Space", ShortcutScope::inWindow, "Ctrl+Space"},
        {"⌘V", ShortcutScope::inWindow, "Ctrl+V"},
        {"⌘V", ShortcutScope::global, "Super+V"},
        {"⇧⌘V", ShortcutScope::inWindow, "Ctrl+Shift+V"},
        {"⇧⌘ Space", ShortcutScope::global, "Super+Shift+Space"},
        // Every modifier, in the Linux order.
        {"⌃K", ShortcutScope::global, "Ctrl+K"},
        {"⌥ Space", ShortcutScope::global, "Alt+Space"},
        {"⇧K", ShortcutScope::inWindow, "Shift+K"},
        {"⌃⌥←", ShortcutScope::global, "Ctrl+Alt+←"},
        {"⌃⌥⇧⌘↑", ShortcutScope::global, "Super+Ctrl+Alt+Shift+↑"},
        // Inside a window Control and Command are one key.
        {"⌃⌘Q", ShortcutScope::inWindow, "Ctrl+Q"},
        {"⌃⌥⌘M", ShortcutScope::inWindow, "Ctrl+Alt+M"},
        // Arrows, function keys and named keys.
        {"⌃⌥⌘→", ShortcutScope::global, "Super+Ctrl+Alt+→"},
        {"⌘↓", ShortcutScope::inWindow, "Ctrl+↓"},
        {"F5", ShortcutScope::global, "F5"},
        {"⌥F12", ShortcutScope::global, "Alt+F12"},
        {"⌘↩", ShortcutScope::inWindow, "Ctrl+Return"},
        {"⌘ Return", ShortcutScope::inWindow, "Ctrl+Return"},
        {"⌃⌥⌫", ShortcutScope::global, "Ctrl+Alt+Backspace"},
        {"⌘⌦", ShortcutScope::inWindow, "Ctrl+Delete"},
        {"⎋", ShortcutScope::inWindow, "Esc"},
        {"⌃⇥", ShortcutScope::inWindow, "Ctrl+Tab"},
        {"⌃⌥⌘↘", ShortcutScope::global, "Super+Ctrl+Alt+End"},
        {"⌘1", ShortcutScope::inWindow, "Ctrl+1"},
        // Not a shortcut: unchanged.
        {"—", ShortcutScope::inWindow, "—"},
        {"", ShortcutScope::global, ""},
    };
    for (const GlyphCase& c : cases) {
        EXPECT_EQ(ShortcutDisplay::text(QString::fromUtf8(c.glyphs), c.scope), QString::fromUtf8(c.expected))
            << c.glyphs << (c.scope == ShortcutScope::global ? " global" : " in window");
    }
}

TEST(ShortcutDisplayTest, KeysAreTheTextsSeparateKeycaps)
{
    EXPECT_EQ(ShortcutDisplay::keys(QStringLiteral("⇧⌘ Space"), ShortcutScope::global),
              (QStringList{QStringLiteral("Super"), QStringLiteral("Shift"), QStringLiteral("Space")}));
    EXPECT_EQ(ShortcutDisplay::keys(QStringLiteral("⌘V"), ShortcutScope::inWindow),
              (QStringList{QStringLiteral("Ctrl"), QStringLiteral("V")}));
    EXPECT_EQ(ShortcutDisplay::keys(QStringLiteral("none"), ShortcutScope::inWindow), QStringList{QStringLiteral("none")});
    EXPECT_TRUE(ShortcutDisplay::keys(QString(), ShortcutScope::inWindow).isEmpty());
}

TEST(ShortcutDisplayTest, StoredBindingsReadAsTheHotKeyBackendGrabsThem)
{
    struct BindingCase {
        ShortcutBinding binding;
        const char* expected;
    };
    const BindingCase cases[] = {
        {{49, commandMask, QStringLiteral("⌘ Space")}, "Super+Space"},
        {{49, commandMask | shiftMask, QStringLiteral("⇧⌘ Space")}, "Super+Shift+Space"},
        {{49, optionMask, QStringLiteral("⌥ Space")}, "Alt+Space"},
        {{9, commandMask | shiftMask, QStringLiteral("⇧⌘V")}, "Super+Shift+V"},
        {{123, controlMask | optionMask, QStringLiteral("⌃⌥←")}, "Ctrl+Alt+←"},
        {{126, controlMask | optionMask | shiftMask | commandMask, QStringLiteral("⌃⌥⇧⌘↑")}, "Super+Ctrl+Alt+Shift+↑"},
        {{20, commandMask | shiftMask, QStringLiteral("⇧⌘3")}, "Super+Shift+3"},
        {{27, controlMask | optionMask, QStringLiteral("⌃⌥-")}, "Ctrl+Alt+-"},
        {{36, controlMask, QStringLiteral("⌃↩")}, "Ctrl+Return"},
        {{96, 0, QStringLiteral("F5")}, "F5"},
        {{122, commandMask, QStringLiteral("⌘F1")}, "Super+F1"},
        {{51, controlMask | optionMask, QStringLiteral("⌃⌥⌫")}, "Ctrl+Alt+Backspace"},
        // The mask decides the modifiers, also when the stored name was written differently.
        {{40, controlMask | optionMask, QStringLiteral("⌃⌥K")}, "Ctrl+Alt+K"},
        {{49, commandMask, QStringLiteral("⌘Space")}, "Super+Space"},
        // A key code without a symbol takes its key from the name.
        {{87, commandMask, QStringLiteral("⌘5")}, "Super+5"},
    };
    for (const BindingCase& c : cases)
        EXPECT_EQ(ShortcutDisplay::text(c.binding), QString::fromUtf8(c.expected)) << c.binding.displayName.toStdString();
    // The stored form is left as it is.
    const ShortcutBinding stored{49, commandMask, QStringLiteral("⌘ Space")};
    ShortcutDisplay::text(stored);
    EXPECT_EQ(stored.displayName, QStringLiteral("⌘ Space"));
}

TEST(ShortcutDisplayTest, EveryModifierHasItsLinuxName)
{
    using Kind = vl::core::KeyboardSemanticKey::Kind;
    EXPECT_EQ(ShortcutDisplay::keyName(Kind::command, ShortcutScope::global), QStringLiteral("Super"));
    EXPECT_EQ(ShortcutDisplay::keyName(Kind::command, ShortcutScope::inWindow), QStringLiteral("Ctrl"));
    for (ShortcutScope scope : {ShortcutScope::global, ShortcutScope::inWindow}) {
        EXPECT_EQ(ShortcutDisplay::keyName(Kind::control, scope), QStringLiteral("Ctrl"));
        EXPECT_EQ(ShortcutDisplay::keyName(Kind::option, scope), QStringLiteral("Alt"));
        EXPECT_EQ(ShortcutDisplay::keyName(Kind::shift, scope), QStringLiteral("Shift"));
        EXPECT_EQ(ShortcutDisplay::keyName(Kind::functionModifier, scope), QStringLiteral("Fn"));
    }
}

TEST(ShortcutDisplayTest, HeldModifiersWaitForTheirKey)
{
    EXPECT_EQ(ShortcutDisplay::heldModifiers(QStringLiteral("⌃⌘"), ShortcutScope::global), QStringLiteral("Super+Ctrl+"));
    EXPECT_EQ(ShortcutDisplay::heldModifiers(QStringLiteral("⌥⇧"), ShortcutScope::global), QStringLiteral("Alt+Shift+"));
    EXPECT_EQ(ShortcutDisplay::heldModifiers(QStringLiteral("⌃⌘"), ShortcutScope::inWindow), QStringLiteral("Ctrl+"));
    EXPECT_EQ(ShortcutDisplay::heldModifiers(QString(), ShortcutScope::global), QString());
}
