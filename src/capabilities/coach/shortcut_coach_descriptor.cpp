#include "capabilities/coach/shortcut_coach_descriptor.h"

namespace vl::coach {

using namespace vl::core;

namespace {

CapabilityDescriptor makeDescriptor()
{
    return CapabilityDescriptor{
        .capability = Capability::keyboardShortcutter,
        .title = QStringLiteral("Shortcut Coach"),
        .systemImage = QStringLiteral("keyboard"),
        .tint = PluginTint::gray,
        .requiredPermissions = {MacPermission::accessibility, MacPermission::inputMonitoring},
        .paletteTab =
            CapabilityTab{
                .tab = QuickSearchTab{QStringLiteral("keyboardShortcutter")},
                .name = QStringLiteral("Hotkeys"),
                .placement = CapabilityTab::Placement::afterTheOthers(),
                .systemImage = QStringLiteral("keyboard"),
                .prompt = QStringLiteral("Search hotkeys"),
                .primaryActionTitle = std::nullopt,
                .clickAction = QuickSearchClickAction::selects,
            },
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("keyboardShortcutter")),
                .summary = QStringLiteral("Learn the shortcuts for actions you do by hand."),
            },
        .searchKeywords = QStringList{QStringLiteral("hotkeys"), QStringLiteral("hotkey"), QStringLiteral("shortcuts"),
                                      QStringLiteral("keyboard"), QStringLiteral("history")},
        .category = PluginCategory::productivity,
        .publisher = PluginPublisher::vellumet,
        .permissionUses = {PluginPermissionUse{
            MacPermission::inputMonitoring,
            QStringLiteral("Shortcut Coach recognize supported mouse and keyboard actions outside Vellumet"),
            PluginPermissionUse::Order::inCatalogOrder}},
        // The coach uses Accessibility only together with key and pointer reading, so this use stays out of
        // the catalogue-wide Accessibility summary; its own sentence and manifest still name it.
        .manifestOnlyPermissionUses = {PluginPermissionUse{
            MacPermission::accessibility,
            QStringLiteral("Shortcut Coach recognize supported actions outside Vellumet, with Key and Pointer Reading"),
            PluginPermissionUse::Order::inCatalogOrder}},
        .isOnByDefault = false,
        .isAlwaysOn = false,
    };
}

} // namespace

CapabilityDescriptor shortcutCoachDescriptor()
{
    static const CapabilityDescriptor shared = makeDescriptor();
    return shared;
}

} // namespace vl::coach
