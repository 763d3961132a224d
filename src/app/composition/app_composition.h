#pragma once

// AppComposition: every outside effect of the program enters through this one record of seams:
// the preference objects, the services that touch the desktop (hot keys, the Dock preferences,
// running applications, launch at login, opening files and addresses) and the services of
// subsystems that are reached through an interface (updates, crash reports, sync). `live()`
// builds the production record once at start; makeModel turns any record into the AppModel.
//
// The desktop session (platform/desktop_session.h) decides every backend. `reachesDesktop` is true
// in an X11 session that Qt talks to through xcb; without a display, in tests and under Wayland
// or XWayland it is false, and the model builder and this record pick simulated and inert twins
// for everything that would act on the desktop.
//
// Main thread only.
#include "app/problem_reports/crash_reporting.h"
#include "app/install/launch_at_login.h"
#include "app/updates/update_snapshot.h"

#include "core/capability.h"
#include "core/capability_descriptor.h"
#include "core/plugin_vocabulary.h"
#include "core/settings_section.h"
#include "permissions/permission_relaunch_prompt.h"
#include "platform/desktop_session.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "sync/sync_cloud.h"

namespace vl::foundation {
class DockSettings;
class GlobalShortcutCoordinator;
} // namespace vl::foundation
namespace vl::platform {
class BundleInfo;
class InputBackend;
class AtspiSecureInputWatcher;
class PermissionSystem;
class SecureInputState;
class UserDefaults;
class Workspace;
} // namespace vl::platform
namespace vl::shortcuts {
class SpotlightShortcutConflictResolving;
class SymbolicHotKeyPreferences;
} // namespace vl::shortcuts
namespace vl::support {
class Scheduler;
}

namespace vl::sync {
class SyncService;
}

namespace vl::app {

class AppPreferences;
class CapabilityModule;
class QuickSearchWiring;
class ProblemReportPresenting;

// The cloud the sync service talks to (the user's own server, or none).
using SyncCloud = sync::SyncCloud;
using UnavailableSyncCloud = sync::UnavailableSyncCloud;

struct AppComposition {
    // First, so that they outlive everything of the record that uses them.
    // The desktop's input services (X11, inert or simulated); hot keys are made from it.
    std::shared_ptr<platform::InputBackend> inputBackend;
    // Whether a password field has the keyboard, followed over the accessibility bus once for every
    // reader (keyword expansion, the key display); none where the desktop is out of reach.
    std::shared_ptr<platform::SecureInputState> secureInput;
    std::shared_ptr<platform::AtspiSecureInputWatcher> secureInputWatcher;
    // Timers of the services the model builds (hot-key delivery, settings refreshes).
    std::shared_ptr<support::Scheduler> scheduler;
    std::shared_ptr<AppPreferences> preferences;
    // Override: empty makes the model builder create one over the input backend.
    std::shared_ptr<foundation::GlobalShortcutCoordinator> shortcuts;
    // Where the five permission states are read and asked for: the desktop's, or a simulated one.
    // The model builds the coordinator, relaunch prompt, set-up flow and its assistant over it.
    std::shared_ptr<platform::PermissionSystem> permissionSystem;
    std::chrono::milliseconds permissionPollInterval{1000};
    // What the relaunch prompt needs of the application: the critical operations running now, the
    // notice it shows when it refuses, and the restart itself (empty members take the real
    // restart of this executable).
    permissions::PermissionRelaunchSeams permissionRelaunch;
    // The Report a Problem window.
    std::shared_ptr<ProblemReportPresenting> problemReports;
    std::shared_ptr<SyncCloud> syncCloud;
    // The sync service over syncCloud; none where the record does not sync (most tests).
    std::shared_ptr<sync::SyncService> syncService;
    std::shared_ptr<UpdateControlling> updater;
    std::shared_ptr<WhatsNewPresenting> whatsNew;
    std::shared_ptr<CrashReporting> crashReporting;
    std::shared_ptr<foundation::DockSettings> dockSettings;
    // The system's own keyboard shortcuts (Spotlight's and the screenshot ones).
    std::shared_ptr<shortcuts::SymbolicHotKeyPreferences> symbolicHotKeys;
    // Whether Quick Search's shortcut collides with the system search's. Linux desktops have none
    // (the absent resolver); empty makes the model builder resolve it over symbolicHotKeys.
    std::shared_ptr<shortcuts::SpotlightShortcutConflictResolving> spotlightResolver;
    // The running applications and their windows; the conflict detector looks through it.
    std::shared_ptr<platform::Workspace> workspace;
    std::shared_ptr<LoginItemRegistering> loginItem;
    bool allowsDictationSystemAccess = true;
    // Opens the main window at a settings section.
    std::function<void(const core::SettingsSection&)> openSettings;
    // Opens the main window (or brings it forward) on the page it shows.
    std::function<void()> openMainWindow;
    bool reachesDesktop = false;
    std::optional<core::SettingsSection> openingSettingsSection;
    bool reportsSettingsFrame = false;
    // The Markdown release notes of the running version (What's New); none when the build ships
    // none for it.
    std::function<std::optional<QString>()> releaseNotes;
    // Override: a capability listed here gets this module instead of the one the model builder
    // makes for it.
    std::map<core::Capability, std::shared_ptr<CapabilityModule>> modules;
    // Quick Search's panel, Search tab and their backends; the model builder makes it (over the
    // desktop's backends when the record reaches it) unless a Quick Search module is given.
    std::shared_ptr<QuickSearchWiring> quickSearch;

    // ---- actions on the desktop (inert when the composition does not reach it) ----------------
    // Makes the application a regular application in front of the others.
    std::function<void()> activateApplication;
    // The badge of the application's launcher icon; none removes it.
    std::function<void(const std::optional<QString>& label)> setDockBadge;
    std::function<void(const QString& text)> announce;
    std::function<void(const QUrl& file)> showInFinder;
    std::function<void(const QUrl& address)> openURL;
    // The desktop-file identifier of the application that opens a file by default; none when no
    // application is registered for its type.
    std::function<std::optional<QString>(const QUrl& file)> defaultApplication;
    // Opens a file in its default application.
    std::function<void(const QUrl& file)> openWithDefaultApplication;
    // Removes the desktop notifications earlier versions delivered.
    std::function<void()> clearDeliveredNotifications;
    // Work that nothing of the launch waits for: run in order, on a later turn of the event loop
    // than the model's start.
    std::vector<std::function<void()>> afterLaunch;

    // The production record. Runs the launch preference migrations on the standard user defaults
    // as a side effect, so it must run before anything reads the preferences. Main thread, once.
    // `crashReporting` is the service the process entry started before anything else; none makes
    // an inert one.
    static AppComposition live(std::shared_ptr<CrashReporting> crashReporting = nullptr);
    // The record over the given user defaults (migrations included) for the given session:
    // outside an X11 session everything that acts on the desktop is simulated or inert.
    static AppComposition make(platform::UserDefaults& defaults, platform::DesktopSession session,
                               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                               std::shared_ptr<CrashReporting> crashReporting = nullptr);

    // The eleven descriptors in catalogue order, built once on first use.
    static const std::vector<core::CapabilityDescriptor>& capabilityDescriptors();
    // The crash-report destination of the bundle: "VLCrashReportsDSN" when it begins "https://".
    static std::optional<QString> crashReportsDSN(const platform::BundleInfo& bundle);
    // The desktop-file identifier this application is installed under.
    static inline const QString desktopFileIdentifier = QStringLiteral("vellumet.desktop");
};

// The preference objects over a user-defaults store, built in launch order: migrations, shell
// preferences, shortcut bindings, plugin preferences. The catalogue must be registered.
std::shared_ptr<AppPreferences> makeAppPreferences(platform::UserDefaults& defaults,
                                                   core::PluginCompatibility compatibility);

} // namespace vl::app
