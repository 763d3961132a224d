#include "app/composition/app_model_builder.h"

#include "app/capabilities/capability_registry.h"
#include "app/capabilities/deferred_capability_module.h"
#include "app/composition/app_capability_services.h"
#include "app/composition/app_preferences.h"
#include "app/composition/app_switcher.h"
#include "app/composition/capability_table.h"
#include "app/updates/update_snapshot_publisher.h"
#include "core/capability_catalog.h"
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/shell_preferences.h"
#include "foundation/system_global_hot_key_backend.h"
#include "framework/capability_module.h"
#include "framework/menu_bar_attention.h"
#include "framework/menu_bar_status.h"
#include "framework/notices/notch_notices.h"
#include "maintenance/maintenance_factory.h"
#include "maintenance/update_reminder.h"
#include "permissions/conflicting_app_detector.h"
#include "permissions/permission_assistant_controller.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permission_setup_flow.h"
#include "permissions/permission_setup_flow_settings_adapter.h"
#include "platform/input/input_backend.h"
#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/linux/x11_overlay_window_system.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/quick_search_wiring.h"
#include "shortcuts/absent_spotlight_resolver.h"
#include "shortcuts/coordinator_hot_keys.h"
#include "shortcuts/shortcut_settings.h"
#include "shortcuts/spotlight_shortcut_conflict_resolver.h"
#include "shortcuts/spotlight_takeover.h"
#include "shortcuts/symbolic_hot_key_preferences.h"
#include "shortcuts/system_screenshot_shortcut_takeover.h"
#include "support/main_thread.h"
#include "support/precondition.h"
#include "sync/sync_engine.h"
#include "sync/sync_service.h"

#include <QGuiApplication>
#include <QPointer>

#include <memory>

namespace vl::app {

namespace {

// The permission layer: the coordinator over the record's permission system, the relaunch prompt, the
// assistant panel and the set-up flow polling once per interval; the settings pages see them through
// one adapter. The paste set-up offer holds the flow weakly.
void makePermissions(const AppComposition& record, AppModelParts& parts)
{
    VL_PRECONDITION(record.permissionSystem != nullptr, "model builder: the composition has no permission system");
    AppPreferences& preferences = *record.preferences;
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
}

// Quick Search's panel: the record's, or one over the desktop's applications and home folder (simulated
// ones off the desktop) unless a Quick Search module is given. It reads them when its panel is first
// made; pasting needs Accessibility as the coordinator reads it now, and its set-up is offered.
void makeQuickSearchPanel(AppComposition& record, AppModelParts& parts, maintenance::UpdateReminder* reminder)
{
    if (!record.quickSearch && !record.modules.count(panelCapability()))
        record.quickSearch = QuickSearchWiring::make(record.reachesDesktop, record.inputBackend.get(),
                                                     AppComposition::desktopFileIdentifier, record.preferences->shell(),
                                                     *record.scheduler, record.workspace.get(), &NotchNotices::shared());
    if (!record.quickSearch)
        return;
    QuickSearchShellHooks hooks;
    hooks.canPaste = [coordinator = QPointer<permissions::PermissionCoordinator>(parts.permissions.get())] {
        if (!coordinator)
            return false;
        coordinator->refresh();
        return coordinator->accessibilityState() == core::PermissionAuthorizationState::granted;
    };
    hooks.offerPasteSetup = parts.offerPasteSetup;
    // The turned-on capabilities' actions are offered as commands, and run through their module.
    hooks.actions = parts.hooks.paletteCommands;
    hooks.perform = parts.hooks.performPaletteAction;
    hooks.openSettings = record.openSettings;
    hooks.openMainWindow = record.openMainWindow;
    QuickSearchWiring::connectShell(record.quickSearch, std::move(hooks));
    // No restart prompt while the panel shows.
    if (reminder)
        reminder->isSuppressed = [panel = QPointer<quicksearch::QuickSearchController>(&record.quickSearch->controller())] {
            return panel && panel->isPanelVisible();
        };
    // The model reaches the panel through the hooks.
    parts.quickSearch = QuickSearchWiring::routes(record.quickSearch);
}

// Updates. The updater's handlers hold the AppUpdates weakly.
void makeUpdates(const AppComposition& record, AppModelParts& parts, const UpdateReminderHooks& reminder)
{
    parts.updates = std::make_unique<AppUpdates>(
        reminder, record.updater, record.whatsNew, *parts.menuBarAttention, record.preferences->shell(),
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

}

// Spotlight: the record's resolver or one over the system's hot keys; the Quick Search shortcut opens
// Quick Search (through the model, held weakly).
void makeSpotlight(AppComposition& record, AppModelParts& parts)
{
    AppPreferences& preferences = *record.preferences;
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

}

// The takeover of the system's screenshot shortcuts over the record's symbolic hot keys, its sets in
// the ScreenGrabs settings; the ScreenGrabs module applies it. Its change handler, set once the
// capabilities' services exist, makes the key display read those shortcuts again.
void makeScreenshotShortcuts(const AppComposition& record, AppModelParts& parts)
{
    VL_PRECONDITION(record.symbolicHotKeys != nullptr, "model builder: the composition has no system hot keys");
    parts.screenshotShortcuts = makeScreenshotShortcutTakeover(record.symbolicHotKeys, record.preferences->plugins());
}

} // namespace

std::unique_ptr<AppModel> ModelAssembly::finish()
{
    // The model.
    auto model = std::make_unique<AppModel>(std::move(parts));
    // Back-hooks: every closure made over the cell now reaches the model, and stops reaching it when it is
    // destroyed.
    *cell = model.get();
    // The conflict detector looks when the set-up flow or the Permissions page first asks.
    return model;
}

ModelAssembly assembleModel(AppComposition record)
{
    support::assertMainThread();
    VL_PRECONDITION(record.preferences != nullptr, "model builder: the composition has no preferences");
    ModelAssembly assembly;
    assembly.cell = std::make_shared<QPointer<AppModel>>();
    // Floating cards, notices and overlays ask whether the X desktop composites before they show,
    // and follow a compositing manager that comes or goes (one watch of its selection for all).
    if (record.reachesDesktop && QGuiApplication::platformName() == QLatin1String("xcb"))
        platform::setDesktopCompositingProbe(platform::x11DisplayComposites);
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

    // Update reminder over the updater's snapshot; its prompt shows in a desktop session.
    UpdateReminderHooks reminder;
    const std::shared_ptr<maintenance::UpdateReminder> updateReminder =
        maintenance::makeUpdateReminder(record.updater, record.reachesDesktop, *record.scheduler);
    if (const auto held = updateReminder) {
        reminder.start = [held] { held->start(); };
        reminder.evaluate = [held] { held->evaluate(); };
        reminder.requestRestart = [held] { held->requestRestart(); };
    }

    makePermissions(record, parts);
    makeQuickSearchPanel(record, parts, updateReminder.get());

    // The capabilities in catalogue order, each made by its factory over the shared services unless
    // the record gives its module; one without a factory gets the descriptor-only module.
    makeScreenshotShortcuts(record, parts);
    const CapabilityServices services = makeCapabilityServices(record, parts, assembly.cell);
    parts.screenshotShortcuts->setDidChange([keyDisplay = std::weak_ptr<KeyDisplayExchange>(services.keyDisplay)] {
        if (const auto exchange = keyDisplay.lock(); exchange && exchange->forgetSystemScreenshotKeys)
            exchange->forgetSystemScreenshotKeys();
    });
    CapabilityRegistry::ModuleMap modules;
    for (const auto& descriptor : core::CapabilityCatalog::all()) {
        const auto given = record.modules.find(descriptor.capability);
        const CapabilityRow* row = capabilityRow(descriptor.capability);
        std::shared_ptr<CapabilityModule> module;
        if (given != record.modules.end())
            module = given->second;
        else if (row && row->make && !descriptor.isAlwaysOn && !row->madeWhileOff
                 && !services.isStoredEnabled(descriptor.capability))
            // Off at start: its factory runs when it is turned on or first asked for more than its
            // declaration, so a start pays only for the capabilities the user has on.
            module = std::make_shared<DeferredCapabilityModule>(
                descriptor, [make = row->make, services] { return make(services); });
        else if (row && row->make)
            module = row->make(services);
        else
            module = std::make_shared<DescriptorOnlyCapabilityModule>(descriptor);
        const bool inserted = modules.emplace(descriptor.capability, std::move(module)).second;
        VL_PRECONDITION(inserted, "model builder: a capability is given twice");
    }

    // The registry (it checks the modules against the catalogue). The Quick Search controller takes its
    // palette contents as tab contents once it exists.
    parts.capabilities = std::make_unique<CapabilityRegistry>(std::move(modules));
    // The modules' sync collections join the engine before the service starts.
    if (record.syncService) {
        for (const auto& module : parts.capabilities->modules())
            if (sync::SyncCollection* collection = module->syncCollection())
                record.syncService->engine().addCollection(collection);
        record.syncService->engine().startOver();
    }
    if (record.quickSearch) {
        record.quickSearch->controller().addTabContents(parts.capabilities->paletteContents());
        parts.capabilities->setTabContentsAdded(
            [panel = std::weak_ptr<QuickSearchWiring>(record.quickSearch)](const auto& contents) {
                if (const auto held = panel.lock())
                    held->controller().addTabContents(contents);
            });
    }

    makeUpdates(record, parts, reminder);

    // Shortcut settings over the bindings and the coordinator; applying re-applies the context to every
    // module (through the model, held weakly).
    parts.hotKeys = std::make_unique<shortcuts::CoordinatorHotKeys>(*record.shortcuts);
    parts.shortcutSettings =
        std::make_unique<shortcuts::ShortcutSettings>(preferences.bindings(), *parts.hotKeys, parts.hooks.applyContext);
    makeSpotlight(record, parts);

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
