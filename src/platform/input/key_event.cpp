#include "platform/input/key_event.h"

#include <QList>

namespace vl::platform {

bool isControlCharacter(char32_t scalar)
{
    return scalar < 0x20 || scalar == 0x7F || (scalar >= 0xF700 && scalar <= 0xF8FF);
}

bool containsControlCharacter(const QString& text)
{
    if (!QStringView(text).isValidUtf16())
        return true;
    for (char32_t scalar : text.toUcs4()) {
        if (isControlCharacter(scalar))
            return true;
    }
    return false;
}

bool KeyEvent::typesText() const
{
    if (modifiers.testAnyFlags(InputModifier::control | InputModifier::command))
        return false;
    return !characters.isEmpty() && !containsControlCharacter(characters);
}

void markSecureInput(KeyEvent& event)
{
    event.duringSecureInput = true;
    if (!event.typesText())
        return;
    event.redacted = true;
    event.keyCode = KeyEvent::unknownKeyCode;
    event.characters.clear();
    event.charactersIgnoringModifiers.clear();
}

} // namespace vl::platform
