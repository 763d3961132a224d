#include "shortcuts/shortcut_key_names.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_display.h"

namespace vl::shortcuts {

using foundation::KeyModifiers;

namespace {

std::optional<QString> usableKeyText(const std::optional<QString>& text)
{
    if (!text || text->isEmpty() || ShortcutKeyNames::hasControlCharacters(*text))
        return std::nullopt;
    return text;
}

// What the layout puts on the key with Command alone applied, upper-cased when that keeps its
// length; or a special key's glyph.
std::optional<QString> layoutKeyText(quint16 keyCode, bool commandHeld,
                                     const platform::KeyboardLayoutTranslating& layout)
{
    if (const auto glyph = ShortcutKeyNames::specialKeyGlyph(keyCode))
        return glyph;
    const platform::InputModifiers modifiers =
        commandHeld ? platform::InputModifiers(platform::InputModifier::command) : platform::InputModifiers();
    const std::optional<QString> characters = usableKeyText(layout.characters(keyCode, modifiers));
    if (!characters)
        return std::nullopt;
    const QString upper = characters->toUpper();
    return upper.size() == characters->size() ? upper : *characters;
}

} // namespace

bool ShortcutKeyNames::isShortcutPress(const KeyModifiers& held)
{
    // Alt with a letter types nothing on Linux (the third level is AltGr's, which the input
    // backends never report as Alt): it opens a menu or runs a command, so it counts with any key.
    return held.contains(KeyModifiers::control) || held.contains(KeyModifiers::command)
           || held.contains(KeyModifiers::option);
}

QStringList ShortcutKeyNames::modifierNames(const KeyModifiers& modifiers)
{
    QStringList names;
    if (modifiers.contains(KeyModifiers::command))
        names.append(QStringLiteral("Super"));
    if (modifiers.contains(KeyModifiers::control))
        names.append(QStringLiteral("Ctrl"));
    if (modifiers.contains(KeyModifiers::option))
        names.append(QStringLiteral("Alt"));
    if (modifiers.contains(KeyModifiers::shift))
        names.append(QStringLiteral("Shift"));
    return names;
}

QStringList ShortcutKeyNames::modifierSymbols(const KeyModifiers& modifiers)
{
    QStringList symbols;
    if (modifiers.contains(KeyModifiers::control))
        symbols.append(QStringLiteral("⌃"));
    if (modifiers.contains(KeyModifiers::option))
        symbols.append(QStringLiteral("⌥"));
    if (modifiers.contains(KeyModifiers::shift))
        symbols.append(QStringLiteral("⇧"));
    if (modifiers.contains(KeyModifiers::command))
        symbols.append(QStringLiteral("⌘"));
    return symbols;
}

std::optional<QString> ShortcutKeyNames::specialKeyGlyph(quint16 keyCode)
{
    static const QHash<quint16, QString> glyphs = {
        {145, QStringLiteral("🔅")}, {144, QStringLiteral("🔆")}, {160, QStringLiteral("🖥")},
        {131, QStringLiteral("🚀")}, {177, QStringLiteral("🔍")}, {176, QStringLiteral("🎤")},
        {178, QStringLiteral("⏾")}, {179, QStringLiteral("Fn")}, {102, QStringLiteral("英数")},
        {104, QStringLiteral("かな")},
    };
    const auto found = glyphs.constFind(keyCode);
    if (found == glyphs.cend())
        return std::nullopt;
    return *found;
}

bool ShortcutKeyNames::hasControlCharacters(const QString& text)
{
    for (const char32_t scalar : text.toUcs4()) {
        if (scalar < 32 || scalar == 127 || (scalar >= 0xE000 && scalar <= 0xF8FF))
            return true;
    }
    return false;
}

std::optional<QString> ShortcutKeyNames::keyName(quint16 keyCode, bool commandHeld,
                                                 const platform::KeyboardLayoutTranslating& layout)
{
    if (const auto key = core::KeyboardShortcutRegistry::key(keyCode))
        return core::ShortcutDisplay::keyName(key->semanticKey, core::ShortcutScope::inWindow);
    return layoutKeyText(keyCode, commandHeld, layout);
}

std::optional<QString> ShortcutKeyNames::keyCap(quint16 keyCode, bool commandHeld,
                                                const platform::KeyboardLayoutTranslating& layout)
{
    if (const auto key = core::KeyboardShortcutRegistry::key(keyCode))
        return key->renderedSymbol.isEmpty() ? std::nullopt : std::optional<QString>(key->renderedSymbol);
    return layoutKeyText(keyCode, commandHeld, layout);
}

const QHash<QString, QString>& ShortcutKeyNames::standardNames()
{
    // The common application shortcuts with Ctrl as their primary modifier, and the desktop's own.
    static const QHash<QString, QString> names = {
        {QStringLiteral("Ctrl+X"), QStringLiteral("Cut")},
        {QStringLiteral("Ctrl+C"), QStringLiteral("Copy")},
        {QStringLiteral("Ctrl+V"), QStringLiteral("Paste")},
        {QStringLiteral("Ctrl+Alt+Shift+V"), QStringLiteral("Paste and Match Style")},
        {QStringLiteral("Ctrl+Z"), QStringLiteral("Undo")},
        {QStringLiteral("Ctrl+Shift+Z"), QStringLiteral("Redo")},
        {QStringLiteral("Ctrl+A"), QStringLiteral("Select All")},
        {QStringLiteral("Ctrl+F"), QStringLiteral("Find")},
        {QStringLiteral("Ctrl+G"), QStringLiteral("Find Next")},
        {QStringLiteral("Ctrl+Shift+G"), QStringLiteral("Find Previous")},
        {QStringLiteral("Ctrl+N"), QStringLiteral("New")},
        {QStringLiteral("Ctrl+O"), QStringLiteral("Open")},
        {QStringLiteral("Ctrl+P"), QStringLiteral("Print")},
        {QStringLiteral("Ctrl+S"), QStringLiteral("Save")},
        {QStringLiteral("Ctrl+Shift+S"), QStringLiteral("Save As")},
        {QStringLiteral("Ctrl+T"), QStringLiteral("New Tab")},
        {QStringLiteral("Ctrl+W"), QStringLiteral("Close Window")},
        {QStringLiteral("Ctrl+Q"), QStringLiteral("Quit")},
        {QStringLiteral("Ctrl+,"), QStringLiteral("Settings")},
        {QStringLiteral("Ctrl+Shift+/"), QStringLiteral("Help")},
        {QStringLiteral("Ctrl+B"), QStringLiteral("Bold")},
        {QStringLiteral("Ctrl+I"), QStringLiteral("Italic")},
        {QStringLiteral("Ctrl+U"), QStringLiteral("Underline")},
        {QStringLiteral("Alt+F4"), QStringLiteral("Close Window")},
        {QStringLiteral("Alt+Tab"), QStringLiteral("Switch Apps")},
        {QStringLiteral("Alt+`"), QStringLiteral("Next Window")},
        {QStringLiteral("Super+L"), QStringLiteral("Lock Screen")},
    };
    return names;
}

std::optional<QString> ShortcutKeyNames::standardName(quint16 keyCode, const KeyModifiers& modifiers,
                                                      const platform::KeyboardLayoutTranslating& layout)
{
    const std::optional<QString> key = keyName(keyCode, modifiers.contains(KeyModifiers::command), layout);
    if (!key)
        return std::nullopt;
    const auto found = standardNames().constFind(capsText(modifierNames(modifiers), *key));
    if (found == standardNames().cend())
        return std::nullopt;
    return *found;
}

QString ShortcutKeyNames::capsText(const QStringList& modifierCaps, const QString& key)
{
    QStringList caps = modifierCaps;
    caps.append(key);
    return caps.join(QLatin1Char('+'));
}

} // namespace vl::shortcuts
