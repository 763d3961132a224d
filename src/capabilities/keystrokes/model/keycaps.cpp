// Writing a key press as caps: KeystrokeTimeline::keycaps and its helpers.
#include "capabilities/keystrokes/model/keystroke_filter.h"
#include "capabilities/keystrokes/model/keystroke_timeline.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_display.h"
#include "foundation/key_press.h"
#include "shortcuts/shortcut_key_names.h"

#include <QHash>

namespace vl::keystrokes {

using foundation::KeyModifiers;

namespace {

constexpr quint16 spaceKeyCode = 49;

// Only the members that choose a level of the layout (Alt does not: a press with it held is a
// shortcut, written with the key's own name).
platform::InputModifiers levelModifiers(const KeyModifiers& modifiers)
{
    platform::InputModifiers result;
    if (modifiers.contains(KeyModifiers::shift))
        result |= platform::InputModifier::shift;
    if (modifiers.contains(KeyModifiers::capsLock))
        result |= platform::InputModifier::capsLock;
    return result;
}

std::optional<QString> usable(const std::optional<QString>& text)
{
    if (!text || text->isEmpty() || KeystrokeTimeline::hasControlCharacters(*text))
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> KeystrokeTimeline::specialKeyGlyph(quint16 keyCode)
{
    return shortcuts::ShortcutKeyNames::specialKeyGlyph(keyCode);
}

QStringList KeystrokeTimeline::modifierGlyphs(const KeyModifiers& modifiers)
{
    return shortcuts::ShortcutKeyNames::modifierNames(modifiers);
}

bool KeystrokeTimeline::hasControlCharacters(const QString& text)
{
    return shortcuts::ShortcutKeyNames::hasControlCharacters(text);
}

std::optional<QString> KeystrokeTimeline::keyName(quint16 keyCode, bool commandHeld,
                                                  const platform::KeyboardLayoutTranslating& layout)
{
    return shortcuts::ShortcutKeyNames::keyName(keyCode, commandHeld, layout);
}

std::optional<KeystrokeTimeline::Keycaps> KeystrokeTimeline::keycaps(quint16 keyCode, const KeyModifiers& modifiers,
                                                                     const platform::KeyboardLayoutTranslating& layout,
                                                                     bool hasName)
{
    if (KeystrokeFilter::isShortcutPress(keyCode, modifiers) || hasName) {
        const std::optional<QString> key = keyName(keyCode, modifiers.contains(KeyModifiers::command), layout);
        if (!key)
            return std::nullopt;
        return Keycaps{modifierGlyphs(modifiers), *key, true};
    }
    // A key Linux writes as a word (Tab, Delete, Page Down, End, Return, Esc) shows as its own
    // cap under that word, as shortcuts name it, never as a glyph in the typed text; the arrows
    // read the same either way and stay in the text.
    if (const auto key = core::KeyboardShortcutRegistry::key(keyCode);
        key && key->semanticKey.kind != core::KeyboardSemanticKey::Kind::printable
        && key->semanticKey.kind != core::KeyboardSemanticKey::Kind::function && keyCode != spaceKeyCode) {
        const QString name = core::ShortcutDisplay::keyName(key->semanticKey, core::ShortcutScope::inWindow);
        if (name != key->renderedSymbol)
            return Keycaps{modifierGlyphs(modifiers), name, true};
    }
    const bool shift = modifiers.contains(KeyModifiers::shift);
    if (keyCode == spaceKeyCode)
        return Keycaps{{}, QStringLiteral("␣"), false};
    std::optional<QString> symbol;
    // Function keys type nothing; they show only as part of a shortcut.
    if (const auto key = core::KeyboardShortcutRegistry::key(keyCode);
        key && key->semanticKey.kind != core::KeyboardSemanticKey::Kind::function)
        symbol = key->renderedSymbol;
    else if (!key)
        symbol = specialKeyGlyph(keyCode);
    if (symbol)
        return Keycaps{{}, shift ? QStringLiteral("⇧") + *symbol : *symbol, false};
    const std::optional<QString> characters = usable(layout.characters(keyCode, levelModifiers(modifiers)));
    if (!characters)
        return std::nullopt;
    return Keycaps{{}, *characters, false};
}

} // namespace vl::keystrokes
