#include "core/shortcut_display.h"

#include "platform/input/key_translation.h"

#include <algorithm>

namespace vl::core {

namespace {

using Kind = KeyboardSemanticKey::Kind;

constexpr QLatin1Char separator('+');

// The modifier names in display order: Super, Ctrl, Alt, Shift (Fn, which Linux keyboards keep to
// themselves, leads when a menu reports it).
QStringList modifierNames(bool function, bool control, bool option, bool shift, bool command, ShortcutScope scope)
{
    QStringList names;
    if (function)
        names << QStringLiteral("Fn");
    const bool super = command && scope == ShortcutScope::global;
    if (super)
        names << QStringLiteral("Super");
    if (control || (command && !super))
        names << QStringLiteral("Ctrl");
    if (option)
        names << QStringLiteral("Alt");
    if (shift)
        names << QStringLiteral("Shift");
    return names;
}

} // namespace

QString ShortcutDisplay::keyName(const KeyboardSemanticKey& key, ShortcutScope scope)
{
    switch (key.kind) {
    case Kind::printable:
        return key.text;
    case Kind::function:
        return QLatin1Char('F') + QString::number(key.number);
    case Kind::functionModifier:
        return QStringLiteral("Fn");
    case Kind::command:
        return scope == ShortcutScope::global ? QStringLiteral("Super") : QStringLiteral("Ctrl");
    case Kind::shift:
        return QStringLiteral("Shift");
    case Kind::option:
        return QStringLiteral("Alt");
    case Kind::control:
        return QStringLiteral("Ctrl");
    case Kind::returnKey:
        return QStringLiteral("Return");
    case Kind::enter:
        return QStringLiteral("Enter");
    case Kind::tabRight:
    case Kind::tabLeft:
        return QStringLiteral("Tab");
    case Kind::escape:
        return QStringLiteral("Esc");
    case Kind::space:
        return QStringLiteral("Space");
    case Kind::deleteKey:
        return QStringLiteral("Backspace");
    case Kind::forwardDelete:
        return QStringLiteral("Delete");
    case Kind::upArrow:
        return QStringLiteral("↑");
    case Kind::downArrow:
        return QStringLiteral("↓");
    case Kind::leftArrow:
        return QStringLiteral("←");
    case Kind::rightArrow:
        return QStringLiteral("→");
    case Kind::pageUp:
        return QStringLiteral("Page Up");
    case Kind::pageDown:
        return QStringLiteral("Page Down");
    case Kind::home:
        return QStringLiteral("Home");
    case Kind::end:
        return QStringLiteral("End");
    case Kind::help:
        // The backend grabs Insert for this key: it sits where a Mac keyboard has Help.
        return QStringLiteral("Insert");
    case Kind::clear:
        // The keypad's Clear key is Num Lock on PC keyboards.
        return QStringLiteral("Num Lock");
    }
    return key.text;
}

QStringList ShortcutDisplay::keys(const CanonicalKeyboardShortcut& shortcut, ShortcutScope scope)
{
    bool function = false, control = false, option = false, shift = false, command = false;
    for (const KeyboardShortcutKey& modifier : shortcut.modifiers) {
        switch (modifier.semanticKey.kind) {
        case Kind::functionModifier:
            function = true;
            break;
        case Kind::control:
            control = true;
            break;
        case Kind::option:
            option = true;
            break;
        case Kind::shift:
            shift = true;
            break;
        case Kind::command:
            command = true;
            break;
        default:
            break;
        }
    }
    QStringList names = modifierNames(function, control, option, shift, command, scope);
    names << keyName(shortcut.primaryKey.semanticKey, scope);
    return names;
}

QString ShortcutDisplay::text(const CanonicalKeyboardShortcut& shortcut, ShortcutScope scope)
{
    return keys(shortcut, scope).join(separator);
}

QStringList ShortcutDisplay::keys(const QString& glyphText, ShortcutScope scope)
{
    if (const auto shortcut = KeyboardShortcutRegistry::parsedShortcut(glyphText))
        return keys(*shortcut, scope);
    return glyphText.isEmpty() ? QStringList() : QStringList{glyphText};
}

QString ShortcutDisplay::text(const QString& glyphText, ShortcutScope scope)
{
    if (const auto shortcut = KeyboardShortcutRegistry::parsedShortcut(glyphText))
        return text(*shortcut, scope);
    return glyphText;
}

QString ShortcutDisplay::text(const QStringList& keycaps, ShortcutScope scope)
{
    const std::vector<KeyboardShortcutKey>& modifierKeys = KeyboardShortcutRegistry::modifierKeys();
    const auto isModifier = [&modifierKeys](const QString& cap) {
        return std::any_of(modifierKeys.begin(), modifierKeys.end(),
                           [&cap](const KeyboardShortcutKey& key) { return key.renderedSymbol == cap; });
    };
    qsizetype held = 0;
    while (held < keycaps.size() && isModifier(keycaps.at(held)))
        ++held;
    QString modifiers = heldModifiers(keycaps.mid(0, held).join(QString()), scope);
    const QString key = keycaps.mid(held).join(QString());
    if (key.isEmpty())
        return modifiers.isEmpty() ? modifiers : modifiers.chopped(1);
    return modifiers + text(key, scope);
}

QString ShortcutDisplay::heldModifiers(const QString& glyphs, ShortcutScope scope)
{
    const auto held = [&glyphs](const char16_t* glyph) { return glyphs.contains(QString::fromUtf16(glyph)); };
    const QStringList names =
        modifierNames(held(u"\U0001F310"), held(u"⌃"), held(u"⌥"), held(u"⇧"), held(u"⌘"), scope);
    return names.isEmpty() ? QString() : names.join(separator) + separator;
}

QStringList ShortcutDisplay::keys(const ShortcutBinding& binding)
{
    QString key;
    if (const auto named = KeyboardShortcutRegistry::key(qint64(binding.keyCode))) {
        key = keyName(named->semanticKey, ShortcutScope::global);
    } else if (binding.keyCode <= 0xffff) {
        // Letters, digits and punctuation: the symbol the backend grabs for the code.
        const auto keysym = platform::KeyTranslation::keysymForMacKeyCode(quint16(binding.keyCode));
        if (keysym && *keysym > 0x20 && *keysym <= 0x7e)
            key = QChar(char16_t(*keysym)).toUpper();
    }
    if (key.isEmpty()) {
        const auto parsed = KeyboardShortcutRegistry::parsedShortcut(binding.displayName);
        if (!parsed)
            return binding.displayName.isEmpty() ? QStringList() : QStringList{binding.displayName};
        key = keyName(parsed->primaryKey.semanticKey, ShortcutScope::global);
    }
    QStringList names = modifierNames(false, binding.modifiers & ShortcutBinding::controlMask,
                                      binding.modifiers & ShortcutBinding::optionMask,
                                      binding.modifiers & ShortcutBinding::shiftMask,
                                      binding.modifiers & ShortcutBinding::commandMask, ShortcutScope::global);
    names << key;
    return names;
}

QString ShortcutDisplay::text(const ShortcutBinding& binding)
{
    return keys(binding).join(separator);
}

} // namespace vl::core
