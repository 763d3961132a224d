#include "capabilities/snippets/snippets_descriptor.h"

namespace vl::snippets {

using namespace vl::core;

namespace {

CapabilityDescriptor makeDescriptor()
{
    return CapabilityDescriptor{
        .capability = Capability::snippets,
        .title = QStringLiteral("Snippets"),
        .systemImage = QStringLiteral("text.quote"),
        .tint = PluginTint::green,
        .paletteTab =
            CapabilityTab{
                .tab = QuickSearchTab{QStringLiteral("snippets")},
                .name = QStringLiteral("Snippets"),
                .placement = CapabilityTab::Placement::at(5),
                .systemImage = QStringLiteral("text.quote"),
                .prompt = QStringLiteral("Search snippets"),
                .primaryActionTitle = QStringLiteral("Copy"),
                .secondaryActions = {QuickSearchKeyAction::paste(QStringLiteral("Paste")),
                                     QuickSearchKeyAction::edit(),
                                     QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))},
                .clickAction = QuickSearchClickAction::acts,
            },
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("snippets")),
                .summary = QStringLiteral("Save text you reuse, then copy or paste it from Quick Search."),
                .disableExplanation = QStringLiteral("Turning this off closes the Snippets tab and releases its global "
                                                     "shortcut. Your snippets stay saved on this computer."),
            },
        .searchKeywords = QStringList{QStringLiteral("snippet"), QStringLiteral("snip")},
        .category = PluginCategory::writing,
        .publisher = PluginPublisher::vellumet,
        // No default keys: nothing is registered until the user records a binding.
        .declaredShortcuts = {PluginShortcut{
            .id = CapabilityShortcut::snippets,
            .title = QStringLiteral("Open Snippets"),
        }},
        .permissionUses =
            {
                PluginPermissionUse{MacPermission::accessibility, QStringLiteral("Snippets expand keywords"),
                                    PluginPermissionUse::Order::inCatalogOrder},
                PluginPermissionUse{MacPermission::inputMonitoring,
                                    QStringLiteral("Snippets notice when you type a keyword"),
                                    PluginPermissionUse::Order::inCatalogOrder},
            },
        .optionalPermissions = {PluginOptionalPermission{
            MacPermission::accessibility,
            QStringLiteral("Lets Ctrl+V paste a snippet into the app you’re using; without it, Ctrl+V copies. Expanding "
                           "keywords needs it too.")}},
        .manifestOnlyOptionalPermissions = {PluginOptionalPermission{
            MacPermission::inputMonitoring,
            QStringLiteral("Lets Snippets notice when you type a keyword, for keyword expansion, which is off until "
                           "you turn it on.")}},
        .isOnByDefault = false,
        .isAlwaysOn = false,
        // The expansion switch lives on the custom page under its own key, not as a plugin preference.
        .syncedSettings = {QStringLiteral("expandsSnippetKeywords")},
    };
}

} // namespace

CapabilityDescriptor snippetsDescriptor()
{
    static const CapabilityDescriptor shared = makeDescriptor();
    return shared;
}

} // namespace vl::snippets
