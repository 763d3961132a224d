#pragma once

// How a key press is named as a shortcut, shared by the keystroke display and the recording input
// track: which presses are shortcuts, the held modifiers and the key as Linux writes them ("Ctrl",
// "C"; "Page Down") or as stored keycaps ("⌃", "C"; "⇟"), and the standard names of common
// shortcuts, looked up by their Linux text ("Ctrl+C" → "Copy").
#include "foundation/key_press.h"
#include "platform/input/keyboard_layout_translating.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vl::shortcuts {

class ShortcutKeyNames {
public:
    ShortcutKeyNames() = delete;

    // Whether a press with these modifiers held is a shortcut (shown and kept as one) rather than
    // typing: Ctrl, Super or Alt held, with any key. Shift and Caps Lock alone never make one, nor
    // does AltGr, which chooses what a key types and is not Alt.
    static bool isShortcutPress(const foundation::KeyModifiers& modifiers);

    // The held modifiers as Linux desktops write them, in their order: Super, Ctrl, Alt, Shift.
    static QStringList modifierNames(const foundation::KeyModifiers& modifiers);
    // The held modifiers as stored keycaps, always in the order ⌃ ⌥ ⇧ ⌘.
    static QStringList modifierSymbols(const foundation::KeyModifiers& modifiers);

    // The key's name in a shortcut as Linux writes it: a named key's Linux name, a special key's
    // glyph, or the letter the layout puts on it under Command alone (upper-cased when that keeps
    // its length). None when it has none.
    static std::optional<QString> keyName(quint16 keyCode, bool commandHeld,
                                          const platform::KeyboardLayoutTranslating& layout);
    // The same key as a stored keycap: a named key's symbol ("←", "↩", "F5") in place of its name.
    static std::optional<QString> keyCap(quint16 keyCode, bool commandHeld,
                                         const platform::KeyboardLayoutTranslating& layout);

    // Scalars below 32, 127, or in the private-use range 0xE000...0xF8FF.
    static bool hasControlCharacters(const QString& text);
    // Glyphs of keys that neither the key registry nor the layout name, by key code.
    static std::optional<QString> specialKeyGlyph(quint16 keyCode);

    // The standard names of common shortcuts, by their Linux text ("Ctrl+C" → "Copy").
    static const QHash<QString, QString>& standardNames();
    // The standard name of a press, looked up by its Linux text; none when the table has none.
    static std::optional<QString> standardName(quint16 keyCode, const foundation::KeyModifiers& modifiers,
                                               const platform::KeyboardLayoutTranslating& layout);
    // The text a shortcut's caps are looked up by: joined with "+".
    static QString capsText(const QStringList& modifierCaps, const QString& key);
};

} // namespace vl::shortcuts
