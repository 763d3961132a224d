#include "platform/permissions/permission_system.h"

namespace vl::platform {

PermissionSystem::~PermissionSystem() = default;

QString toString(PrivacyPermission permission)
{
    switch (permission) {
    case PrivacyPermission::accessibility:
        return QStringLiteral("accessibility");
    case PrivacyPermission::inputMonitoring:
        return QStringLiteral("inputMonitoring");
    case PrivacyPermission::microphone:
        return QStringLiteral("microphone");
    case PrivacyPermission::speechRecognition:
        return QStringLiteral("speechRecognition");
    case PrivacyPermission::screenRecording:
        return QStringLiteral("screenRecording");
    }
    return QStringLiteral("unknown");
}

QString toString(PrivacyAccess access)
{
    switch (access) {
    case PrivacyAccess::notDetermined:
        return QStringLiteral("notDetermined");
    case PrivacyAccess::missing:
        return QStringLiteral("missing");
    case PrivacyAccess::denied:
        return QStringLiteral("denied");
    case PrivacyAccess::restricted:
        return QStringLiteral("restricted");
    case PrivacyAccess::granted:
        return QStringLiteral("granted");
    }
    return QStringLiteral("unknown");
}

QString toString(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::accessibility:
        return QStringLiteral("accessibility");
    case SettingsPane::inputMonitoring:
        return QStringLiteral("inputMonitoring");
    case SettingsPane::microphone:
        return QStringLiteral("microphone");
    case SettingsPane::speechRecognition:
        return QStringLiteral("speechRecognition");
    case SettingsPane::screenRecording:
        return QStringLiteral("screenRecording");
    case SettingsPane::filesAndFolders:
        return QStringLiteral("filesAndFolders");
    case SettingsPane::keyboardShortcuts:
        return QStringLiteral("keyboardShortcuts");
    case SettingsPane::languageAndRegion:
        return QStringLiteral("languageAndRegion");
    case SettingsPane::account:
        return QStringLiteral("account");
    }
    return QStringLiteral("unknown");
}

} // namespace vl::platform
