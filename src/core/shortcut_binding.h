#pragma once

// The one stored form of a global keyboard shortcut: a virtual key code, a Carbon-style modifier
// mask and the text the user sees. The display name is carried, never derived, and takes part in
// equality: a declared "⌘ Space" and a recorded "⌘Space" are different values.
#include <QHash>
#include <QString>

#include <cstdint>

class QJsonValue;

namespace vl::support {
class Decoder;
}

namespace vl::core {

struct ShortcutBinding {
    // Modifier bits of the mask.
    static constexpr quint32 commandMask = 0x100;
    static constexpr quint32 shiftMask = 0x200;
    static constexpr quint32 optionMask = 0x800;
    static constexpr quint32 controlMask = 0x1000;

    quint32 keyCode = 0;
    quint32 modifiers = 0;
    QString displayName;

    friend bool operator==(const ShortcutBinding&, const ShortcutBinding&) = default;

    // {"keyCode", "modifiers", "displayName"}: all three required; both numbers unsigned 32-bit.
    QJsonValue toJson() const;
    static ShortcutBinding decode(const support::Decoder& decoder);
    static ShortcutBinding fromJson(const QJsonValue& value);
};

size_t qHash(const ShortcutBinding& binding, size_t seed = 0);

} // namespace vl::core
