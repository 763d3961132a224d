#include "core/permission_model.h"

#include <QStringList>

namespace vl::core {

QString title(MacPermission permission)
{
    switch (permission) {
    case MacPermission::accessibility: return QStringLiteral("Accessibility");
    // What the permission is on Linux: reading the keys and the pointer of the whole X display.
    case MacPermission::inputMonitoring: return QStringLiteral("Key and Pointer Reading");
    case MacPermission::microphone: return QStringLiteral("Microphone");
    case MacPermission::speechRecognition: return QStringLiteral("Speech Recognition");
    case MacPermission::screenRecording: return QStringLiteral("Screen Recording");
    }
    return {};
}

QString listText(const std::vector<MacPermission>& permissions)
{
    switch (permissions.size()) {
    case 0: return {};
    case 1: return title(permissions.front());
    case 2: return title(permissions[0]) + QStringLiteral(" and ") + title(permissions[1]);
    default: break;
    }
    QStringList leading;
    for (std::size_t i = 0; i + 1 < permissions.size(); ++i)
        leading.append(title(permissions[i]));
    return leading.join(QStringLiteral(", ")) + QStringLiteral(", and ") + title(permissions.back());
}

QString privacyAnchor(MacPermission permission)
{
    switch (permission) {
    case MacPermission::accessibility: return QStringLiteral("Privacy_Accessibility");
    case MacPermission::inputMonitoring: return QStringLiteral("Privacy_ListenEvent");
    case MacPermission::microphone: return QStringLiteral("Privacy_Microphone");
    case MacPermission::speechRecognition: return QStringLiteral("Privacy_SpeechRecognition");
    case MacPermission::screenRecording: return QStringLiteral("Privacy_ScreenCapture");
    }
    return {};
}

bool usesApplicationDrag(MacPermission permission)
{
    return permission == MacPermission::accessibility || permission == MacPermission::inputMonitoring;
}

PermissionRecoveryPresentation recoveryPresentation(MacPermission permission, PermissionRecoveryAction action)
{
    switch (action) {
    case PermissionRecoveryAction::none: return PermissionRecoveryPresentation::none;
    case PermissionRecoveryAction::request: return PermissionRecoveryPresentation::nativePrompt;
    case PermissionRecoveryAction::openSystemSettings: break;
    }
    return usesApplicationDrag(permission) ? PermissionRecoveryPresentation::applicationDrag
                                           : PermissionRecoveryPresentation::enableSwitch;
}

PermissionRecoveryAction recoveryAction(MacPermission permission, PermissionAuthorizationState state)
{
    if (isGranted(state))
        return PermissionRecoveryAction::none;
    const bool hasSystemPrompt =
        permission == MacPermission::microphone || permission == MacPermission::speechRecognition;
    if (hasSystemPrompt && state == PermissionAuthorizationState::notDetermined)
        return PermissionRecoveryAction::request;
    return PermissionRecoveryAction::openSystemSettings;
}

} // namespace vl::core
