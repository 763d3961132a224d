#include "core/mac_permission.h"
#include "core/mac_permission_coding.h"

namespace vl::core {

QString toString(MacPermission permission)
{
    switch (permission) {
    case MacPermission::accessibility: return QStringLiteral("accessibility");
    case MacPermission::inputMonitoring: return QStringLiteral("inputMonitoring");
    case MacPermission::microphone: return QStringLiteral("microphone");
    case MacPermission::speechRecognition: return QStringLiteral("speechRecognition");
    case MacPermission::screenRecording: return QStringLiteral("screenRecording");
    }
    return {};
}

std::optional<MacPermission> macPermissionFromString(QStringView rawValue)
{
    return support::fromString<MacPermission>(rawValue);
}

} // namespace vl::core

vl::core::MacPermission vl::support::Coding<vl::core::MacPermission>::decode(const Decoder& d)
{
    const QString text = d.string();
    if (auto value = vl::core::macPermissionFromString(text))
        return *value;
    d.failCorrupted(QStringLiteral("Cannot initialize MacPermission from invalid String value %1").arg(text));
}
