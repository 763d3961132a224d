#include "app/composition/app_capability_services.h"

#include "app/capabilities/capability_shortcut_editor.h"
#include "app/composition/app_composition.h"
#include "app/composition/app_model.h"
#include "app/composition/app_preferences.h"
#include "app/updates/update_snapshot.h"
#include "app/windows/main_window_settings_model.h"
#include "foundation/shell_preferences.h"
#include "framework/notices/notch_notices.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "platform/audio/audio_engine.h"
#include "platform/audio/simulated_audio_player.h"
#include "platform/opening/file_opening.h"
#include "platform/opening/linux/gio_file_opener.h"
#include "platform/overlay/linux/x11_overlay_window_system.h"
#include "shortcuts/qt_local_key_event_monitor.h"
#include "shortcuts/spotlight_takeover.h"

namespace vl::app {

namespace {

// What capability pages read of the application model: its settings face, and shortcut editors
// whose recorders listen on a key monitor of the page's own.
std::optional<CapabilitySettingsFace> settingsFaceOf(AppModel* model)
{
    if (!model)
        return std::nullopt;
    CapabilitySettingsFace face;
    face.model = new MainWindowSettingsAppModel(*model);
    auto* keyEvents = new shortcuts::QtLocalKeyEventMonitor;
    face.keyEvents = keyEvents;
    face.keyEventsOwner = keyEvents;
    face.shortcutEditors = CapabilityShortcutEditor::maker(shortcutEditorServices(*model, keyEvents));
    face.shortcutSettings = &model->shortcutSettings();
    return face;
}

} // namespace

CapabilityServices makeCapabilityServices(const AppComposition& record, const AppModelParts& parts,
                                          std::shared_ptr<QPointer<AppModel>> cell)
{
    const auto model = [cell]() -> AppModel* { return cell ? cell->data() : nullptr; };
    CapabilityServices services;
    services.reachesDesktop = record.reachesDesktop;
    services.scheduler = record.scheduler.get();
    services.workspace = record.workspace;
    services.input = record.inputBackend;
    services.secureInput = record.secureInput;
    services.shortcuts = record.shortcuts;
    services.symbolicHotKeys = record.symbolicHotKeys;
    services.screenshotShortcuts = parts.screenshotShortcuts;
    if (record.reachesDesktop) {
        services.overlayWindows = []() -> std::unique_ptr<platform::OverlayWindowSystem> {
            return platform::X11OverlayWindowSystem::connect();
        };
        // Qt Multimedia loads with the audio engine, when a player first plays.
        services.makeAudioPlayer = [] { return platform::makeSystemAudioFilePlayer(); };
        services.files = std::make_shared<platform::GioFileOpener>();
    } else {
        services.makeAudioPlayer = [] { return std::make_unique<platform::SimulatedAudioPlayer>(); };
        services.files = std::make_shared<platform::RecordingFileOpener>();
    }

    services.shell = &record.preferences->shell();
    services.plugins = &record.preferences->plugins();
    services.isStoredEnabled = [preferences = std::weak_ptr<AppPreferences>(record.preferences)](core::Capability capability) {
        const auto held = preferences.lock();
        return held && held->shell().storedEnabledCapabilities().contains(capability);
    };
    services.isOn = [model](core::Capability capability) {
        return model() && model()->enabledCapabilities().contains(capability);
    };

    services.permissionSystem = record.permissionSystem.get();
    services.permissions = parts.permissions.get();
    services.permissionSetup = parts.permissionSetup.get();
    services.isGranted = [coordinator = services.permissions](core::MacPermission permission) {
        if (!coordinator)
            return false;
        coordinator->refresh();
        return coordinator->state(permission) == core::PermissionAuthorizationState::granted;
    };
    services.readiness = parts.hooks.permissionReadiness;
    services.isPermissionOutstanding = [model](core::Capability capability) {
        return model() && model()->isPermissionOutstanding(capability);
    };
    services.restartForPermissions = [model] {
        if (model())
            model()->permissionRelaunch().restart();
    };
    services.offerPasteSetup = parts.offerPasteSetup;
    services.allowsDictationSystemAccess = record.allowsDictationSystemAccess;

    services.notices = &NotchNotices::shared();
    services.menuBarStatus = parts.menuBarStatus.get();
    services.menuBarAttention = parts.menuBarAttention.get();
    services.updateSafety.activeCriticalOperations = &UpdateInstallationSafetyPolicy::shared().activeCriticalOperations;
    services.updateSafety.criticalOperationsChanged = [updater = std::weak_ptr<UpdateControlling>(record.updater)] {
        if (const auto held = updater.lock())
            held->criticalOperationsChanged();
    };
    services.openSettings = record.openSettings;
    services.openMainWindow = record.openMainWindow;
    services.announce = [model](const QString& text) {
        if (model())
            model()->announce(text);
    };
    services.applyContext = parts.hooks.applyContext;
    services.context = [model](core::Capability capability) -> std::optional<CapabilityContext> {
        if (!model())
            return std::nullopt;
        return model()->makeContext().scopedTo(capability);
    };
    services.settingsFace = [model] { return settingsFaceOf(model()); };
    services.openQuickSearch = parts.hooks.openQuickSearch;
    services.searchShortcutConflict = [model]() -> std::optional<QString> {
        return model() ? model()->spotlight().conflictMessage() : std::nullopt;
    };
    services.recheckSearchShortcut = [model] {
        if (!model())
            return;
        model()->spotlight().refresh();
        model()->applyContext();
    };
    services.openSystemSettings = [model](const core::SystemSettingsPage& page) {
        if (model())
            model()->permissions().openSystemSettings(page);
    };
    services.quickSearch = parts.quickSearch;
    return services;
}

} // namespace vl::app
