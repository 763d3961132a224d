#pragma once

// AppModel: the root of the running program. It owns every service and capability module for
// the life of the process and the decisions that span several of them: starting the program in
// a fixed order, building the CapabilityContext every module receives, turning capabilities on
// and off, the permission readiness and the launcher badge, opening Quick Search, reconciling
// the running modules after a sync, and the onboarding operations.
//
// Built once by makeModel (app_model_builder.h). Services that point back at the model do so
// through AppModelHooks, which hold it weakly. Main thread only.
#include "app/composition/app_composition.h"
#include "framework/capability_context.h"
#include "framework/capability_services.h"
#include "app/capabilities/capability_registry.h"
#include "app/problem_reports/problem_report.h"

#include "core/capability.h"
#include "core/mac_permission.h"
#include "core/permission_readiness_snapshot.h"
#include "core/plugin_vocabulary.h"
#include "core/quick_search_tab.h"
#include "core/settings_section.h"
#include "core/shortcut_binding.h"
#include "onboarding/first_launch_guide.h"
#include "onboarding/onboarding_flow.h"
#include "permissions/conflicting_app.h"
#include "permissions/permission_setup_flow_shell.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vl::foundation {
class DockSettings;
class ShellPreferences;
} // namespace vl::foundation
namespace vl::permissions {
class ConflictDetector;
class PermissionCoordinator;
class PermissionDragAssistantController;
class PermissionRelaunchPrompt;
class PermissionSetupFlow;
class PermissionSetupFlowSettingsAdapter;
} // namespace vl::permissions
namespace vl::settings {
class PermissionStateProviding;
}
namespace vl::shortcuts {
class CoordinatorHotKeys;
class ShortcutSettings;
class SpotlightTakeover;
class SystemScreenshotShortcutTakeover;
} // namespace vl::shortcuts

namespace vl::app {

class AppModel;
class AppSwitcherDisplays;
class AppUpdates;
class MenuBarAttention;
class MenuBarStatus;

// The closures other services hold that lead back to the model. Each holds the model weakly:
// before the model exists and after it is gone it does nothing and answers the empty answer.
struct AppModelHooks {
    std::function<std::vector<QuickSearchAction>()> paletteCommands;
    std::function<void(core::Capability, const core::PluginAction&)> performPaletteAction;
    std::function<void()> applyContext;
    std::function<void()> openQuickSearch;
    std::function<void()> toggleQuickSearch;
    std::function<void()> captureEnabledBeforeSync;
    std::function<void()> applySyncedChange;
    std::function<core::PermissionReadinessSnapshot(const std::set<core::Capability>&)> permissionReadiness;

    // Hooks that lead to whatever model the cell holds when they run.
    static AppModelHooks over(std::shared_ptr<QPointer<AppModel>> cell);
};

// What the Quick Search panel does for the model: each member is empty where the program has no
// panel (nothing happens, nothing is showing).
using QuickSearchHooks = QuickSearchRoutes;

// Everything the model owns and uses, as makeModel assembles it.
struct AppModelParts {
    // Out of line: the parts are only declared here.
    AppModelParts();
    ~AppModelParts();
    AppModelParts(AppModelParts&&) noexcept;
    AppModelParts& operator=(AppModelParts&&) noexcept;

    // The composition record, whole: declared first so that what it holds goes last, as the
    // services below use it until they are gone.
    AppComposition composition;
    std::unique_ptr<shortcuts::CoordinatorHotKeys> hotKeys; // the coordinator as the shortcut services see it
    std::unique_ptr<shortcuts::ShortcutSettings> shortcutSettings;
    std::unique_ptr<shortcuts::SpotlightTakeover> spotlight;
    // The takeover of the system's screenshot shortcuts, over the record's symbolic hot keys and the
    // ScreenGrabs settings; the ScreenGrabs module applies it with every context.
    std::shared_ptr<shortcuts::SystemScreenshotShortcutTakeover> screenshotShortcuts;
    // The permission layer, in the order it is built: the coordinator over the permission system,
    // the relaunch prompt, the assistant panel, the set-up flow, the settings pages' view of them.
    std::unique_ptr<permissions::PermissionCoordinator> permissions;
    std::unique_ptr<permissions::PermissionRelaunchPrompt> permissionRelaunch;
    std::unique_ptr<permissions::PermissionDragAssistantController> permissionAssistant;
    std::unique_ptr<permissions::PermissionSetupFlow> permissionSetup;
    std::unique_ptr<permissions::PermissionSetupFlowSettingsAdapter> permissionStates;
    // Shows the paste set-up card for a capability whose paste needs Accessibility.
    std::function<void(core::Capability)> offerPasteSetup;
    std::unique_ptr<AppSwitcherDisplays> appSwitcher;
    std::unique_ptr<MenuBarAttention> menuBarAttention;
    std::unique_ptr<MenuBarStatus> menuBarStatus;
    std::unique_ptr<AppUpdates> updates;
    std::unique_ptr<CapabilityRegistry> capabilities;
    std::unique_ptr<permissions::ConflictDetector> conflicts;
    QuickSearchHooks quickSearch;
    AppModelHooks hooks;
    // The Markdown release notes of the running version; none when the build ships none.
};

// Also the permission set-up flow's shell: it installs itself at the end of its construction.
class AppModel : public QObject, public permissions::PermissionSetupShell {
    Q_OBJECT

public:
    static inline const QString dockBadgeLabel = QStringLiteral("!");

    explicit AppModel(AppModelParts parts, QObject* parent = nullptr);
    ~AppModel() override;

    // ---- what the model holds -------------------------------------------------------------
    AppPreferences& preferences() const { return *m_parts.composition.preferences; }
    foundation::ShellPreferences& shell() const;
    foundation::GlobalShortcutCoordinator& shortcuts() const { return *m_parts.composition.shortcuts; }
    shortcuts::ShortcutSettings& shortcutSettings() const { return *m_parts.shortcutSettings; }
    shortcuts::SpotlightTakeover& spotlight() const { return *m_parts.spotlight; }
    permissions::PermissionCoordinator& permissions() const { return *m_parts.permissions; }
    permissions::PermissionRelaunchPrompt& permissionRelaunch() const { return *m_parts.permissionRelaunch; }
    permissions::PermissionSetupFlow& permissionSetup() const { return *m_parts.permissionSetup; }
    permissions::PermissionDragAssistantController& permissionAssistant() const { return *m_parts.permissionAssistant; }
    // The settings pages' view of the permission layer.
    settings::PermissionStateProviding& permissionStates() const;
    permissions::ConflictDetector& conflicts() const { return *m_parts.conflicts; }
    ProblemReportPresenting& problemReports() const { return *m_parts.composition.problemReports; }
    AppSwitcherDisplays& appSwitcher() const { return *m_parts.appSwitcher; }
    AppUpdates& updates() const { return *m_parts.updates; }
    CapabilityRegistry& capabilities() const { return *m_parts.capabilities; }
    MenuBarAttention& menuBarAttention() const { return *m_parts.menuBarAttention; }
    MenuBarStatus& menuBarStatus() const { return *m_parts.menuBarStatus; }
    CrashReporting& crashReporting() const { return *m_parts.composition.crashReporting; }
    SyncCloud& syncCloud() const { return *m_parts.composition.syncCloud; }
    AppComposition& composition() { return m_parts.composition; }
    support::Scheduler& scheduler() const { return *m_parts.composition.scheduler; }
    const AppModelHooks& hooks() const { return m_parts.hooks; }
    const AppModelParts& parts() const { return m_parts; }
    const std::optional<core::SettingsSection>& openingSettingsSection() const { return m_parts.composition.openingSettingsSection; }
    bool reportsSettingsFrame() const { return m_parts.composition.reportsSettingsFrame; }
    bool reachesDesktop() const { return m_parts.composition.reachesDesktop; }

    bool isStarted() const { return m_isStarted; }
    bool isRunningSetupAgain() const { return m_isRunningSetupAgain; }
    void setIsRunningSetupAgain(bool value);
    const std::set<core::Capability>& enabledBeforeSync() const { return m_enabledBeforeSync; }
    // The launcher badge the model last set; none while nothing needs attention.
    const std::optional<QString>& dockBadge() const { return m_dockBadge; }

    void announce(const QString& text) const;
    void showInFinder(const QUrl& file) const;
    void openURL(const QUrl& address) const;

    // ---- start and activation ---------------------------------------------------------------
    // The start-up sequence; runs once.
    void start();
    // At start, each time the application becomes active, on every poll of a set-up run and once
    // a second while a page that shows permission states is on screen.
    void refreshForActivation() override;

    // ---- capabilities ---------------------------------------------------------------------------
    // The stored enabled set.
    std::set<core::Capability> enabledCapabilities() const override;
    CapabilityContext makeContext() const;
    core::PermissionReadinessSnapshot permissionReadiness(const std::set<core::Capability>& capabilities) const override;
    // The permissions the capability's module needs now; none without a module.
    std::set<core::MacPermission> requiredPermissions(core::Capability capability) const;
    // Turning an always-on capability off is ignored.
    void setCapability(core::Capability capability, bool on);
    void applyContext();
    std::vector<QuickSearchAction> paletteCommands() const;
    // Runs the action when its capability is enabled and has a module; otherwise nothing.
    void performPaletteAction(core::Capability capability, const core::PluginAction& action);

    // ---- Quick Search -------------------------------------------------------------------------
    // Opens (or toggles) the panel on the default tab.
    void openQuickSearch();
    void toggleQuickSearch();
    bool isQuickSearchShowing() const;
    void setQuickSearchVisible(bool visible);

    // ---- sync -----------------------------------------------------------------------------------
    void captureEnabledBeforeSync();
    // Reconciles the running modules with the settings a sync applied. A capability that is
    // always on stays on whatever the synced settings say.
    void applySyncedChange();

    // ---- problem reports ----------------------------------------------------------------------
    // Hands the report to the crash-reporting service with the enabled capabilities as tags.
    bool sendProblemReport(const ProblemReport& report) const;
    // Opens the Report a Problem window with the diagnostics of this moment.
    void presentProblemReport();

    // ---- onboarding -------------------------------------------------------------------------------
    // Restores the saved onboarding (or begins a new run, noting the permissions missing now),
    // redoes what the pages already passed did, and records it.
    onboarding::OnboardingFlow continueSetup();
    void recordOnboardingProgress(const onboarding::OnboardingFlow& flow);
    void runSetupAgain();
    void endSetupRerun();
    // Turns each offered capability on or off by whether it was chosen, then re-applies.
    void applyPluginChoices(const std::set<core::Capability>& chosen, const std::vector<core::Capability>& offered);
    void refreshConflicts();
    // The running application that clashes with the step: the launcher for Quick Search, the
    // window manager for the Window Manager's set-up, the dictation tool for Dictation's.
    std::optional<permissions::ReferenceApp> runningConflictingApp(const onboarding::OnboardingStep& step) const;
    // The changes the set-up made, for the plugins it set up.
    std::vector<onboarding::FirstLaunchGuide::Change> setupChanges(const std::vector<core::Capability>& plugins) const;
    // The module's onboarding content; none without one.
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(core::Capability capability) const;
    // The current binding of a capability shortcut.
    std::optional<core::ShortcutBinding> capabilityBinding(core::CapabilityShortcut shortcut) const;
    // Completes onboarding, registers the login item and starts the modules.
    void finishSetup();
    bool isPermissionOutstanding(core::Capability capability) const;

    // The running bundle's short version; empty when missing.
    static QString appVersion();

Q_SIGNALS:
    void isStartedChanged();
    void isRunningSetupAgainChanged();
    void dockBadgeChanged();

private:
    void tearDownMenuBarTexts(core::Capability capability);
    ProblemReportDiagnostics problemReportDiagnostics() const;
    void updateCrashReportTags();

    AppModelParts m_parts;
    std::set<core::Capability> m_enabledBeforeSync;
    std::optional<QString> m_dockBadge;
    // While the launch computes its readiness (which looks at no permission whose first look
    // starts a service).
    bool m_launching = false;
    bool m_isStarted = false;
    bool m_isRunningSetupAgain = false;
};

} // namespace vl::app
