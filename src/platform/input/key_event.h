#pragma once

// What the desktop-wide input monitor reports: key presses and releases and pointer button
// presses and releases of every application, in the program's own form (macOS virtual key codes,
// the modifier bits of input_modifiers.h).
#include "platform/input/input_modifiers.h"

#include <QPoint>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace vl::platform {

enum class KeyEventKind { down, up };

struct KeyEvent {
    KeyEventKind kind = KeyEventKind::down;
    // macOS virtual key code (see mac_key_code.h); a key of the layout that has none reports a
    // local code naming its X keycode (KeyTranslation::localKeyCode: only the layout can write
    // it, nothing may store it); keys the backend cannot tell report unknownKeyCode.
    quint16 keyCode = 0;
    // The modifiers held while the key went down or up (the key's own bit included for a
    // modifier key only once it is held, as the desktop reports it).
    InputModifiers modifiers;
    // The text the key types with the modifiers held; may hold control characters.
    QString characters;
    // The text of the key without any modifier (its base level): "a" for A, "2" for the 2 key.
    QString charactersIgnoringModifiers;
    bool isRepeat = false;
    // Posted by this program (the synthetic-event ledger recognised it).
    bool isSynthetic = false;
    // Secure input was on when the event came: typing must not be followed.
    bool duringSecureInput = false;
    // A key that types text went by while secure input was on; key code and characters are
    // withheld (keyCode is unknownKeyCode, both texts empty) so that no password leaks.
    bool redacted = false;
    // When the key went down or up, on the monitor clock's elapsed() time base; none when the
    // desktop gave no time.
    std::optional<std::chrono::milliseconds> timestamp;

    static constexpr quint16 unknownKeyCode = 0xFFFF;

    // Whether the key types text: characters that are not empty and hold no control character,
    // and neither control nor command held.
    bool typesText() const;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// Marks an event that came while secure input was on: duringSecureInput is set, and a key that
// types text is redacted (key code unknown, both texts empty).
void markSecureInput(KeyEvent& event);

// A scalar below 0x20, 0x7F, or in 0xF700...0xF8FF (where function and navigation keys report
// their characters).
bool isControlCharacter(char32_t scalar);
// Whether the text holds a control character (an unpaired surrogate counts as one).
bool containsControlCharacter(const QString& text);

enum class PointerButton { left, right, other };
// `dragged`: the pointer moved while the left button was held (only pointer monitors that ask for
// drags receive it).
enum class PointerEventKind { down, up, dragged };

struct PointerEvent {
    PointerEventKind kind = PointerEventKind::down;
    PointerButton button = PointerButton::left;
    // The desktop's button number (1 left, 2 middle, 3 right, ...).
    int buttonNumber = 1;
    // Global position in desktop pixels.
    QPoint position;
    InputModifiers modifiers;
    std::optional<std::chrono::milliseconds> timestamp;

    friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
};

} // namespace vl::platform
