#include "capabilities/windows/window_manager_descriptor.h"

namespace vl::windows {

using namespace vl::core;

namespace {

CapabilityDescriptor makeDescriptor()
{
    return CapabilityDescriptor{
        .capability = Capability::windowManagement,
        .title = QStringLiteral("Window Manager"),
        .systemImage = QStringLiteral("rectangle.split.2x1"),
        .tint = PluginTint::teal,
        .requiredPermissions = {MacPermission::accessibility},
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("windows")),
                .summary = QStringLiteral("Move and resize your application windows."),
                .disableExplanation =
                    QStringLiteral("Turning this off stops drag-to-snap and releases all window shortcuts."),
            },
        // No quit reasons: a window command or drag holds back an update but never makes quitting ask.
        .criticalOperations = {ApplicationCriticalOperation{QStringLiteral("windowAction"), std::nullopt},
                               ApplicationCriticalOperation{QStringLiteral("windowDrag"), std::nullopt}},
        .searchKeywords = QStringList{QStringLiteral("windows"), QStringLiteral("snap"), QStringLiteral("resize"),
                                      QStringLiteral("tile"), QStringLiteral("tiling")},
        .category = PluginCategory::productivity,
        .publisher = PluginPublisher::vellumet,
        .permissionUses = {PluginPermissionUse{MacPermission::accessibility,
                                               QStringLiteral("Window Manager resize other apps"),
                                               PluginPermissionUse::Order::first}},
        .isOnByDefault = false,
        .isAlwaysOn = false,
    };
}

} // namespace

CapabilityDescriptor windowManagerDescriptor()
{
    static const CapabilityDescriptor shared = makeDescriptor();
    return shared;
}

} // namespace vl::windows
