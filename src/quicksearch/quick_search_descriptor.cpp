#include "quicksearch/quick_search_descriptor.h"

#include "core/shortcut_binding.h"

namespace vl::quicksearch {

using namespace vl::core;

namespace {

constexpr quint32 spaceKeyCode = 49;

CapabilityDescriptor makeDescriptor()
{
    return CapabilityDescriptor{
        .capability = Capability::quickSearch,
        .title = QStringLiteral("Quick Search"),
        .systemImage = QStringLiteral("magnifyingglass"),
        .tint = PluginTint::red,
        .paletteTab =
            CapabilityTab{
                .tab = QuickSearchTab::search(),
                .name = QStringLiteral("Search"),
                .placement = CapabilityTab::Placement::at(1),
                .systemImage = QStringLiteral("magnifyingglass"),
                .prompt = QStringLiteral("Search apps, files, and folders"),
                .primaryActionTitle = QStringLiteral("Open"),
                .clickAction = QuickSearchClickAction::acts,
            },
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("search")),
                .summary = QStringLiteral("Open apps, files, and folders from the keyboard."),
            },
        // Absent rather than empty: Quick Search is never offered as a command of itself.
        .searchKeywords = std::nullopt,
        .category = PluginCategory::productivity,
        .publisher = PluginPublisher::vellumet,
        .declaredShortcuts = {PluginShortcut{
            .id = CapabilityShortcut::quickSearch,
            .title = QStringLiteral("Open Quick Search"),
            .defaultBinding = ShortcutBinding{spaceKeyCode, ShortcutBinding::commandMask, QStringLiteral("⌘ Space")},
        }},
        .permissionUses = {PluginPermissionUse{
            .permission = MacPermission::accessibility,
            .lets = QStringLiteral("Ctrl+V in Quick Search paste into the app you’re using"),
            .order = PluginPermissionUse::Order::last,
        }},
        .isOnByDefault = true,
        .isAlwaysOn = true,
    };
}

} // namespace

CapabilityDescriptor quickSearchDescriptor()
{
    static const CapabilityDescriptor shared = makeDescriptor();
    return shared;
}

} // namespace vl::quicksearch
