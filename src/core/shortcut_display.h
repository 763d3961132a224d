#pragma once

// How a shortcut reads on a Linux desktop: "Super+Space", "Ctrl+Shift+V", "Ctrl+Alt+←". Stored
// bindings, synced records and their display names keep the glyph form ("⌘ Space"); everything a
// user reads goes through here, so that the settings, the status menu, notices and onboarding show
// one text for one shortcut.
//
// The Command key reads the way the X11 backends press or grab it: a global hot key's Command is
// Super (it is grabbed with Mod4), a key inside a window is Ctrl (a chord posted into an
// application, and the menu shortcuts of other applications, use Ctrl as their primary modifier).
// Control is Ctrl, Option is Alt, Shift is Shift; modifiers come in the order Super, Ctrl, Alt,
// Shift, as Linux desktops write them.
#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_binding.h"

#include <QString>
#include <QStringList>

namespace vl::core {

// Where a shortcut is pressed, which decides what its Command key is on Linux.
enum class ShortcutScope {
    global,   // a hot key of the whole desktop: Command is Super
    inWindow, // a key inside a window (ours or another application's): Command is Ctrl
};

class ShortcutDisplay {
public:
    ShortcutDisplay() = delete;

    // The keys one by one, modifiers first: {"Super", "Space"}. Command and Control inside a window
    // are both Ctrl and appear once.
    static QStringList keys(const CanonicalKeyboardShortcut& shortcut, ShortcutScope scope);
    // The keys joined with "+": "Super+Space".
    static QString text(const CanonicalKeyboardShortcut& shortcut, ShortcutScope scope);

    // A shortcut written in glyphs ("⇧⌘V", "⌘ Space", "⌘1"); text that is no shortcut comes back
    // unchanged (keys(): as its only element; empty text gives no keys).
    static QStringList keys(const QString& glyphText, ShortcutScope scope);
    static QString text(const QString& glyphText, ShortcutScope scope);

    // A shortcut stored as its keycaps, modifier glyphs first ({"⌃", "S"}, {"⌥"}, {"⌘", "⇟"}), as
    // the recording input track keeps the keys a user pressed: "Ctrl+S", "Alt", "Super+Page Down".
    // A key the shortcut tables do not name keeps its cap.
    static QString text(const QStringList& keycaps, ShortcutScope scope);

    // A stored global binding, read from its key code and modifier mask the way the hot-key
    // backend grabs it; the display name supplies the key only where the code names none.
    static QStringList keys(const ShortcutBinding& binding);
    static QString text(const ShortcutBinding& binding);

    // Modifiers held while a shortcut is being recorded, given as their glyphs ("⌃⌘"): "Super+Ctrl+",
    // ready for the key that completes it; empty when none is held.
    static QString heldModifiers(const QString& glyphs, ShortcutScope scope);

    // The Linux name of one key: "Super", "Ctrl", "Alt", "Return", "Backspace", "←", "F5", "K".
    static QString keyName(const KeyboardSemanticKey& key, ShortcutScope scope);
};

} // namespace vl::core
