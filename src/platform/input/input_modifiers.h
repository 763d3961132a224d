#pragma once

// Modifier keys as the rest of the program stores them: the bits of the Carbon-style mask that
// stored bindings use (command 0x100, shift 0x200, option 0x800, control 0x1000), plus the caps
// lock bit (0x400) that events report but bindings never carry. The Linux backends translate at
// the edge (see key_translation.h).
#include <QFlags>
#include <QString>

#include <cstdint>

namespace vl::platform {

enum class InputModifier : quint32 {
    command = 0x100,
    shift = 0x200,
    capsLock = 0x400,
    option = 0x800,
    control = 0x1000,
};
Q_DECLARE_FLAGS(InputModifiers, InputModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(InputModifiers)

// The bits that make up a binding's modifier mask: command, shift, option and control.
constexpr quint32 bindingModifierMask = 0x100 | 0x200 | 0x800 | 0x1000;

// The modifiers of a binding's mask; bits outside the four binding modifiers are dropped.
constexpr InputModifiers modifiersFromBindingMask(quint32 mask)
{
    return InputModifiers::fromInt(static_cast<int>(mask & bindingModifierMask));
}

// The binding mask of the modifiers: caps lock contributes nothing.
constexpr quint32 bindingMask(InputModifiers modifiers)
{
    return static_cast<quint32>(modifiers.toInt()) & bindingModifierMask;
}

} // namespace vl::platform
