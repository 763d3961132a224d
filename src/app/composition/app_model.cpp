#include "app/composition/app_model.h"

#include "app/composition/app_preferences.h"
#include "app/composition/app_switcher.h"
#include "sync/sync_service.h"
#include "app/install/launch_at_login.h"
#include "framework/menu_bar_attention.h"
#include "framework/menu_bar_status.h"
#include "app/problem_reports/problem_report_machine.h"
#include "quicksearch/quick_search_wiring.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "app/updates/update_snapshot_publisher.h"

#include "core/capability_catalog.h"
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/setup_progress.h"
#include "foundation/shell_preferences.h"
#include "platform/bundle_info.h"
#include "onboarding/setup_changes.h"
#include "permissions/conflicting_app_detector.h"
#include "permissions/permission_assistant_controller.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permission_setup_flow.h"
#include "permissions/permission_setup_flow_settings_adapter.h"
#include "shortcuts/coordinator_hot_keys.h"
#include "shortcuts/shortcut_settings.h"
#include "shortcuts/spotlight_shortcut_conflict_resolver.h"
#include "shortcuts/spotlight_takeover.h"
#include "shortcuts/symbolic_hot_key_preferences.h"
#include "support/enum_names.h"
#include "support/log.h"
#include "support/main_thread.h"
#include "support/precondition.h"

#include <QTimer>

#include <algorithm>

namespace vl::app {

using core::Capability;
using core::MacPermission;

AppModelHooks AppModelHooks::over(std::shared_ptr<QPointer<AppModel>> cell)
{
    // Each closure reads the cell when it runs: empty before the builder fills it, null once the
    // model is destroyed.
    const auto model = [cell]() -> AppModel* { return cell ? cell->data() : nullptr; };
    AppModelHooks hooks;
    hooks.paletteCommands = [model] {
        AppModel* target = model();
        return target ? target->paletteCommands() : std::vector<QuickSearchAction>();
    };
    hooks.performPaletteAction = [model](Capability capability, const core::PluginAction& action) {
        if (AppModel* target = model())
            target->performPaletteAction(capability, action);
    };
    hooks.applyContext = [model] {
        if (AppModel* target = model())
            target->applyContext();
    };
    hooks.openQuickSearch = [model] {
        if (AppModel* target = model())
            target->openQuickSearch();
    };
    hooks.toggleQuickSearch = [model] {
        if (AppModel* target = model())
            target->toggleQuickSearch();
    };
    hooks.captureEnabledBeforeSync = [model] {
        if (AppModel* target = model())
            target->captureEnabledBeforeSync();
    };
    hooks.applySyncedChange = [model] {
        if (AppModel* target = model())
            target->applySyncedChange();
    };
    hooks.permissionReadiness = [model](const std::set<Capability>& capabilities) {
        AppModel* target = model();
        return target ? target->permissionReadiness(capabilities) : core::PermissionReadinessSnapshot();
    };
    return hooks;
}

AppModelParts::AppModelParts() = default;
AppModelParts::~AppModelParts() = default;
AppModelParts::AppModelParts(AppModelParts&&) noexcept = default;
AppModelParts& AppModelParts::operator=(AppModelParts&&) noexcept = default;

AppModel::AppModel(AppModelParts parts, QObject* parent)
    : QObject(parent)
    , m_parts(std::move(parts))
{
    VL_PRECONDITION(m_parts.permissions && m_parts.permissionRelaunch && m_parts.permissionAssistant
                        && m_parts.permissionSetup && m_parts.permissionStates && m_parts.conflicts,
                    "app model: the permission layer is incomplete");
    m_parts.permissionSetup->setShell(this);
}

AppModel::~AppModel()
{
    // The flow must not reach a model that is half gone.
    if (m_parts.permissionSetup && m_parts.permissionSetup->shell() == this)
        m_parts.permissionSetup->setShell(nullptr);
}

settings::PermissionStateProviding& AppModel::permissionStates() const
{
    return *m_parts.permissionStates;
}

foundation::ShellPreferences& AppModel::shell() const
{
    return m_parts.composition.preferences->shell();
}

void AppModel::setIsRunningSetupAgain(bool value)
{
    if (m_isRunningSetupAgain == value)
        return;
    m_isRunningSetupAgain = value;
    Q_EMIT isRunningSetupAgainChanged();
}

void AppModel::announce(const QString& text) const
{
    if (m_parts.composition.announce)
        m_parts.composition.announce(text);
}

void AppModel::showInFinder(const QUrl& file) const
{
    if (m_parts.composition.showInFinder)
        m_parts.composition.showInFinder(file);
}

void AppModel::openURL(const QUrl& address) const
{
    if (m_parts.composition.openURL)
        m_parts.composition.openURL(address);
}

// ---- start and activation -------------------------------------------------------------------

void AppModel::start()
{
    support::assertMainThread();
    if (m_isStarted)
        return;
    m_isStarted = true;
    Q_EMIT isStartedChanged();

    if (m_parts.composition.activateApplication)
        m_parts.composition.activateApplication();
    // After onboarding the takeover only reports that Quick Search's shortcut has no conflict.
    if (shell().didCompleteOnboarding())
        spotlight().takeOver();
    spotlight().takeOverOnLaunch();

    if (!shell().didTurnOnAppSwitcherOnEveryDisplay()) {
        shell().setDidTurnOnAppSwitcherOnEveryDisplay(true);
        appSwitcher().setShowsOnEveryDisplay(true);
    }
    // Before onboarding is complete no module starts.
    if (shell().didCompleteOnboarding())
        capabilities().applyAll(makeContext());
    // The launch's readiness does not look at a permission whose first look starts a service
    // (the sound system for the microphone): the capability that needs it looks when it is used,
    // the settings window when it shows.
    m_launching = true;
    refreshForActivation();
    m_launching = false;
    // The conflict scan waits for the set-up flow or the Permissions page to ask.
    updateCrashReportTags();

    updates().updater().start();
    if (const auto& reminder = updates().reminder(); reminder.start || reminder.evaluate) {
        if (reminder.start)
            reminder.start();
        if (reminder.evaluate)
            reminder.evaluate();
    }
    updates().showWhatsNewIfNeeded(appVersion(), m_parts.composition.releaseNotes);
    if (const auto& service = m_parts.composition.syncService) {
        service->engine().willApply = m_parts.hooks.captureEnabledBeforeSync;
        service->engine().didApply = [apply = m_parts.hooks.applySyncedChange](const std::set<QString>&) {
            if (apply)
                apply();
        };
        service->start();
    }
    // Said once that work is done as well: keys typed before may still wait behind the launch (a
    // keyword typed then can come too late to count as typing), keys typed after do not.
    QTimer::singleShot(0, this, [work = std::exchange(m_parts.composition.afterLaunch, {})] {
        for (const auto& job : work)
            job();
        static const support::Log log(QStringLiteral("lifecycle"));
        log.info(QStringLiteral("launch work done"));
    });
}

void AppModel::refreshForActivation()
{
    support::assertMainThread();
    permissions().refresh();
    permissionRelaunch().permissionsChanged(permissions());
    permissionAssistant().refreshState(permissions());
    permissionSetup().advance();
    capabilities().refreshAll(makeContext());
    // Slot: the key display's showing state joins here with the Keystrokes capability.

    const bool needsAttention = permissionReadiness(enabledCapabilities()).outstandingCount() >= 1;
    const std::optional<QString> badge = needsAttention ? std::optional<QString>(dockBadgeLabel) : std::nullopt;
    if (m_parts.composition.setDockBadge)
        m_parts.composition.setDockBadge(badge);
    if (badge != m_dockBadge) {
        m_dockBadge = badge;
        Q_EMIT dockBadgeChanged();
    }
}

// ---- capabilities ---------------------------------------------------------------------------

std::set<Capability> AppModel::enabledCapabilities() const
{
    return shell().storedEnabledCapabilities();
}

CapabilityContext AppModel::makeContext() const
{
    CapabilityContext context;
    context.enabledCapabilities = enabledCapabilities();
    context.bindings = &preferences().bindingsReader();
    context.compatibility = shell().compatibility();
    context.shortcuts = m_parts.composition.shortcuts.get();
    context.permissions = m_parts.permissions.get();
    context.permissionReadiness = [model = QPointer<const AppModel>(this)](const std::set<Capability>& capabilities) {
        return model ? model->permissionReadiness(capabilities) : core::PermissionReadinessSnapshot();
    };
    // The Quick Search controller is the host of the panel the modules open.
    context.palette = m_parts.composition.quickSearch ? &m_parts.composition.quickSearch->controller() : nullptr;
    context.appliesSyncedChange = false;
    context.preferences = m_parts.composition.preferences.get();
    context.scope = std::nullopt;
    return context;
}

core::PermissionReadinessSnapshot AppModel::permissionReadiness(const std::set<Capability>& capabilities) const
{
    // A permission none of the capabilities declares is not looked at afresh: looking at the
    // microphone opens the sound system.
    std::set<MacPermission> declared;
    for (const Capability capability : capabilities)
        declared.merge(std::set<MacPermission>(core::CapabilityCatalog::descriptor(capability).requiredPermissions));
    std::map<MacPermission, core::PermissionAuthorizationState> states;
    for (const MacPermission permission : support::allCases<MacPermission>()) {
        auto state = permissions().lastReadState(permission);
        if (declared.contains(permission) && !permissions().wasRead(permission) && m_launching) {
            // Counted as it most often is until something looks at it.
            state = core::PermissionAuthorizationState::granted;
        } else if (declared.contains(permission)) {
            state = permissions().state(permission);
        }
        const bool inserted = states.emplace(permission, state).second;
        VL_PRECONDITION(inserted, "app model: a permission is listed twice");
    }
    const auto& waiting = permissionRelaunch().permissionsRequiringRelaunch();
    std::set<MacPermission> relaunch(waiting.begin(), waiting.end());
    // The snapshot asks what each capability can do without: what its descriptor declares and
    // its module does not need now.
    const auto leaveOut = [this](Capability capability) {
        std::set<MacPermission> left = core::CapabilityCatalog::descriptor(capability).requiredPermissions;
        for (const MacPermission needed : requiredPermissions(capability))
            left.erase(needed);
        return left;
    };
    return core::PermissionReadinessSnapshot(capabilities, std::move(states), std::move(relaunch), leaveOut);
}

std::set<MacPermission> AppModel::requiredPermissions(Capability capability) const
{
    const CapabilityModule* module = capabilities().module(capability);
    return module ? module->requiredPermissions() : std::set<MacPermission>();
}

void AppModel::tearDownMenuBarTexts(Capability capability)
{
    // Each model runs its own onChange when it really removed something.
    menuBarAttention().clear(MenuBarAttentionReason::forCapability(capability));
    menuBarStatus().removePart(capability);
}

void AppModel::setCapability(Capability capability, bool on)
{
    support::assertMainThread();
    if (!on) {
        if (core::CapabilityCatalog::descriptor(capability).isAlwaysOn)
            return;
        capabilities().turnOff(capability, makeContext());
        tearDownMenuBarTexts(capability);
        permissionSetup().capabilityTurnedOff(capability);
    }
    const bool wasEnabled = enabledCapabilities().contains(capability);
    shell().setEnabled(capability, on);
    if (!wasEnabled && enabledCapabilities().contains(capability))
        capabilities().didTurnOn(capability, makeContext());
    capabilities().applyAll(makeContext());
    updateCrashReportTags();
}

void AppModel::applyContext()
{
    capabilities().applyAll(makeContext());
}

std::vector<QuickSearchAction> AppModel::paletteCommands() const
{
    return capabilities().paletteCommands(makeContext());
}

void AppModel::performPaletteAction(Capability capability, const core::PluginAction& action)
{
    const CapabilityContext context = makeContext();
    CapabilityModule* module = capabilities().module(capability);
    if (!context.isEnabled(capability) || !module)
        return;
    module->perform(action, context.scopedTo(capability));
}

void AppModel::updateCrashReportTags()
{
    crashReporting().updateTags(enabledCapabilities());
}

// ---- Quick Search -----------------------------------------------------------------------------

void AppModel::openQuickSearch()
{
    if (m_parts.composition.syncService)
        m_parts.composition.syncService->passIfDue();
    if (m_parts.quickSearch.open)
        m_parts.quickSearch.open(shell().defaultQuickSearchTab());
}

void AppModel::toggleQuickSearch()
{
    if (m_parts.composition.syncService)
        m_parts.composition.syncService->passIfDue();
    if (m_parts.quickSearch.toggle)
        m_parts.quickSearch.toggle(shell().defaultQuickSearchTab());
}

bool AppModel::isQuickSearchShowing() const
{
    return m_parts.quickSearch.isShowing && m_parts.quickSearch.isShowing(shell().defaultQuickSearchTab());
}

void AppModel::setQuickSearchVisible(bool visible)
{
    if (visible)
        openQuickSearch();
    else if (m_parts.quickSearch.closeIfShowing)
        m_parts.quickSearch.closeIfShowing(shell().defaultQuickSearchTab());
}

// ---- sync -------------------------------------------------------------------------------------

void AppModel::captureEnabledBeforeSync()
{
    m_enabledBeforeSync = enabledCapabilities();
}

void AppModel::applySyncedChange()
{
    support::assertMainThread();
    // Slot: the dictation language and duration limit are copied from the synced dictation
    // settings here once the dictation service exists.

    // A synced set that lacks an always-on capability (written by a build that could turn it off,
    // or edited elsewhere) is put right: such a capability never goes off.
    const auto& alwaysOn = core::CapabilityCatalog::alwaysOn();
    const auto stored = enabledCapabilities();
    if (!std::includes(stored.begin(), stored.end(), alwaysOn.begin(), alwaysOn.end()))
        shell().setEnabledCapabilities(stored);

    if (!m_isStarted || !shell().didCompleteOnboarding())
        return;
    const auto enabledNow = enabledCapabilities();
    for (const Capability capability : m_enabledBeforeSync) {
        if (enabledNow.contains(capability) || alwaysOn.contains(capability))
            continue;
        // The registry scopes the context, tears the module down and releases its transient
        // hot keys.
        capabilities().turnOff(capability, makeContext());
        tearDownMenuBarTexts(capability);
        permissionSetup().capabilityTurnedOff(capability);
    }
    CapabilityContext context = makeContext();
    context.appliesSyncedChange = true;
    capabilities().applyAll(context);
    updateCrashReportTags();
}

// ---- problem reports ----------------------------------------------------------------------------

bool AppModel::sendProblemReport(const ProblemReport& report) const
{
    return crashReporting().sendProblemReport(report.makeEvent(), enabledCapabilities());
}

ProblemReportDiagnostics AppModel::problemReportDiagnostics() const
{
    ProblemReportDiagnostics::Sources sources;
    sources.enabledCapabilities = enabledCapabilities();
    sources.permissionState = [this](MacPermission permission) { return permissions().state(permission); };
    // As the Account page shows it: a build without a destination sends none, whatever the switch.
    sources.sendsCrashReports = shell().sendsCrashReports() && crashReporting().hasDestination();
    static const SystemProblemReportMachine machine;
    return ProblemReportDiagnostics::collect(sources, machine);
}

void AppModel::presentProblemReport()
{
    problemReports().present(problemReportDiagnostics(),
                             [model = QPointer<const AppModel>(this)](const ProblemReport& report) {
                                 return model && model->sendProblemReport(report);
                             });
}

// ---- onboarding -------------------------------------------------------------------------------

onboarding::OnboardingFlow AppModel::continueSetup()
{
    using onboarding::OnboardingFlow;
    using onboarding::OnboardingStep;
    const auto choices = OnboardingFlow::availableChoices(shell().compatibility());
    const foundation::SetupProgress saved = shell().setupProgress();
    const OnboardingFlow flow = OnboardingFlow::restore(choices, enabledCapabilities(), saved);
    if (saved.step) {
        // A resumed run redoes what the pages it passed did.
        if (flow.isPast(OnboardingStep::quickSearch()))
            spotlight().takeOver();
        if (flow.isPast(OnboardingStep::choosePlugins()))
            capabilities().applyAll(makeContext());
    } else {
        foundation::SetupProgress progress = saved;
        progress.missingPermissions.clear();
        for (const MacPermission permission : support::allCases<MacPermission>()) {
            if (!core::isGranted(permissions().state(permission)))
                progress.missingPermissions.append(core::toString(permission));
        }
        shell().setSetupProgress(progress);
    }
    recordOnboardingProgress(flow);
    return flow;
}

void AppModel::recordOnboardingProgress(const onboarding::OnboardingFlow& flow)
{
    foundation::SetupProgress progress = shell().setupProgress();
    flow.record(progress);
    shell().setSetupProgress(progress);
}

void AppModel::runSetupAgain()
{
    if (!shell().didCompleteOnboarding() || m_isRunningSetupAgain)
        return;
    shell().setSetupProgress(foundation::SetupProgress{});
    setIsRunningSetupAgain(true);
}

void AppModel::endSetupRerun()
{
    if (!m_isRunningSetupAgain)
        return;
    setIsRunningSetupAgain(false);
    shell().setSetupProgress(foundation::SetupProgress{});
}

void AppModel::applyPluginChoices(const std::set<Capability>& chosen, const std::vector<Capability>& offered)
{
    for (const Capability capability : offered) {
        const bool isChosen = chosen.contains(capability);
        if (isChosen != enabledCapabilities().contains(capability))
            setCapability(capability, isChosen);
    }
    capabilities().applyAll(makeContext());
}

void AppModel::refreshConflicts()
{
    conflicts().refresh();
}

std::optional<permissions::ReferenceApp> AppModel::runningConflictingApp(const onboarding::OnboardingStep& step) const
{
    const auto app = onboarding::clashingApp(step);
    if (app && conflicts().isRunning(*app))
        return app;
    return std::nullopt;
}

std::optional<core::ShortcutBinding> AppModel::capabilityBinding(core::CapabilityShortcut shortcut) const
{
    return preferences().bindingsReader().capabilityBinding(shortcut);
}

std::shared_ptr<const onboarding::FirstLaunchGuide> AppModel::setupCard(Capability capability) const
{
    return capabilities().setupCard(capability, makeContext());
}

std::vector<onboarding::FirstLaunchGuide::Change> AppModel::setupChanges(const std::vector<Capability>& plugins) const
{
    const foundation::SetupProgress& progress = shell().setupProgress();
    onboarding::SetupChangesInput input;
    input.tookCommandSpace = progress.tookCommandSpace;
    input.quickSearchBinding = capabilityBinding(core::CapabilityShortcut::quickSearch);
    for (const Capability plugin : plugins) {
        const auto guide = setupCard(plugin);
        input.pluginChanges.push_back(guide ? guide->change : std::nullopt);
    }
    // The Dock's switcher on every display changes nothing on a Linux desktop: it is no change
    // the set-up made for the user.
    input.appSwitcherOnEveryDisplay = false;
    input.requiredPermissions =
        permissionReadiness(std::set<Capability>(plugins.begin(), plugins.end())).requiredPermissions;
    input.missingPermissionsAtStart = progress.missingPermissions;
    input.isGrantedNow = [this](MacPermission permission) { return core::isGranted(permissions().state(permission)); };
    return onboarding::setupChanges(input);
}

void AppModel::finishSetup()
{
    shell().setDidCompleteOnboarding(true);
    shell().setSetupProgress(foundation::SetupProgress{});
    if (m_parts.composition.loginItem)
        registerLoginItem(platform::BundleInfo::main(), *m_parts.composition.loginItem);
    capabilities().applyAll(makeContext());
}

bool AppModel::isPermissionOutstanding(Capability capability) const
{
    return permissionReadiness({capability}).outstandingCount() > 0;
}

QString AppModel::appVersion()
{
    return platform::BundleInfo::main().version().value_or(QString());
}

} // namespace vl::app
