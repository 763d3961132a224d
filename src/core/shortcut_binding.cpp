#include "core/shortcut_binding.h"

#include "support/coding.h"

namespace vl::core {

QJsonValue ShortcutBinding::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("keyCode"), keyCode)
        .set(QStringLiteral("modifiers"), modifiers)
        .set(QStringLiteral("displayName"), displayName);
}

ShortcutBinding ShortcutBinding::decode(const support::Decoder& decoder)
{
    // Members other than the three are ignored, so a later build may add to the object.
    ShortcutBinding binding;
    binding.keyCode = decoder.decode<quint32>(QStringLiteral("keyCode"));
    binding.modifiers = decoder.decode<quint32>(QStringLiteral("modifiers"));
    binding.displayName = decoder.decode<QString>(QStringLiteral("displayName"));
    return binding;
}

ShortcutBinding ShortcutBinding::fromJson(const QJsonValue& value)
{
    return decode(support::Decoder(value));
}

size_t qHash(const ShortcutBinding& binding, size_t seed)
{
    return qHashMulti(seed, binding.keyCode, binding.modifiers, binding.displayName);
}

} // namespace vl::core
