#include "capabilities/dictation/dictation_descriptor.h"

#include "core/shortcut_binding.h"

namespace vl::dictation {

using namespace vl::core;

namespace {

constexpr quint32 spaceKeyCode = 49;
constexpr quint32 escapeKeyCode = 53;

CapabilityDescriptor makeDescriptor()
{
    return CapabilityDescriptor{
        .capability = Capability::dictation,
        .title = QStringLiteral("Dictation"),
        .systemImage = QStringLiteral("waveform"),
        .tint = PluginTint::blue,
        .requiredPermissions = {MacPermission::accessibility, MacPermission::microphone,
                                MacPermission::speechRecognition},
        .paletteTab =
            CapabilityTab{
                .tab = QuickSearchTab{QStringLiteral("dictation")},
                .name = QStringLiteral("Dictation"),
                .placement = CapabilityTab::Placement::at(4),
                .systemImage = QStringLiteral("waveform"),
                .prompt = QStringLiteral("Search dictation history"),
                .primaryActionTitle = QStringLiteral("Copy"),
                .secondaryActions = {QuickSearchKeyAction::paste(QStringLiteral("Paste")),
                                     QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))},
                .clickAction = QuickSearchClickAction::selects,
            },
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("dictation")),
                .summary = QStringLiteral("Speech to text anywhere, transcribed on this computer."),
                .disableExplanation =
                    QStringLiteral("Turning this off cancels active Dictation and releases its global shortcut."),
            },
        .criticalOperations = {ApplicationCriticalOperation{QStringLiteral("dictationInProgress"),
                                                            QStringLiteral("Dictation is still in progress.")}},
        .searchKeywords = QStringList{QStringLiteral("dictate"), QStringLiteral("voice"), QStringLiteral("speech"),
                                      QStringLiteral("transcribe"), QStringLiteral("transcription"),
                                      QStringLiteral("transcript"), QStringLiteral("recording"),
                                      QStringLiteral("recordings"), QStringLiteral("history")},
        .category = PluginCategory::writing,
        .publisher = PluginPublisher::vellumet,
        .declaredShortcuts =
            {
                PluginShortcut{
                    .id = CapabilityShortcut::dictation,
                    .title = QStringLiteral("Start & Stop Dictation"),
                    // Alt+Space is the window menu of most desktops: Super+Alt+Space is free.
                    .defaultBinding = ShortcutBinding{spaceKeyCode,
                                                      ShortcutBinding::optionMask | ShortcutBinding::commandMask,
                                                      QStringLiteral("⌥⌘ Space")},
                },
                PluginShortcut{
                    .id = CapabilityShortcut::cancelDictation,
                    .title = QStringLiteral("Cancel Dictation"),
                    .defaultBinding = ShortcutBinding{escapeKeyCode, 0, QStringLiteral("Escape")},
                    .detail = QStringLiteral("Only while Dictation is recording or transcribing"),
                },
            },
        .permissionUses =
            {
                PluginPermissionUse{MacPermission::accessibility,
                                    QStringLiteral("Dictation return text to the original cursor"),
                                    PluginPermissionUse::Order::inCatalogOrder},
                PluginPermissionUse{MacPermission::microphone,
                                    QStringLiteral("Dictation record only while its recording indicator is visible"),
                                    PluginPermissionUse::Order::first},
                PluginPermissionUse{MacPermission::speechRecognition,
                                    QStringLiteral("PocketSphinx transcribe Dictation locally on this computer"),
                                    PluginPermissionUse::Order::inCatalogOrder},
            },
        .preferences = {PluginPreference{
            .key = QStringLiteral("restoresClipboard"),
            .title = QStringLiteral("Put the clipboard back after inserting"),
            .subtitle = QStringLiteral("Dictation inserts your words through the clipboard. With this on, what you’d "
                                       "copied before comes back once they’re in, unless you copy something else "
                                       "first. Off, the transcript stays on the clipboard."),
            .group = QStringLiteral("Inserting"),
            .kind = PluginPreference::Toggle{true},
            .placement = PluginPreference::Placement::inGroup,
            .syncs = true,
        }},
        .isOnByDefault = false,
        .isAlwaysOn = false,
        .syncedSettings = {QStringLiteral("dictationLanguage"), QStringLiteral("dictationDurationLimit"),
                           QStringLiteral("dictationTranscriptionEngine")},
    };
}

} // namespace

CapabilityDescriptor dictationDescriptor()
{
    static const CapabilityDescriptor shared = makeDescriptor();
    return shared;
}

} // namespace vl::dictation
