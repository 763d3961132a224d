#include "app/composition/app_model_builder.h"
#include "sync/sync_engine.h"
#include "sync/sync_service.h"

#include "platform/audio/linux/libav_audio_file_reader.h"
#include "platform/audio/linux/qt_audio_capture.h"
#include "platform/speech/linux/pocketsphinx_recognizer.h"
#include "settings/plugins/plugin_preference_store.h"
#include "shortcuts/text_pasting.h"
#include "speech/dictation_stack.h"
#include "quicksearch/paste/quick_search_paste.h"

#include "app/capabilities/clipboard_module_factory.h"
#include "app/capabilities/coach_module_factory.h"
#include "app/capabilities/keystrokes_composition.h"
#include "app/capabilities/snippets_composition.h"
#include "app/capabilities/translation_module_factory.h"
#include "app/capabilities/dictation_module_factory.h"
#include "app/composition/app_preferences.h"
#include "app/composition/app_switcher.h"
#include "framework/capability_module.h"
#include "framework/menu_bar_attention.h"
#include "framework/menu_bar_status.h"
#include "framework/notices/notch_notices.h"
#include "app/quicksearch/quick_search_wiring.h"
#include "app/updates/update_snapshot_publisher.h"
#include "capabilities/emoji/emoji_picker_module.h"
#include "capabilities/timers/system_timer_alerts.h"
#include "capabilities/timers/timer_module.h"
#include "capabilities/windows/snap_preview_overlay.h"
#include "capabilities/windows/window_manager_module.h"
#include "capabilities/windows/window_settings_view.h"
#include "app/windows/main_window_settings_model.h"
#include "shortcuts/qt_local_key_event_monitor.h"
#include "platform/windowing/linux/x11_window_system.h"
#include "app/updates/update_snapshot.h"
#include "maintenance/maintenance_factory.h"
#include "maintenance/update_reminder.h"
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
#include "platform/desktop_session.h"
#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/linux/x11_overlay_window_system.h"
#include "platform/input/input_backend.h"
#include "platform/permissions/permission_system.h"
#include "quicksearch/items/quick_search_item.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/quick_search_model.h"
#include "quicksearch/quick_search_module.h"
#include "shortcuts/coordinator_hot_keys.h"
#include "shortcuts/shortcut_settings.h"
#include "shortcuts/spotlight_shortcut_conflict_resolver.h"
#include "shortcuts/absent_spotlight_resolver.h"
#include "shortcuts/spotlight_takeover.h"
#include "shortcuts/symbolic_hot_key_preferences.h"
#include "support/main_thread.h"
#include "support/precondition.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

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
    // The Timers tab of the panel, as the context reaches it.
    const auto panelOf = [](const CapabilityContext& context) -> std::optional<timers::TimersPanel> {
        quicksearch::QuickSearchHosting* palette = context.palette;
        if (!palette)
            return std::nullopt;
        const core::QuickSearchTab tab{QStringLiteral("timers")};
        return timers::TimersPanel{
            .open = [palette, tab] { palette->open(tab); },
            .toggle = [palette, tab] { palette->toggle(tab); },
            .closeIfShowing = [palette, tab] { palette->closeIfShowing(tab); },
            .isShowing = [palette, tab] { return palette->isShowing(tab); },
        };
    };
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
    environment.panelOf = panelOf;
    return std::make_shared<timers::TimerModule>(std::move(environment));
}

// The Emoji Picker over the recents of the product folder (or of a temporary folder where the
// program does not reach the desktop) and the catalogue beside the program; its emoji join the
// Search tab through a plain provider.
std::shared_ptr<CapabilityModule> makeEmojiModule(bool reachesDesktop, AppPreferences& preferences,
                                                  QuickSearchWiring* quickSearch)
{
    emoji::EmojiPickerModule::Environment environment;
    if (reachesDesktop) {
        environment.recents = emoji::EmojiRecents::standard();
    } else {
        auto folder = std::make_shared<QTemporaryDir>();
        auto recents = std::make_shared<emoji::EmojiRecents>(folder->filePath(QStringLiteral("emoji-recent.json")));
        // The folder lives as long as the recents.
        environment.recents = std::shared_ptr<emoji::EmojiRecents>(
            recents.get(), [recents, folder](emoji::EmojiRecents*) mutable { recents.reset(); });
    }
    environment.isEnabled = [shell = &preferences.shell()] {
        return shell->storedEnabledCapabilities().contains(core::Capability::emojiPicker);
    };
    environment.settings = [plugins = &preferences.plugins()](const core::PluginPreference& preference) {
        return plugins->value(preference, core::Capability::emojiPicker);
    };
    environment.panelOf = [](const CapabilityContext& context) -> std::optional<emoji::EmojiPanel> {
        quicksearch::QuickSearchHosting* palette = context.palette;
        if (!palette)
            return std::nullopt;
        const core::QuickSearchTab tab{QStringLiteral("emoji")};
        return emoji::EmojiPanel{
            .open = [palette, tab] { palette->open(tab); },
            .toggle = [palette, tab] { palette->toggle(tab); },
            .isShowing = [palette, tab] { return palette->isShowing(tab); },
            .close = [palette] { palette->close(); },
        };
    };
    auto module = std::make_shared<emoji::EmojiPickerModule>(std::move(environment));
    if (quickSearch) {
        const auto provider = module->quickSearchProvider();
        quickSearch->model().emoji = [provider](const QString& text) {
            std::vector<quicksearch::QuickSearchEmoji> found;
            for (const emoji::EmojiSearchResult& hit : provider(text))
                found.push_back({hit.glyph, hit.baseGlyph, hit.name});
            return found;
        };
        quickSearch->searchTab().useEmoji = [use = module->quickSearchUse()](const quicksearch::QuickSearchEmoji& chosen) {
            use({chosen.glyph, chosen.baseGlyph, chosen.name});
        };
        quickSearch->controller().emojiAllowed = [tab = QPointer<emoji::EmojiTabContent>(&module->emojiTab())] {
            return tab && tab->isEnabled() && tab->showsInQuickSearch();
        };
    }
    return module;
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

// Whether a compositing manager draws the X desktop (it owns _NET_WM_CM_S0): the drag preview is
// translucent only where one does.
static bool x11DesktopComposites()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr),
        &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// The Window Manager over the X11 window manager's windows in an X11 session (inert elsewhere), drag-to-snap
// over the desktop's input monitor with its preview overlay, and the application's update safety.
static std::shared_ptr<CapabilityModule> makeWindowManagerModule(const AppComposition& record,
                                                                  std::shared_ptr<QPointer<AppModel>> cell)
{
    std::shared_ptr<platform::WindowSystem> system;
    if (record.reachesDesktop)
        system = platform::X11WindowSystem::connect();
    if (!system)
        system = std::make_shared<platform::InertWindowSystem>();
    std::unique_ptr<windows::WindowDragMonitoring> drags;
    if (record.reachesDesktop && record.inputBackend)
        drags = std::make_unique<windows::InputDragMonitor>(record.inputBackend->createMonitor());
    auto service = std::make_shared<windows::WindowManagerService>(
        windows::WindowManagerService::environmentOver(system, std::move(drags)));
    auto overlay = std::make_shared<std::unique_ptr<windows::SnapPreviewOverlay>>();
    service->onSnapPreview = [overlay, system](const std::optional<QRect>& frame) {
        if (!*overlay)
            *overlay = std::make_unique<windows::SnapPreviewOverlay>(x11DesktopComposites());
        (*overlay)->showFrame(frame ? std::optional<QRect>(frame->translated(system->origin())) : std::nullopt);
    };
    CapabilityUpdateSafety safety;
    safety.activeCriticalOperations = &UpdateInstallationSafetyPolicy::shared().activeCriticalOperations;
    safety.criticalOperationsChanged = [updater = std::weak_ptr<UpdateControlling>(record.updater)] {
        if (const auto held = updater.lock())
            held->criticalOperationsChanged();
    };
    // The settings page over the model's settings adapter, shortcut settings and a key monitor of its own.
    std::optional<QString> unavailable;
    if (!record.reachesDesktop && platform::currentDesktopSession() == platform::DesktopSession::wayland)
        unavailable = QStringLiteral("Wayland does not let one application move or resize another's windows, so "
                                     "window shortcuts and drag-to-snap do nothing in this session.");
    auto page = [cell, openSettings = record.openSettings, unavailable]() -> QWidget* {
        AppModel* model = cell ? cell->data() : nullptr;
        if (!model)
            return nullptr;
        auto* settingsModel = new MainWindowSettingsAppModel(*model);
        auto* keyEvents = new shortcuts::QtLocalKeyEventMonitor(settingsModel);
        windows::WindowSettingsServices services;
        services.model = settingsModel;
        services.shortcutSettings = &model->shortcutSettings();
        services.keyEvents = keyEvents;
        services.announce = [held = QPointer<AppModel>(model)](const QString& text) {
            if (held)
                held->announce(text);
        };
        services.openSection = openSettings;
        services.unavailableReason = unavailable;
        auto* view = new windows::WindowSettingsView(services);
        settingsModel->setParent(view);
        return view;
    };
    return std::make_shared<windows::WindowManagerModule>(std::move(service), std::move(safety), std::move(page));
}

ModelAssembly assembleModel(AppComposition record)
{
    support::assertMainThread();
    VL_PRECONDITION(record.preferences != nullptr, "model builder: the composition has no preferences");
    ModelAssembly assembly;
    assembly.cell = std::make_shared<QPointer<AppModel>>();
    // Floating cards, notices and overlays ask whether the X desktop composites before they show.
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
        QuickSearchBackends backends =
            record.reachesDesktop ? QuickSearchBackends::desktop() : QuickSearchBackends::simulated();
        backends.takeInput(record.inputBackend.get());
        record.quickSearch = std::make_shared<QuickSearchWiring>(
            std::move(backends), preferences.shell(), *record.scheduler, record.workspace.get(),
            record.reachesDesktop, record.reachesDesktop ? &NotchNotices::shared() : nullptr);
    }
    if (record.quickSearch) {
        // Pasting needs Accessibility, as the coordinator reads it now; its set-up is offered.
        record.quickSearch->setCanPaste(
            [coordinator = QPointer<permissions::PermissionCoordinator>(parts.permissions.get())] {
                if (!coordinator)
                    return false;
                coordinator->refresh();
                return coordinator->accessibilityState() == core::PermissionAuthorizationState::granted;
            });
        record.quickSearch->setOfferPasteSetup(parts.offerPasteSetup);
        // The turned-on capabilities' actions are offered as commands, and run through their module.
        record.quickSearch->setPaletteActions(parts.hooks.paletteCommands, parts.hooks.performPaletteAction);
        auto& controller = record.quickSearch->controller();
        // No restart prompt while the panel shows.
        if (updateReminder)
            updateReminder->isSuppressed = [panel = QPointer<quicksearch::QuickSearchController>(&controller)] {
                return panel && panel->isPanelVisible();
            };
        const auto startSearching = [wiring = std::weak_ptr<QuickSearchWiring>(record.quickSearch)] {
            if (const auto held = wiring.lock())
                held->start();
        };
        QObject::connect(&controller, &quicksearch::QuickSearchController::panelMade, &controller, startSearching);
        // The file index reads the home folder on a low-priority thread of its own: started soon
        // after launch, so that the first search after login does not meet a tree still being read,
        // and late enough to stay out of the start itself.
        QTimer::singleShot(std::chrono::seconds(3), &controller, startSearching);
        // Settings on a section, or the main window itself when none is named.
        controller.openSettings = [openSettings = record.openSettings, openWindow = record.openMainWindow](
                                      const std::optional<core::SettingsSection>& section) {
            if (section && openSettings)
                openSettings(*section);
            else if (!section && openWindow)
                openWindow();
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

    // The dictation engine: on the desktop the microphone through Qt Multimedia and the recogniser
    // over pocketsphinx, recordings read through libav; elsewhere simulated ones. It shares the
    // paster and the clipboard restorer of the Quick Search paste.
    {
        platform::LibavAudioFileReader::install();
        static shortcuts::InertTextPaster noPaster;
        QPointer<permissions::PermissionCoordinator> coordinator(parts.permissions.get());
        const auto granted = [coordinator](core::MacPermission permission) {
            if (!coordinator)
                return false;
            coordinator->refresh();
            return coordinator->state(permission) == core::PermissionAuthorizationState::granted;
        };
        speech::DictationStackInputs inputs{
            preferences.plugins().settings<speech::DictationSettings>(),
            record.quickSearch ? record.quickSearch->textPaster() : static_cast<shortcuts::TextPasting&>(noPaster),
            record.quickSearch ? &record.quickSearch->paste().restorer() : nullptr, *record.workspace, *record.scheduler,
            record.reachesDesktop ? std::unique_ptr<platform::AudioCapture>(std::make_unique<platform::QtAudioCapture>())
                                  : std::make_unique<platform::SimulatedAudioCapture>(),
            record.reachesDesktop ? std::unique_ptr<platform::SpeechRecognizer>(std::make_unique<platform::PocketSphinxRecognizer>())
                                  : std::make_unique<platform::SimulatedSpeechRecognizer>(),
            record.allowsDictationSystemAccess,
            [granted] { return granted(core::MacPermission::accessibility); },
            [granted] { return granted(core::MacPermission::microphone); },
            [granted] { return granted(core::MacPermission::speechRecognition); },
            [plugins = &preferences.plugins()] {
                for (const auto& preference : core::CapabilityCatalog::descriptor(core::Capability::dictation).preferences)
                    if (preference.key == QLatin1String("restoresClipboard")) {
                        const auto value = plugins->value(preference, core::Capability::dictation);
                        const bool* on = std::get_if<bool>(&value.payload);
                        return on && *on;
                    }
                return true;
            },
            platform::BundleInfo::main().version().value_or(QStringLiteral("0.1.0"))};
        parts.dictation = speech::makeDictationStack(std::move(inputs));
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
                QuickSearchWiring::settingsPage(assembly.cell, preferences.shell()), record.quickSearch ? &record.quickSearch->searchTab() : nullptr,
                [shell = &preferences.shell()] { return shell->defaultQuickSearchTab(); });
        } else if (descriptor.capability == core::Capability::clipboardHistory) {
            module = makeClipboardModule(record, preferences, record.quickSearch);
        } else if (descriptor.capability == core::Capability::timer) {
            module = makeTimerModule(record.reachesDesktop, *parts.menuBarStatus, *parts.menuBarAttention);
        } else if (descriptor.capability == core::Capability::emojiPicker) {
            module = makeEmojiModule(record.reachesDesktop, preferences, record.quickSearch.get());
        } else if (descriptor.capability == core::Capability::windowManagement) {
            module = makeWindowManagerModule(record, assembly.cell);
        } else if (descriptor.capability == core::Capability::snippets) {
            module = makeSnippetsModule(record, parts.quickSearch, assembly.cell);
        } else if (descriptor.capability == core::Capability::keystrokes) {
            module = makeKeystrokesModule(record, preferences, *parts.menuBarStatus);
        } else if (descriptor.capability == core::Capability::keyboardShortcutter) {
            module = makeCoachModule(record, preferences, assembly.cell);
        } else if (descriptor.capability == core::Capability::translation) {
            module = makeTranslationModule(record, preferences);
        } else if (descriptor.capability == core::Capability::dictation) {
            module = makeDictationModule(record, preferences, parts.dictation.get(), parts.permissionSetup.get(),
                                             assembly.cell);
        } else {
            module = std::make_shared<DescriptorOnlyCapabilityModule>(descriptor);
        }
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
    if (record.quickSearch)
        record.quickSearch->controller().addTabContents(parts.capabilities->paletteContents());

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
