#include "app/composition/app_composition.h"
#include "app/composition/capability_table.h"

#include "platform/accessibility/linux/atspi_secure_input_watcher.h"
#include "platform/input/secure_input_state.h"

#include "app/composition/app_preferences.h"
#include "app/composition/app_sync.h"
#include "app/composition/app_preferences_launch_migrations.h"
#include "app/composition/capability_table.h"
#include "app/updates/change_log.h"
#include "app/windows/main_window_router.h"
#include "framework/notices/notch_notices.h"
#include "app/problem_reports/problem_report_window_controller.h"
#include "app/updates/update_snapshot.h"
#include "maintenance/maintenance_factory.h"
#include "maintenance/crash_reporting_service.h"
#include "maintenance/whats_new_window.h"

#include "core/capability_catalog.h"
#include "foundation/dock_settings.h"
#include "foundation/preference_migrations.h"
#include "foundation/shell_preferences.h"
#include "platform/bundle_info.h"
#include "platform/ui/accessibility_announcer.h"
#include "platform/ui/system_color.h"
#include "platform/input/linux/input_backend_factory.h"
#include "platform/permissions/linux/linux_permission_system.h"
#include "platform/permissions/simulated_permission_system.h"
#include "platform/system_version.h"
#include "platform/user_defaults.h"
#include "platform/workspace/linux/desktop_workspace.h"
#include "platform/workspace/simulated_workspace.h"
#include "quicksearch/stores/application_usage_store.h"
#include "settings/plugins/plugin_preference_store.h"
#include "shortcuts/absent_spotlight_resolver.h"
#include "shortcuts/os_log_shortcut_decode_reporter.h"
#include "shortcuts/inert_symbolic_hot_key_preferences.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/system_symbolic_hot_key_preferences.h"
#include "platform/system_shortcuts/simulated_system_settings_activator.h"
#include "support/clock.h"
#include "support/enum_names.h"
#include "support/log.h"
#include "support/qt_scheduler.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeDatabase>
#include <QProcess>
#include <QWidget>

#include <algorithm>

namespace vl::app {

namespace {

const support::Log& compositionLog()
{
    static const support::Log instance(QStringLiteral("composition"));
    return instance;
}

const support::SystemClock& systemClock()
{
    static const support::SystemClock* const clock = new support::SystemClock();
    return *clock;
}

// Brings the application's visible windows in front of the others.
void activateOwnWindows()
{
    MainWindowRouter::activateApplicationWindows();
}

// The desktop-file identifier of the default application for the file's type, asked of the
// freedesktop MIME associations through xdg-mime.
std::optional<QString> defaultApplicationOf(const QUrl& file)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file.toLocalFile());
    if (!type.isValid() || type.isDefault())
        return std::nullopt;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type.name()});
    if (!query.waitForFinished(2000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        query.waitForFinished(500);
        return std::nullopt;
    }
    const QString identifier = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    if (identifier.isEmpty())
        return std::nullopt;
    return identifier;
}

} // namespace

const std::vector<core::CapabilityDescriptor>& AppComposition::capabilityDescriptors()
{
    static const std::vector<core::CapabilityDescriptor> descriptors = builtInCapabilityDescriptors();
    return descriptors;
}

std::optional<QString> AppComposition::crashReportsDSN(const platform::BundleInfo& bundle)
{
    return maintenance::crashReportsDSN(bundle);
}

std::shared_ptr<AppPreferences> makeAppPreferences(platform::UserDefaults& defaults,
                                                   core::PluginCompatibility compatibility)
{
    auto reporter = std::make_unique<shortcuts::OSLogShortcutDecodeReporter>();
    // A renamed command keeps its Quick Search usage (in the usage file of the product folder).
    const auto mergeUsage = [](const QString& oldKey, const QString& newKey) {
        quicksearch::ApplicationUsageStore::moveRecord(oldKey, newKey,
                                                       quicksearch::ApplicationUsageStore::defaultFilePath());
    };
    const auto enabled = LaunchPreferenceMigrations::run(defaults, compatibility, mergeUsage, reporter.get());
    auto shell = std::make_unique<foundation::ShellPreferences>(defaults, enabled, compatibility);
    auto bindings = std::make_unique<shortcuts::ShortcutBindings>(defaults, compatibility, *reporter);
    foundation::PreferencesMigrations::giveRecordScreenShortcut(defaults, *bindings);
    // A window action keeps a shortcut that a capability shortcut also has.
    bindings->resolveWindowConflicts();
    auto plugins = std::make_unique<settings::PluginPreferenceStore>(defaults);
    return std::make_shared<AppPreferences>(std::move(shell), std::move(reporter), std::move(bindings),
                                            ScreenshotLocation::standard(), defaults, std::move(plugins));
}

AppComposition AppComposition::live(std::shared_ptr<CrashReporting> crashReporting)
{
    const platform::DesktopSession session = platform::currentDesktopSession();
    compositionLog().notice(QStringLiteral("composition live session=%1 platform=%2")
                     .arg(platform::toString(session), QGuiApplication::platformName()));
    return make(platform::UserDefaults::standard(), session, QProcessEnvironment::systemEnvironment(),
                std::move(crashReporting));
}

AppComposition AppComposition::make(platform::UserDefaults& defaults, platform::DesktopSession session,
                                    const QProcessEnvironment& environment,
                                    std::shared_ptr<CrashReporting> crashReporting)
{
    const bool reaches = session == platform::DesktopSession::x11;
    AppComposition record;
    record.reachesDesktop = reaches;
    record.preferences =
        makeAppPreferences(defaults, core::PluginCompatibility{platform::macOSMajorVersion()});
    record.inputBackend = platform::makeInputBackend(platform::inputBackendKind(session), QString(), systemClock(),
                                                     nullptr);
    record.scheduler = std::make_shared<support::QtScheduler>();
    if (reaches) {
        record.secureInput = std::make_shared<platform::SecureInputState>();
        // Each change is logged: when the key display shows typing, or keyword expansion stays
        // away, in a field, the log says whether the field counted as a password field.
        QObject::connect(record.secureInput.get(), &platform::SecureInputState::changed, record.secureInput.get(),
                         [](bool on) {
                             static const support::Log log(QStringLiteral("secure-input"));
                             log.info(QStringLiteral("secure input=%1").arg(int(on)));
                         });
        record.secureInputWatcher = std::make_shared<platform::AtspiSecureInputWatcher>(record.secureInput.get());
        // The key display hides typing into password fields and keyword expansion leaves it as
        // typed: the watcher (and with it the accessibility bus) runs while either is on. It
        // reaches the bus on its own thread.
        const auto follow = [watcher = std::weak_ptr<platform::AtspiSecureInputWatcher>(record.secureInputWatcher),
                             preferences = std::weak_ptr<AppPreferences>(record.preferences)] {
            const auto held = watcher.lock();
            const auto shell = preferences.lock();
            if (!held || !shell)
                return;
            const auto enabled = shell->shell().storedEnabledCapabilities();
            const bool wanted = std::any_of(enabled.begin(), enabled.end(), [](core::Capability capability) {
                const CapabilityRow* row = capabilityRow(capability);
                return row && row->readsTyping;
            });
            if (wanted && !held->isWatching())
                held->startInBackground();
            else if (!wanted && held->isWatching())
                held->stop();
        };
        // Its first events come once the user types: it starts after the launch, and follows
        // the capabilities from then on.
        record.afterLaunch.push_back([follow, shell = QPointer<foundation::ShellPreferences>(&record.preferences->shell())] {
            if (!shell)
                return;
            follow();
            QObject::connect(shell.data(), &foundation::ShellPreferences::storedEnabledCapabilitiesChanged, shell.data(),
                             follow);
        });
    }

    // The desktop's permission states in a desktop session (a Wayland session too, where they read
    // restricted with the reason); a simulated system without one.
    std::shared_ptr<platform::PermissionSystem> permissionSystem = platform::makeDesktopPermissionSystem(session,
                                                                                                        environment);
    if (!permissionSystem)
        permissionSystem = std::make_shared<platform::SimulatedPermissionSystem>();
    // A capability on at start that needs accessibility reads its state during the launch: the
    // bus is reached meanwhile, while the rest of the launch goes on.
    const std::vector<core::MacPermission> needed =
        core::CapabilityCatalog::requiredPermissions(record.preferences->shell().storedEnabledCapabilities(), {});
    if (std::find(needed.begin(), needed.end(), core::MacPermission::accessibility) != needed.end())
        permissionSystem->lookAhead(platform::PrivacyPermission::accessibility);
    record.permissionSystem = std::move(permissionSystem);
    record.permissionRelaunch.activeCriticalOperations = [] {
        return UpdateInstallationSafetyPolicy::shared().activeCriticalOperations.values();
    };
    if (reaches)
        record.permissionRelaunch.showNotice = [](const QString& text) {
            NotchNotices::shared().notify(text, QStringLiteral("exclamationmark.triangle.fill"),
                                          platform::systemColor(platform::SystemColor::orange, true));
        };
    else
        record.permissionRelaunch.showNotice = [](const QString&) {};

    makeAppSync(record, reaches);
    record.updater = maintenance::makeUpdateController(platform::BundleInfo::main(), UpdateInstallationSafetyPolicy::shared());
    if (reaches)
        record.whatsNew = std::make_shared<maintenance::WhatsNewWindowController>();
    else
        record.whatsNew = std::make_shared<InertWhatsNewPresenter>();
    record.crashReporting = crashReporting ? std::move(crashReporting) : std::make_shared<InertCrashReporting>();
    if (reaches) {
        record.problemReports = std::make_shared<ProblemReportWindowController>(
            [reporting = std::weak_ptr<CrashReporting>(record.crashReporting)] {
                const auto strong = reporting.lock();
                return strong && strong->hasDestination();
            });
    } else {
        record.problemReports = std::make_shared<InertProblemReportPresenter>();
    }
    record.dockSettings = std::make_shared<foundation::SystemDockSettings>(QStringLiteral("com.apple.dock"));
    if (reaches) {
        // The desktop keeps its own shortcuts in a domain of ours; the settings step is the one the
        // Linux build has. The domain lives in memory only and starts as a system whose shortcuts
        // nobody changed (every one at its default), so that the takeovers read it and record there
        // what they would change.
        static platform::SimulatedSystemSettingsActivator activator;
        platform::UserDefaults& hotKeys =
            platform::UserDefaults::domain(shortcuts::SystemSymbolicHotKeyPreferences::defaultApplicationID);
        if (!hotKeys.dictionary(shortcuts::SystemSymbolicHotKeyPreferences::defaultPreferenceKey))
            hotKeys.set(shortcuts::SystemSymbolicHotKeyPreferences::defaultPreferenceKey, shortcuts::HotKeyDictionary());
        record.symbolicHotKeys = std::make_shared<shortcuts::SystemSymbolicHotKeyPreferences>(hotKeys, activator);
    } else {
        record.symbolicHotKeys = std::make_shared<shortcuts::InertSymbolicHotKeyPreferences>();
    }

    // Linux desktops have no Spotlight whose shortcut Quick Search would take.
    record.spotlightResolver = std::make_shared<shortcuts::AbsentSpotlightResolver>();

    std::shared_ptr<platform::Workspace> workspace = platform::makeDesktopWorkspace(session, environment);
    if (!workspace)
        workspace = std::make_shared<platform::SimulatedWorkspace>();
    record.workspace = workspace;
    if (record.secureInputWatcher) {
        // An application that comes to the front is asked for its focused element: its first focus
        // event may have gone out before its accessibility bridge knew anybody listened.
        QObject::connect(workspace.get(), &platform::Workspace::frontmostApplicationChanged, workspace.get(),
                         [watcher = std::weak_ptr<platform::AtspiSecureInputWatcher>(record.secureInputWatcher),
                          front = workspace.get()] {
                             const auto application = front->frontmostApplication();
                             if (const auto strong = watcher.lock(); strong && application)
                                 strong->applicationActivated(application->pid);
                         });
        // Once it watches (after the launch), the application in front then is asked too.
        record.afterLaunch.push_back([watcher = std::weak_ptr<platform::AtspiSecureInputWatcher>(record.secureInputWatcher),
                                      front = std::weak_ptr<platform::Workspace>(workspace)] {
            const auto strong = watcher.lock();
            const auto held = front.lock();
            if (!strong || !held)
                return;
            if (const auto application = held->frontmostApplication())
                strong->applicationActivated(application->pid);
        });
    }

    record.loginItem = std::make_shared<XdgAutostartLoginItem>(XdgAutostartLoginItem::standard());
    record.openSettings = [](const core::SettingsSection& section) { MainWindowRouter::shared().open(section); };
    record.openMainWindow = [] { MainWindowRouter::shared().open(); };

    record.activateApplication = reaches ? std::function<void()>(activateOwnWindows) : [] {};
    // No launcher-badge interface is reachable without a session bus client; the status item
    // carries the attention instead.
    record.setDockBadge = [](const std::optional<QString>&) {};
    record.announce = [](const QString& text) { platform::announceForAccessibility(text); };
    if (reaches) {
        record.showInFinder = [](const QUrl& file) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
        };
        record.openURL = [](const QUrl& address) { QDesktopServices::openUrl(address); };
        record.defaultApplication = defaultApplicationOf;
        record.openWithDefaultApplication = [](const QUrl& file) { QDesktopServices::openUrl(file); };
    } else {
        record.showInFinder = [](const QUrl&) {};
        record.openURL = [](const QUrl&) {};
        record.defaultApplication = [](const QUrl&) { return std::optional<QString>(); };
        record.openWithDefaultApplication = [](const QUrl&) {};
    }
    record.releaseNotes = []() -> std::optional<QString> {
        const auto& installed = Changelog::installedVersion();
        if (!installed)
            return std::nullopt;
        for (const auto& entry : Changelog::releases()) {
            if (entry.version == *installed)
                return entry.notes;
        }
        return std::nullopt;
    };
    // Earlier versions delivered no desktop notifications on Linux: nothing to remove.
    record.clearDeliveredNotifications = [] {};
    return record;
}

} // namespace vl::app
