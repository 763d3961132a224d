#include "app/composition/app_model_builder.h"
#include "app/capabilities/snippets_composition.h"

#include "app/composition/app_preferences.h"
#include "app/composition/app_switcher.h"
#include "app/framework/capability_module.h"
#include "app/framework/menu_bar_attention.h"
#include "app/framework/menu_bar_status.h"
#include "app/framework/notices/notch_notices.h"
#include "app/quicksearch/quick_search_wiring.h"
#include "app/updates/update_snapshot_publisher.h"
#include "capabilities/timers/system_timer_alerts.h"
#include "capabilities/timers/timer_module.h"
#include "platform/timers/linux/canberra_event_sound.h"
#include "platform/timers/linux/logind_wake_events.h"
#include "platform/timers/linux/wall_clock_timer_scheduler.h"
#include "platform/timers/monotonic_tick_scheduler.h"
#include "settings/plugins/plugin_preference_store.h"
#include "support/qt_scheduler.h"

#include "core/capability_catalog.h"
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/shell_preferences.h"
#include "foundation/system_global_hot_key_backend.h"
#include "permissions/conflicting_app_detector.h"
#include "permissions/permission_assistant_controller.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permission_setup_flow.h"
#include "permissions/permission_setup_flow_settings_adapter.h"
#include "platform/input/input_backend.h"
#include "platform/permissions/permission_system.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/quick_search_module.h"
#include "shortcuts/coordinator_hot_keys.h"
#include "shortcuts/shortcut_settings.h"
#include "shortcuts/spotlight_shortcut_conflict_resolver.h"
#include "shortcuts/absent_spotlight_resolver.h"
#include "shortcuts/spotlight_takeover.h"
#include "shortcuts/symbolic_hot_key_preferences.h"
#include "support/main_thread.h"
#include "support/precondition.h"

namespace vl::app {

namespace {

// Everything the Timers module stands on, torn down in reverse order once the module is gone.
struct TimerServices {
    std::unique_ptr<platform::TimerScheduling> scheduler;
    std::unique_ptr<platform::SystemWakeEvents> wakeEvents;
    std::unique_ptr<support::QtScheduler> ringScheduler;
    std::unique_ptr<platform::CanberraEventSound> sound;
    std::unique_ptr<timers::TimerStore> store;
    std::unique_ptr<timers::TimerAlerting> alerts;
};

// The Timers module over the timers file, the wall clock, logind's wake signal, the alarm card
// and the desktop's alarm sound; off the desktop over a store in memory and silent alerts.
std::shared_ptr<CapabilityModule> makeTimerModule(bool reachesDesktop, MenuBarStatus& status,
                                                  MenuBarAttention& attention)
{
    auto services = std::make_shared<TimerServices>();
    if (reachesDesktop) {
        services->scheduler = std::make_unique<platform::WallClockTimerScheduler>();
        services->wakeEvents = std::make_unique<platform::LogindWakeEvents>();
        services->store = timers::TimerStore::standard(*services->scheduler, services->wakeEvents.get());
        services->ringScheduler = std::make_unique<support::QtScheduler>();
        services->sound = std::make_unique<platform::CanberraEventSound>(QStringLiteral("alarm-clock-elapsed"),
                                                                         QStringLiteral("Timer alarm"));
        timers::SystemTimerAlerts::Environment environment;
        environment.notch = &NotchNotices::shared();
        environment.notchQueue = &NotchNotices::shared();
        environment.scheduler = services->ringScheduler.get();
        environment.playSound = [sound = services->sound.get()] { sound->play(); };
        environment.stopSound = [sound = services->sound.get()] { sound->stop(); };
        auto alerts = std::make_unique<timers::SystemTimerAlerts>(std::move(environment));
        // Whoever claims the notch cuts a ringing alarm off.
        NotchNotices::shared().onClaim = [weak = QPointer<timers::SystemTimerAlerts>(alerts.get())] {
            if (weak)
                weak->stopSound();
        };
        services->alerts = std::move(alerts);
    } else {
        services->scheduler = std::make_unique<platform::MonotonicTickScheduler>();
        timers::TimerStore::Environment environment;
        environment.scheduler = services->scheduler.get();
        services->store = std::make_unique<timers::TimerStore>(std::move(environment));
        services->alerts = std::make_unique<timers::InertTimerAlerts>();
    }

    timers::TimerModule::Environment environment;
    environment.store = std::shared_ptr<timers::TimerStore>(services, services->store.get());
    environment.alerts = std::shared_ptr<timers::TimerAlerting>(services, services->alerts.get());
    environment.menuBarStatus = &status;
    environment.menuBarAttention = &attention;
    if (reachesDesktop)
        environment.notices = &NotchNotices::shared();
    environment.settingsOf = [](const CapabilityContext& context) -> timers::TimerSettings {
        if (!context.preferences)
            return {};
        return [plugins = &context.preferences->plugins()](const core::PluginPreference& preference) {
            return plugins->value(preference, core::Capability::timer);
        };
    };
    return std::make_shared<timers::TimerModule>(std::move(environment));
}

} // namespace

std::unique_ptr<AppModel> ModelAssembly::finish()
{
    // The model.
    auto model = std::make_unique<AppModel>(std::move(parts));
    // Back-hooks: every closure made over the cell now reaches the model, and stops reaching it when it is
    // destroyed.
    *cell = model.get();
    // The conflict detector refreshes at once.
    model->refreshConflicts();
    return model;
}

ModelAssembly assembleModel(AppComposition record)
{
    support::assertMainThread();
    VL_PRECONDITION(record.preferences != nullptr, "model builder: the composition has no preferences");
    ModelAssembly assembly;
    assembly.cell = std::make_shared<QPointer<AppModel>>();
    AppModelParts& parts = assembly.parts;
    parts.hooks = AppModelHooks::over(assembly.cell);
    AppPreferences& preferences = *record.preferences;

    // Global shortcuts: the record's coordinator or one over the desktop's hot keys.
    if (!record.shortcuts) {
        VL_PRECONDITION(record.inputBackend && record.scheduler,
                        "model builder: without a coordinator the composition needs input and a scheduler");
        record.shortcuts = std::make_shared<foundation::GlobalShortcutCoordinator>(
            std::make_unique<foundation::SystemGlobalHotKeyBackend>(record.inputBackend->createHotKeys(),
                                                                    *record.scheduler));
    }

    // Menu-bar attention and status, with change handlers that do nothing until the status item is
    // installed.
    parts.menuBarAttention = std::make_unique<MenuBarAttention>();
    parts.menuBarStatus = std::make_unique<MenuBarStatus>();

    // Update reminder: slot of the update engine (its hooks stay empty until it exists).
    UpdateReminderHooks reminder;

    // The permission layer: the coordinator over the record's permission system, the relaunch prompt, the
    // assistant panel and the set-up flow polling once per interval; the settings pages see them through
    // one adapter. The paste set-up offer holds the flow weakly.
    VL_PRECONDITION(record.permissionSystem != nullptr, "model builder: the composition has no permission system");
    parts.permissions = std::make_unique<permissions::PermissionCoordinator>(*record.permissionSystem);
    parts.permissionRelaunch = std::make_unique<permissions::PermissionRelaunchPrompt>(record.permissionRelaunch);
    parts.permissionAssistant = std::make_unique<permissions::PermissionDragAssistantController>(parts.permissions.get());
    parts.permissionSetup = std::make_unique<permissions::PermissionSetupFlow>(
        *parts.permissions, *parts.permissionRelaunch, preferences.shell(), *parts.permissionAssistant,
        *record.scheduler, record.permissionPollInterval);
    parts.permissionStates = std::make_unique<permissions::PermissionSetupFlowSettingsAdapter>(
        *parts.permissions, *parts.permissionRelaunch, *parts.permissionSetup);
    parts.offerPasteSetup = [flow = QPointer<permissions::PermissionSetupFlow>(parts.permissionSetup.get())](
                                core::Capability capability) {
        if (!flow)
            return;
        const permissions::CapabilitySetupOffer offer{
            core::CapabilityCatalog::descriptor(capability).title, QStringLiteral("Accessibility"),
            QStringLiteral("Set up Accessibility so Ctrl+V pastes into the app you’re using."),
            QStringLiteral("Set Up Paste…")};
        flow->assistant().present(offer, permissions::PermissionSetupFlowAssistant::Presentation::pasteSetup(),
                                  [flow] {
                                      if (flow)
                                          flow->recoverAccessibility();
                                  });
    };

    // Quick Search: the panel's controller over the desktop's applications and home folder, or over
    // simulated ones; it reads them when its panel is first made. The model reaches it through the hooks.
    if (!record.quickSearch && !record.modules.count(core::Capability::quickSearch)) {
        record.quickSearch = std::make_shared<QuickSearchWiring>(
            record.reachesDesktop ? QuickSearchBackends::desktop() : QuickSearchBackends::simulated(),
            preferences.shell(), *record.scheduler, record.workspace.get(), record.reachesDesktop);
    }
    if (record.quickSearch) {
        auto& controller = record.quickSearch->controller();
        QObject::connect(&controller, &quicksearch::QuickSearchController::panelMade, &controller,
                         [wiring = std::weak_ptr<QuickSearchWiring>(record.quickSearch)] {
                             if (const auto held = wiring.lock())
                                 held->start();
                         });
        // Settings on a section, or the main window itself when none is named.
        controller.openSettings = [openSettings = record.openSettings, activate = record.activateApplication](
                                      const std::optional<core::SettingsSection>& section) {
            if (section && openSettings)
                openSettings(*section);
            else if (!section && activate)
                activate();
        };
        QPointer<quicksearch::QuickSearchController> weak(&controller);
        parts.quickSearch.open = [weak](const core::QuickSearchTab& tab) {
            if (weak)
                weak->open(tab);
        };
        parts.quickSearch.toggle = [weak](const core::QuickSearchTab& tab) {
            if (weak)
                weak->toggle(tab);
        };
        parts.quickSearch.closeIfShowing = [weak](const core::QuickSearchTab& tab) {
            if (weak)
                weak->closeIfShowing(tab);
        };
        parts.quickSearch.isShowing = [weak](const core::QuickSearchTab& tab) { return weak && weak->isShowing(tab); };
    }

    // The eleven modules in catalogue order. A capability whose own module is not built yet gets the
    // descriptor-only module over its shared descriptor.
    CapabilityRegistry::ModuleMap modules;
    for (const auto& descriptor : core::CapabilityCatalog::all()) {
        const auto given = record.modules.find(descriptor.capability);
        std::shared_ptr<CapabilityModule> module;
        if (given != record.modules.end()) {
            module = given->second;
        } else if (descriptor.capability == core::Capability::quickSearch) {
            // Quick Search owns its hot key; the panel, its Search tab and its settings page are
            // handed to it as they are built.
            module = std::make_shared<quicksearch::QuickSearchModule>(
                std::function<QWidget*()>{}, record.quickSearch ? &record.quickSearch->searchTab() : nullptr,
                [shell = &preferences.shell()] { return shell->defaultQuickSearchTab(); });
        } else if (descriptor.capability == core::Capability::timer) {
            module = makeTimerModule(record.reachesDesktop, *parts.menuBarStatus, *parts.menuBarAttention);
        } else if (descriptor.capability == core::Capability::snippets) {
            module = makeSnippetsModule(record, parts.quickSearch);
        } else {
            module = std::make_shared<DescriptorOnlyCapabilityModule>(descriptor);
        }
        const bool inserted = modules.emplace(descriptor.capability, std::move(module)).second;
        VL_PRECONDITION(inserted, "model builder: a capability is given twice");
    }

    // The registry (it checks the modules against the catalogue). The Quick Search controller takes its
    // palette contents as tab contents once it exists.
    parts.capabilities = std::make_unique<CapabilityRegistry>(std::move(modules));

    // Updates. The updater's handlers hold the AppUpdates weakly.
    parts.updates = std::make_unique<AppUpdates>(
        reminder, record.updater, record.whatsNew, *parts.menuBarAttention, preferences.shell(),
        [openSettings = record.openSettings] {
            if (openSettings)
                openSettings(core::SettingsSection::changelog());
        },
        record.updater->snapshot());
    {
        QPointer<AppUpdates> updates = parts.updates.get();
        record.updater->changeHandler = [updates](const UpdateSnapshot& snapshot) {
            if (updates)
                updates->setSnapshot(snapshot);
        };
        record.updater->showVersionHistoryHandler = [updates] {
            if (updates && updates->openVersionHistory())
                updates->openVersionHistory()();
        };
        parts.updates->refreshAttention();
    }

    // Shortcut settings over the bindings and the coordinator; applying re-applies the context to every
    // module (through the model, held weakly).
    parts.hotKeys = std::make_unique<shortcuts::CoordinatorHotKeys>(*record.shortcuts);
    parts.shortcutSettings =
        std::make_unique<shortcuts::ShortcutSettings>(preferences.bindings(), *parts.hotKeys, parts.hooks.applyContext);

    // Spotlight: the record's resolver or one over the system's hot keys; the Quick Search shortcut opens
    // Quick Search (through the model, held weakly).
    if (!record.spotlightResolver) {
        VL_PRECONDITION(record.symbolicHotKeys != nullptr, "model builder: the composition has no system hot keys");
        record.spotlightResolver = std::make_shared<shortcuts::SpotlightShortcutConflictResolver>(*record.symbolicHotKeys);
    }
    // Without Spotlight, the refused grabs of the coordinator tell whether another program owns
    // the Quick Search shortcut.
    if (auto* absent = dynamic_cast<shortcuts::AbsentSpotlightResolver*>(record.spotlightResolver.get()))
        absent->setCoordinator(record.shortcuts.get());
    parts.spotlight = std::make_unique<shortcuts::SpotlightTakeover>(*record.spotlightResolver, preferences.shell(),
                                                                     preferences.bindings(), *parts.hotKeys);
    parts.spotlight->setOnQuickSearchShortcut(parts.hooks.openQuickSearch);
    // A grab refused or granted later (the Quick Search module registers the binding after
    // onboarding, the user records another) changes whether another program owns it.
    if (dynamic_cast<shortcuts::AbsentSpotlightResolver*>(record.spotlightResolver.get())) {
        // Before onboarding is complete its Quick Search step sets the status itself.
        QObject::connect(record.shortcuts.get(), &foundation::GlobalShortcutCoordinator::failuresChanged,
                         parts.spotlight.get(), [spotlight = parts.spotlight.get(), &shell = preferences.shell()] {
                             if (shell.didCompleteOnboarding())
                                 spotlight->refresh();
                         });
    }

    // The app switcher on every display, failures in the "dock" failure log.
    parts.appSwitcher = std::make_unique<AppSwitcherDisplays>(*record.dockSettings, preferences.shell(),
                                                              AppSwitcherDisplays::failureLogRecorder());

    // Conflicting applications, found among the workspace's running applications; the model refreshes the
    // detector as soon as it exists.
    VL_PRECONDITION(record.workspace != nullptr, "model builder: the composition has no workspace");
    parts.conflicts = std::make_unique<permissions::ConflictDetector>(*record.workspace, *record.scheduler);

    // What the model does on the desktop: nothing where the program does not reach it.
    if (!record.problemReports)
        record.problemReports = std::make_shared<InertProblemReportPresenter>();
    if (!record.reachesDesktop) {
        record.announce = [](const QString&) {};
        record.showInFinder = [](const QUrl&) {};
    }
    parts.composition = std::move(record);
    return assembly;
}

std::unique_ptr<AppModel> makeModel(AppComposition composition)
{
    return assembleModel(std::move(composition)).finish();
}

} // namespace vl::app
