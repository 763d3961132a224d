#include "shortcuts/recorder_key_event.h"

#include "core/keyboard_shortcut_registry.h"

#include <array>

namespace vl::shortcuts {

namespace {

using core::ShortcutBinding;

struct ModifierRow {
    quint32 flag;
    quint32 carbon;
    const char* symbol;
};

// Control, Option, Shift, Command: the order the symbols are shown in.
constexpr std::array<ModifierRow, 4> kModifierRows{{
    {RecorderKeyEvent::controlFlag, ShortcutBinding::controlMask, "⌃"},
    {RecorderKeyEvent::optionFlag, ShortcutBinding::optionMask, "⌥"},
    {RecorderKeyEvent::shiftFlag, ShortcutBinding::shiftMask, "⇧"},
    {RecorderKeyEvent::commandFlag, ShortcutBinding::commandMask, "⌘"},
}};

std::optional<QString> tableName(quint16 keyCode)
{
    switch (keyCode) {
    case 36: return QStringLiteral("↩");
    case 48: return QStringLiteral("⇥");
    case 49: return QStringLiteral("Space");
    case 51: return QStringLiteral("⌫");
    case 115: return QStringLiteral("↖");
    case 116: return QStringLiteral("⇞");
    case 117: return QStringLiteral("⌦");
    case 119: return QStringLiteral("↘");
    case 121: return QStringLiteral("⇟");
    case 123: return QStringLiteral("←");
    case 124: return QStringLiteral("→");
    case 125: return QStringLiteral("↓");
    case 126: return QStringLiteral("↑");
    default: return std::nullopt;
    }
}

bool hasControlCharacter(const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || (u >= 0xF700 && u <= 0xF8FF))
            return true;
    }
    return false;
}

std::optional<QString> keyName(const RecorderKeyEvent& event)
{
    if (auto name = tableName(event.keyCode))
        return name;
    if (auto key = core::KeyboardShortcutRegistry::key(event.keyCode))
        return key->renderedSymbol;
    if (event.charactersIgnoringModifiers.isEmpty() || hasControlCharacter(event.charactersIgnoringModifiers))
        return std::nullopt;
    return event.charactersIgnoringModifiers.toUpper();
}

} // namespace

QString modifierSymbols(quint32 flags)
{
    QString symbols;
    for (const ModifierRow& row : kModifierRows) {
        if (flags & row.flag)
            symbols += QString::fromUtf8(row.symbol);
    }
    return symbols;
}

std::optional<ShortcutBinding> bindingFromKeyDown(const RecorderKeyEvent& event)
{
    quint32 modifiers = 0;
    for (const ModifierRow& row : kModifierRows) {
        if (event.modifierFlags & row.flag)
            modifiers |= row.carbon;
    }
    if (modifiers == 0)
        return std::nullopt;
    const auto name = keyName(event);
    if (!name)
        return std::nullopt;
    return ShortcutBinding{event.keyCode, modifiers, modifierSymbols(event.modifierFlags) + *name};
}

} // namespace vl::shortcuts
