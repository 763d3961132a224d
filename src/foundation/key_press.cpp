#include "foundation/key_press.h"

namespace vl::foundation {

quint16 KeyModifiers::carbonMask() const
{
    quint16 mask = 0;
    if (contains(control))
        mask |= 0x1000;
    if (contains(option))
        mask |= 0x800;
    if (contains(shift))
        mask |= 0x200;
    if (contains(command))
        mask |= 0x100;
    return mask;
}

KeyModifiers KeyModifiers::from(platform::InputModifiers modifiers)
{
    KeyModifiers result;
    if (modifiers.testFlag(platform::InputModifier::control))
        result.rawValue |= control;
    if (modifiers.testFlag(platform::InputModifier::option))
        result.rawValue |= option;
    if (modifiers.testFlag(platform::InputModifier::shift))
        result.rawValue |= shift;
    if (modifiers.testFlag(platform::InputModifier::command))
        result.rawValue |= command;
    if (modifiers.testFlag(platform::InputModifier::capsLock))
        result.rawValue |= capsLock;
    return result;
}

} // namespace vl::foundation
