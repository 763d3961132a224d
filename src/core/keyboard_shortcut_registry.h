#pragma once

// The one place that knows the keys of a Mac keyboard: the named keys and function keys with
// their names, symbols and the characters, menu glyph codes and virtual key codes by which each
// is recognised, and the five modifier keys. On these tables rest reading a menu item's shortcut
// attributes, parsing a shortcut written as text ("⌘ Space"), the keycaps and spoken text of a
// shortcut, the key of a virtual key code and the glyph legend of the settings.
//
// Everything here is pure: the tables are built once, on first use from any thread, and never
// change.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <vector>

class QJsonValue;

namespace vl::support {
class Decoder;
}

namespace vl::core {

// A key by meaning. `printable` carries the character as typed (letters in upper case),
// `function` the number of the function key (1 for F1 ... 20 for F20); no other kind carries a
// payload.
struct KeyboardSemanticKey {
    enum class Kind {
        printable,
        function,
        functionModifier,
        command,
        shift,
        option,
        control,
        returnKey,
        enter,
        tabRight,
        tabLeft,
        escape,
        space,
        deleteKey, // "delete" is a C++ keyword
        forwardDelete,
        upArrow,
        downArrow,
        leftArrow,
        rightArrow,
        pageUp,
        pageDown,
        home,
        end,
        help,
        clear,
    };

    Kind kind = Kind::space;
    QString text;   // `printable` only
    int number = 0; // `function` only

    KeyboardSemanticKey() = default;
    // A key without payload; `printable` and `function` must be made with their factories.
    KeyboardSemanticKey(Kind kind); // NOLINT: implicit on purpose, keys read like the enumeration
    static KeyboardSemanticKey printable(QString text);
    static KeyboardSemanticKey function(int number);

    friend bool operator==(const KeyboardSemanticKey&, const KeyboardSemanticKey&) = default;
};

size_t qHash(const KeyboardSemanticKey& key, size_t seed = 0);

// A key with the name it is spoken and typed by and the symbol a keycap shows.
struct KeyboardShortcutKey {
    KeyboardSemanticKey semanticKey;
    QString officialName;
    QString renderedSymbol;

    friend bool operator==(const KeyboardShortcutKey&, const KeyboardShortcutKey&) = default;
};

size_t qHash(const KeyboardShortcutKey& key, size_t seed = 0);

// A shortcut in the one form every feature compares and shows: the modifiers always in the order
// Fn, Control, Option, Shift, Command (each at most once), then the primary key.
struct CanonicalKeyboardShortcut {
    std::vector<KeyboardShortcutKey> modifiers;
    KeyboardShortcutKey primaryKey;

    // The symbols run together: "⇧⌘K", "⌘Space".
    QString displayText() const;
    // One text per keycap: "⇧", "⌘", "K".
    QStringList keycaps() const;
    // The official names joined with one blank: "Shift Command K".
    QString spokenText() const;

    friend bool operator==(const CanonicalKeyboardShortcut&, const CanonicalKeyboardShortcut&) = default;
};

size_t qHash(const CanonicalKeyboardShortcut& shortcut, size_t seed = 0);

// What a menu item's accessibility attributes say about its shortcut (AXMenuItemCmdChar,
// AXMenuItemCmdModifiers, AXMenuItemCmdGlyph, AXMenuItemCmdVirtualKey). Reading the attributes
// is the caller's business; every one may be missing.
struct AXShortcutEvidence {
    std::optional<QString> commandCharacter;
    std::optional<qint64> modifiers;
    std::optional<qint64> commandGlyph;
    std::optional<qint64> virtualKey;

    // Bits of the accessibility modifier mask. The command key belongs to every shortcut whose
    // mask lacks `noCommandMask`.
    static constexpr qint64 shiftMask = 0x1;
    static constexpr qint64 optionMask = 0x2;
    static constexpr qint64 controlMask = 0x4;
    static constexpr qint64 noCommandMask = 0x8;
    static constexpr qint64 functionMask = 0x10;

    // Absent fields are left out of the object; missing members decode as absent.
    QJsonValue toJson() const;
    static AXShortcutEvidence decode(const support::Decoder& decoder);

    friend bool operator==(const AXShortcutEvidence&, const AXShortcutEvidence&) = default;
};

// One line of the legend that explains the modifier and key symbols in the settings: the symbol and
// the key's Linux name.
struct KeyboardGlyphLegendEntry {
    KeyboardSemanticKey semanticKey; // also the entry's identity
    QString symbol;
    QString name;
    QUrl sourceURL;

    const KeyboardSemanticKey& id() const { return semanticKey; }

    // The legend in display order: the five modifiers, then Return, the deletion, arrow, paging,
    // Home/End, Tab and Escape keys (19 entries).
    static const std::vector<KeyboardGlyphLegendEntry>& all();

    friend bool operator==(const KeyboardGlyphLegendEntry&, const KeyboardGlyphLegendEntry&) = default;
};

class KeyboardShortcutRegistry {
public:
    KeyboardShortcutRegistry() = delete;

    // The vendor's public page that lists the Mac keyboard symbols; every legend entry cites it.
    static constexpr const char* helpPageAddress = "https://support.apple.com/en-us/102650";

    // The five modifier keys in canonical order: Fn, Control, Option, Shift, Command.
    static const std::vector<KeyboardShortcutKey>& modifierKeys();

    // The shortcut a menu item's attributes describe; none when the modifier mask is missing or
    // outside 0...31, when no key is recognisable, or when the attributes name different keys.
    static std::optional<CanonicalKeyboardShortcut> canonicalShortcut(const AXShortcutEvidence& evidence);

    // Parses modifier symbols in canonical order with nothing between them, followed by a key
    // symbol, a key name (exact case) or one printable character: "⇧⌘K", "⌘ Space", "F5".
    static std::optional<CanonicalKeyboardShortcut> parsedShortcut(const QString& text);

    // The keycaps of the parsed text; empty when it does not parse.
    static QStringList keycaps(const QString& text);
    // The spoken text of the parsed text, or none.
    static std::optional<QString> spokenText(const QString& text);
    // "Shortcut " and the spoken text, or "Shortcut unavailable" when the text does not parse.
    static QString accessibilityLabel(const QString& text);

    // The named or function key with that virtual key code; letters, digits and punctuation have
    // none.
    static std::optional<KeyboardShortcutKey> key(qint64 virtualKeyCode);

    // The printable key of exactly one typed character (one grapheme): none for control and
    // private-use characters (where the function-key characters live). Letters are upper-cased.
    static std::optional<KeyboardShortcutKey> printableKey(const QString& text);

    // The modifier keys of an accessibility modifier mask, in canonical order.
    static std::vector<KeyboardShortcutKey> axModifierKeys(qint64 mask);
};

// The shortcut written as text, as other features call it: the same as
// KeyboardShortcutRegistry::parsedShortcut.
inline std::optional<CanonicalKeyboardShortcut> canonicalShortcutFromText(const QString& text)
{
    return KeyboardShortcutRegistry::parsedShortcut(text);
}

} // namespace vl::core
