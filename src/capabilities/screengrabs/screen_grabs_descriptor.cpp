#include "capabilities/screengrabs/screen_grabs_descriptor.h"

#include "core/shortcut_binding.h"
#include "recording/control/recording_preferences.h"

namespace vl::screengrabs {

using namespace vl::core;

namespace {

// Virtual key codes of the digit keys 2 to 5 on the main row.
constexpr quint32 key2 = 19;
constexpr quint32 key3 = 20;
constexpr quint32 key4 = 21;
constexpr quint32 key5 = 23;
constexpr quint32 shiftCommand = ShortcutBinding::commandMask | ShortcutBinding::shiftMask;

PluginShortcut shortcut(CapabilityShortcut id, const QString& title, std::optional<ShortcutBinding> binding,
                        std::optional<QString> detail, bool needsRecording)
{
    return PluginShortcut{id, title, std::move(binding), std::move(detail), needsRecording};
}

CapabilityDescriptor makeDescriptor()
{
    const QString onlyWhileRecording = QStringLiteral("Only while recording");
    return CapabilityDescriptor{
        .capability = Capability::screenshotTools,
        .title = QStringLiteral("ScreenGrabs"),
        .systemImage = QStringLiteral("camera.viewfinder"),
        .tint = PluginTint::purple,
        .requiredPermissions = {MacPermission::screenRecording},
        .paletteTab =
            CapabilityTab{
                .tab = QuickSearchTab{QStringLiteral("screenshots")},
                .name = QStringLiteral("ScreenGrabs"),
                .placement = CapabilityTab::Placement::at(3),
                .systemImage = QStringLiteral("camera.viewfinder"),
                .prompt = QStringLiteral("Search ScreenGrabs"),
                .primaryActionTitle = QStringLiteral("Copy"),
                .secondaryActions = {QuickSearchKeyAction::paste(QStringLiteral("Paste")),
                                     QuickSearchKeyAction::edit(),
                                     QuickSearchKeyAction::deleteAction(QStringLiteral("Delete"))},
                // A click selects a card; acting on it takes Return or a double click.
                .clickAction = QuickSearchClickAction::selects,
                .listsRecordings = true,
            },
        .settingsPage =
            CapabilitySettingsPage{
                .section = SettingsSection(QStringLiteral("screenshotTools")),
                .summary = QStringLiteral("Take screenshots and mark them up, and record your screen with your "
                                          "voice and the computer’s sound."),
                .disableExplanation =
                    QStringLiteral("Turning this off stops the screenshot hotkeys, Record Screen, and adding new "
                                   "screenshots to Clipboard History. Screenshots and recordings already saved stay."),
                .disableExplanationWithoutRecording =
                    QStringLiteral("Turning this off stops the screenshot hotkeys and adding new screenshots to "
                                   "Clipboard History. Screenshots already saved stay."),
            },
        .criticalOperations = {ApplicationCriticalOperation{QStringLiteral("screenshotEdit"),
                                                            QStringLiteral("The Screenshot Editor has unsaved changes.")},
                               // A take that runs: quitting asks first, then stops the take and keeps it.
                               ApplicationCriticalOperation{QStringLiteral("screenRecordingInProgress"),
                                                            QStringLiteral("A screen recording is still in progress."),
                                                            screenRecordingQuitOutcome()}},
        .searchKeywords =
            QStringList{QStringLiteral("screengrabs"), QStringLiteral("screengrab"), QStringLiteral("screen grabs"),
                        QStringLiteral("screenshots"), QStringLiteral("screenshot"), QStringLiteral("screen"),
                        QStringLiteral("capture"), QStringLiteral("annotate"), QStringLiteral("screen recording"),
                        QStringLiteral("recordings"), QStringLiteral("record"), QStringLiteral("recorder"),
                        QStringLiteral("video"), QStringLiteral("screencast")},
        .actions = {PluginAction{
            .id = QStringLiteral("startScreencast"),
            .title = QStringLiteral("Record Screen"),
            .keywords = {QStringLiteral("record"), QStringLiteral("recording"), QStringLiteral("screen recording"),
                         QStringLiteral("screencast"), QStringLiteral("capture"), QStringLiteral("video")},
            .systemImage = QStringLiteral("record.circle"),
            .shortcut = CapabilityShortcut::screencast,
        }},
        .category = PluginCategory::media,
        .publisher = PluginPublisher::vellumet,
        .declaredShortcuts =
            {
                shortcut(CapabilityShortcut::screenshotScreen, QStringLiteral("Screenshot Screen"),
                         ShortcutBinding{key2, shiftCommand, QStringLiteral("⇧⌘2")}, std::nullopt, false),
                shortcut(CapabilityShortcut::screenshotScreenAndEdit, QStringLiteral("Screenshot Screen and Edit"),
                         ShortcutBinding{key3, shiftCommand, QStringLiteral("⇧⌘3")}, std::nullopt, false),
                shortcut(CapabilityShortcut::screenshotAreaAndEdit, QStringLiteral("Screenshot Area and Edit"),
                         ShortcutBinding{key4, shiftCommand, QStringLiteral("⇧⌘4")}, std::nullopt, false),
                shortcut(CapabilityShortcut::screencast, QStringLiteral("Record Screen"),
                         ShortcutBinding{key5, shiftCommand, QStringLiteral("⇧⌘5")}, std::nullopt, true),
                shortcut(CapabilityShortcut::screencastPause, QStringLiteral("Pause & Resume Recording"), std::nullopt,
                         onlyWhileRecording, true),
                shortcut(CapabilityShortcut::screencastStop, QStringLiteral("Stop Recording"), std::nullopt,
                         onlyWhileRecording, true),
                shortcut(CapabilityShortcut::screencastDiscard, QStringLiteral("Discard Recording"), std::nullopt,
                         QStringLiteral("Only while recording. Asks first; press it again to discard."), true),
                shortcut(CapabilityShortcut::screencastDraw, QStringLiteral("Draw While Recording"), std::nullopt,
                         onlyWhileRecording, true),
            },
        .permissionUses =
            {
                PluginPermissionUse{MacPermission::microphone,
                                    QStringLiteral("ScreenGrabs record your voice with a recording"),
                                    PluginPermissionUse::Order::inCatalogOrder},
                PluginPermissionUse{MacPermission::screenRecording,
                                    QStringLiteral("ScreenGrabs take screenshots with its hotkeys, and record the "
                                                   "screen and the computer’s sound"),
                                    PluginPermissionUse::Order::inCatalogOrder},
            },
        .preferences = recording::RecordingPreferences::rows(),
        .optionalPermissions =
            {
                PluginOptionalPermission{MacPermission::accessibility,
                                         QStringLiteral("Lets Ctrl+V paste a screenshot into the app you were using. "
                                                        "Without it, Ctrl+V copies the screenshot instead.")},
                PluginOptionalPermission{MacPermission::microphone,
                                         QStringLiteral("Records your voice with a recording. Without it, "
                                                        "recordings have only the screen and the computer’s sound.")},
                PluginOptionalPermission{
                    MacPermission::inputMonitoring,
                    QStringLiteral("Shows the shortcuts you press in a recording with Show shortcuts on screen on, "
                                   "and saves them beside it with Save clicks and shortcuts on. Without it, "
                                   "recordings show and save none.")},
            },
        .isOnByDefault = false,
        .isAlwaysOn = false,
        .syncedSettings = {QStringLiteral("copiesScreenshotsToClipboard"), QStringLiteral("screencast.drawingStyle"),
                           QStringLiteral("screengrabs.opensEditor.screenshotScreen"),
                           QStringLiteral("screengrabs.opensEditor.screenshotScreenAndEdit"),
                           QStringLiteral("screengrabs.opensEditor.screenshotArea")},
    };
}

} // namespace

CapabilityDescriptor screenGrabsDescriptor()
{
    static const CapabilityDescriptor shared = makeDescriptor();
    return shared;
}

} // namespace vl::screengrabs
