#include "capabilities/clipboard/clipboard_history_descriptor.h"

#include "core/shortcut_binding.h"

namespace vl::clipboard {

using namespace vl::core;

namespace {

constexpr quint32 vKeyCode = 9;

CapabilityDescriptor makeDescriptor()
{
    return CapabilityDescriptor{
        .capability = Capability::clipboardHistory,
        .title = QStringLiteral("Clipboard History"),
        .systemImage = QStringLiteral("clipboard"),
        .tint = PluginTint::orange,
        .paletteTab =
            CapabilityTab{
                .tab = QuickSearchTab{QStringLiteral("clipboard")},
                .name = QStringLiteral("Clipboard"),
                .placement = CapabilityTab::Placement::at(2),
                .systemImage = QStringLiteral("clipboard"),
                .prompt = QStringLiteral("Search clipboard history"),
                .primaryActionTitle = QStringLiteral("Copy"),
                .secondaryActions = {QuickSearchKeyAction::paste(QStringLiteral("Paste")),
                                     QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))},
                .clickAction = QuickSearchClickAction::acts,
            },
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("clipboard")),
                .summary = QStringLiteral("Search text and images you copied earlier and paste them again."),
                .disableExplanation = QStringLiteral("Turning this off stops clipboard monitoring, closes its panel, "
                                                     "and releases its global shortcut."),
            },
        .searchKeywords = QStringList{QStringLiteral("copy"), QStringLiteral("copied"), QStringLiteral("paste")},
        .category = PluginCategory::productivity,
        .publisher = PluginPublisher::vellumet,
        .declaredShortcuts = {PluginShortcut{
            .id = CapabilityShortcut::clipboardHistory,
            .title = QStringLiteral("Open Clipboard History"),
            // Super+Shift+Space is GNOME's previous input source: Super+Shift+V is free on the
            // stock desktops.
            .defaultBinding = ShortcutBinding{vKeyCode, ShortcutBinding::commandMask | ShortcutBinding::shiftMask,
                                              QStringLiteral("⇧⌘V")},
        }},
        .optionalPermissions = {PluginOptionalPermission{
            .permission = MacPermission::accessibility,
            .reason = QStringLiteral("Lets Ctrl+V paste a clipboard item into the app you were using. Without it, Ctrl+V "
                                     "copies the item instead."),
        }},
        .isOnByDefault = true,
    };
}

} // namespace

CapabilityDescriptor clipboardHistoryDescriptor()
{
    static const CapabilityDescriptor shared = makeDescriptor();
    return shared;
}

} // namespace vl::clipboard
