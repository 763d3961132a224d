#include "shortcuts/recorder_key_event.h"

#include "foundation/global_shortcut_coordinator.h"
#include "platform/input/key_event.h"

namespace vl::shortcuts {

namespace {

// The recorder's flags as the input layer's modifiers; Fn, Help and the keypad flag have no
// counterpart and take no part in a binding.
platform::InputModifiers inputModifiers(quint32 flags)
{
    using M = platform::InputModifier;
    platform::InputModifiers modifiers;
    if (flags & RecorderKeyEvent::commandFlag)
        modifiers |= M::command;
    if (flags & RecorderKeyEvent::shiftFlag)
        modifiers |= M::shift;
    if (flags & RecorderKeyEvent::capsLockFlag)
        modifiers |= M::capsLock;
    if (flags & RecorderKeyEvent::optionFlag)
        modifiers |= M::option;
    if (flags & RecorderKeyEvent::controlFlag)
        modifiers |= M::control;
    return modifiers;
}

} // namespace

QString modifierSymbols(quint32 flags)
{
    return foundation::modifierSymbols(inputModifiers(flags));
}

std::optional<core::ShortcutBinding> bindingFromKeyDown(const RecorderKeyEvent& event)
{
    // One naming table for every recorded binding: the hot-key layer's.
    platform::KeyEvent keyDown;
    keyDown.kind = platform::KeyEventKind::down;
    keyDown.keyCode = event.keyCode;
    keyDown.modifiers = inputModifiers(event.modifierFlags);
    keyDown.charactersIgnoringModifiers = event.charactersIgnoringModifiers;
    return foundation::bindingFromKeyDown(keyDown);
}

} // namespace vl::shortcuts
