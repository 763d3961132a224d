#include "app/capabilities/snippets_composition.h"
#include "app/capabilities/expansion_clipboard_sharing.h"

#include "quicksearch/searchtab/search_tab_content.h"

#include "app/capabilities/capability_registry.h"
#include "app/capabilities/capability_settings_controls.h"
#include "app/windows/main_window_settings_model.h"
#include "capabilities/snippets/settings/snippets_settings_view.h"
#include "core/plugin_vocabulary.h"
#include "permissions/permission_relaunch_prompt.h"
#include "permissions/permission_setup_flow.h"
#include "shortcuts/qt_local_key_event_monitor.h"

#include "app/composition/app_composition.h"
#include "framework/notices/notch_notices.h"
#include "app/quicksearch/quick_search_wiring.h"
#include "capabilities/snippets/search/snippet_search.h"
#include "capabilities/snippets/snippets_module.h"
#include "capabilities/snippets/sync/snippets_sync_collection.h"
#include "capabilities/snippets/tab/snippets_tab_content.h"
#include "app/composition/app_preferences.h"
#include "quicksearch/items/quick_search_text.h"
#include "core/quick_search_tab.h"
#include "foundation/keyboard_monitor.h"
#include "foundation/shell_preferences.h"
#include "permissions/permission_coordinator.h"
#include "platform/input/input_backend.h"
#include "platform/input/secure_input_state.h"
#include "platform/secrets/linux/libsecret_secret_store.h"
#include "platform/user_defaults.h"
#include "platform/workspace/workspace.h"
#include "quicksearch/items/quick_search_item.h"
#include "quicksearch/paste/quick_search_paste.h"
#include "quicksearch/quick_search_model.h"
#include "support/coding.h"
#include "shortcuts/text_pasting.h"
#include "support/clock.h"
#include "support/log.h"

#include <QApplication>
#include <QGuiApplication>

namespace vl::app {

namespace {

// Expansion types through Quick Search's text paster: one clipboard writer for the whole program,
// whose writes the clipboard history leaves out. Gone with Quick Search: nothing can be typed.
class PasterReplacing final : public snippets::KeywordReplacing {
public:
    explicit PasterReplacing(std::weak_ptr<QuickSearchWiring> wiring)
        : m_wiring(std::move(wiring))
    {
    }
    void deleteBackward(int count) override { paster().deleteBackward(count); }
    void paste(const QString& text, bool concealed) override { paster().paste(text, concealed); }

private:
    shortcuts::TextPasting& paster() const
    {
        const auto wiring = m_wiring.lock();
        if (!wiring)
            throw shortcuts::TextPasteFailure(shortcuts::TextPasteError::unavailable);
        return wiring->textPaster();
    }
    std::weak_ptr<QuickSearchWiring> m_wiring;
};

// Everything the module stands on, torn down in reverse order once the module is gone.
struct SnippetsServices {
    std::unique_ptr<platform::SecretStore> secrets;
    // The program's one secure-input state (the composition record's), while expansion listens.
    std::shared_ptr<platform::SecureInputState> secureInput;
    // Quick Search's paste, whose clipboard and restorer expansion shares.
    std::weak_ptr<QuickSearchWiring> quickSearch;
    std::unique_ptr<PasterReplacing> replacing;
    std::unique_ptr<foundation::KeyTypingMonitor> monitor;
    std::shared_ptr<snippets::SnippetStore> store;
    std::shared_ptr<snippets::KeywordExpansionController> expansion;
    std::shared_ptr<snippets::SnippetsSettings> settings;

    ~SnippetsServices()
    {
        expansion.reset();
    }
};

const support::SystemClock& clock()
{
    static const support::SystemClock value;
    return value;
}

} // namespace

std::shared_ptr<CapabilityModule> makeSnippetsModule(AppComposition& record, const QuickSearchHooks& quickSearch,
                                                     std::shared_ptr<QPointer<AppModel>> cell)
{
    auto services = std::make_shared<SnippetsServices>();
    snippets::SnippetStore::Environment storeEnvironment;
    if (record.reachesDesktop) {
        services->secrets = std::make_unique<platform::LibsecretSecretStore>();
        storeEnvironment.file = snippets::SnippetStore::standardFile();
        storeEnvironment.journalDefaults = &platform::UserDefaults::standard();
    } else {
        services->secrets = std::make_unique<platform::SimulatedSecretStore>();
    }
    storeEnvironment.secrets = std::make_shared<snippets::SystemSnippetSecretStore>(
        *services->secrets, snippets::SnippetStore::standardService());
    services->store = std::make_shared<snippets::SnippetStore>(std::move(storeEnvironment));
    services->settings = std::make_shared<snippets::SnippetsSettings>(platform::UserDefaults::standard());

    snippets::KeywordExpansionController::Environment expansion;
    expansion.store = services->store.get();
    if (record.reachesDesktop && record.inputBackend && record.quickSearch && record.secureInput) {
        services->secureInput = record.secureInput;
        // Each change is logged: when expansion seems not to work in a field, the log says whether
        // the field counted as a password field.
        QObject::connect(services->secureInput.get(), &platform::SecureInputState::changed,
                         services->secureInput.get(), [](bool on) {
                             static const support::Log log(QStringLiteral("snippets"));
                             log.info(QStringLiteral("keyword expansion secure-input=%1").arg(int(on)));
                         });
        services->quickSearch = record.quickSearch;
        services->replacing = std::make_unique<PasterReplacing>(record.quickSearch);
        std::weak_ptr<platform::Workspace> workspace = record.workspace;
        services->monitor = std::make_unique<foundation::KeyTypingMonitor>(*record.inputBackend, clock());
        expansion.monitor = services->monitor.get();
        expansion.replacer = services->replacing.get();
        expansion.notices = &NotchNotices::shared();
        SnippetsServices* raw = services.get();
        // The restorer of Quick Search's paste, shared with expansion.
        expansion.clipboard = shareClipboardRestorer([raw]() -> shortcuts::ClipboardRestorer* {
            const auto wiring = raw->quickSearch.lock();
            return wiring ? &wiring->paste().restorer() : nullptr;
        });
        expansion.typingIsInVellumet = [workspace] {
            if (QGuiApplication::applicationState() == Qt::ApplicationActive || QApplication::activeWindow())
                return true;
            const auto desktop = workspace.lock();
            const auto front = desktop ? desktop->frontmostApplication() : std::nullopt;
            return front && qint64(front->pid) == QCoreApplication::applicationPid();
        };
        expansion.secureInputEnabled = [raw] { return raw->secureInput->isEnabled(); };
    } else {
        // No desktop: a monitor that never starts keeps expansion off.
        services->monitor = nullptr;
    }
    services->expansion = std::make_shared<snippets::KeywordExpansionController>(std::move(expansion));
    if (services->monitor) {
        std::weak_ptr<snippets::KeywordExpansionController> weak = services->expansion;
        services->monitor->onKey() = [weak](const foundation::TypedKey& key) {
            if (const auto controller = weak.lock())
                controller->handle(key);
        };
        // What was typed in one application never completes a keyword in the next.
        if (record.workspace)
            QObject::connect(record.workspace.get(), &platform::Workspace::frontmostApplicationChanged,
                             services->expansion.get(), &snippets::KeywordExpansionController::applicationSwitched);
    }

    snippets::SnippetsModule::Environment environment;
    environment.store = services->store;
    environment.expansion = services->expansion;
    environment.settings = services->settings;
    const bool hasMonitor = services->monitor != nullptr;
    environment.missingPermissions = [hasMonitor](const CapabilityContext& context) {
        std::vector<core::MacPermission> missing;
        const auto granted = core::PermissionAuthorizationState::granted;
        if (!hasMonitor
            || (context.permissions && context.permissions->inputMonitoringState() != granted))
            missing.push_back(core::MacPermission::inputMonitoring);
        if (!hasMonitor || (context.permissions && context.permissions->accessibilityState() != granted))
            missing.push_back(core::MacPermission::accessibility);
        return missing;
    };
    environment.panelOf = [quickSearch](const CapabilityContext&) -> std::optional<snippets::SnippetsPanel> {
        const core::QuickSearchTab tab{QStringLiteral("snippets")};
        snippets::SnippetsPanel panel;
        if (quickSearch.toggle)
            panel.toggle = [toggle = quickSearch.toggle, tab] { toggle(tab); };
        if (quickSearch.closeIfShowing)
            panel.closeIfShowing = [close = quickSearch.closeIfShowing, tab] { close(tab); };
        return panel;
    };
    // The Search tab lists the best snippet matches among its results.
    if (record.quickSearch) {
        std::weak_ptr<snippets::SnippetStore> store = services->store;
        record.quickSearch->model().snippets = [store](const QString& text) {
            std::vector<quicksearch::QuickSearchSnippet> found;
            if (const auto library = store.lock())
                for (const snippets::Snippet& snippet : snippets::SnippetSearch::topMatches(library->snippets(), text))
                    found.push_back({support::uuidText(snippet.id), snippet.name, snippet.keyword, snippet.isSensitive});
            return found;
        };
    }
    // The page: the capability's standard controls and permissions, with the library, the
    // expansion switch and the editor sheet as its own content.
    std::weak_ptr<SnippetsServices> weakServices = services;
    environment.settingsPage = [cell, weakServices]() -> QWidget* {
        AppModel* model = cell ? cell->data() : nullptr;
        const auto held = weakServices.lock();
        if (!model || !held)
            return nullptr;
        const QPointer<AppModel> guarded(model);
        snippets::SnippetsSettingsView::Environment page;
        page.store = held->store.get();
        page.settings = held->settings.get();
        page.expansion = held->expansion.get();
        page.isSnippetsOn = [guarded] {
            return guarded && guarded->enabledCapabilities().count(core::Capability::snippets) > 0;
        };
        page.missingPermissions = [guarded]() -> std::vector<core::MacPermission> {
            if (!guarded)
                return {};
            auto* module = dynamic_cast<snippets::SnippetsModule*>(guarded->capabilities().module(core::Capability::snippets));
            if (!module)
                return {};
            CapabilityContext context = guarded->makeContext();
            context.scope = core::Capability::snippets;
            return module->missingExpansionPermissions(context);
        };
        page.applyAll = [guarded] {
            if (guarded)
                guarded->applyContext();
        };
        page.allow = [guarded](core::MacPermission permission) {
            if (guarded)
                guarded->permissionSetup().recover(permission, false);
        };
        page.isRequestInFlight = [guarded] { return guarded && guarded->permissions().activeRequest().has_value(); };
        page.restart = [guarded] {
            if (guarded)
                guarded->permissionRelaunch().restart();
        };
        auto* view = new snippets::SnippetsSettingsView(std::move(page));
        QObject::connect(&model->permissions(), &permissions::PermissionCoordinator::stateChanged, view,
                         &snippets::SnippetsSettingsView::refresh);
        QObject::connect(&model->permissions(), &permissions::PermissionCoordinator::activeRequestChanged, view,
                         &snippets::SnippetsSettingsView::refresh);

        auto* keyEvents = new shortcuts::QtLocalKeyEventMonitor;
        const ShortcutEditorServices services = shortcutEditorServices(*model, keyEvents);
        auto* appModel = new MainWindowSettingsAppModel(*model);
        settings::PluginSettingsPage::Extras extras;
        extras.custom = view;
        auto* pageWidget = makePluginSettingsPage(*appModel, services, core::Capability::snippets, std::move(extras));
        keyEvents->setParent(pageWidget);
        appModel->setParent(pageWidget);
        return pageWidget;
    };
    // The Snippets tab hands texts to the panel marked as they must be: concealed for a sensitive
    // snippet, never restoring the clipboard, pasted on behalf of Snippets.
    snippets::SnippetsTabContent::Environment tab;
    tab.store = services->store.get();
    tab.isEnabled = [preferences = std::weak_ptr<AppPreferences>(record.preferences)] {
        const auto held = preferences.lock();
        return held && held->shell().storedEnabledCapabilities().contains(core::Capability::snippets);
    };
    tab.notices = &NotchNotices::shared();
    const auto text = [](const snippets::SnippetHandOver& handOver, std::optional<core::Capability> plugin) {
        return quicksearch::QuickSearchText{handOver.text, handOver.concealed, false, plugin, handOver.used};
    };
    tab.copyText = [text](const snippets::SnippetHandOver& handOver, const QuickSearchContentActions& actions) {
        if (actions.copyText)
            actions.copyText(text(handOver, std::nullopt));
    };
    tab.pasteText = [text](const snippets::SnippetHandOver& handOver, const QuickSearchContentActions& actions) {
        if (actions.pasteText)
            actions.pasteText(text(handOver, core::Capability::snippets));
    };
    // A snippet chosen among the Search tab's results goes the same way, read afresh from the
    // library (a sensitive one's text from the keyring) when it is chosen.
    if (record.quickSearch) {
        std::weak_ptr<snippets::SnippetStore> store = services->store;
        const auto handOver = [store](const quicksearch::QuickSearchSnippet& chosen,
                                      const QuickSearchContentActions& actions) -> std::optional<snippets::SnippetHandOver> {
            const auto library = store.lock();
            if (!library)
                return std::nullopt;
            for (const snippets::Snippet& snippet : library->snippets())
                if (support::uuidText(snippet.id) == chosen.id)
                    return library->handOver(snippet, actions.warn);
            return std::nullopt;
        };
        quicksearch::SearchTabContent& searchTab = record.quickSearch->searchTab();
        searchTab.copySnippet = [handOver, copy = tab.copyText](const quicksearch::QuickSearchSnippet& chosen,
                                                                const QuickSearchContentActions& actions) {
            if (const auto found = handOver(chosen, actions))
                copy(*found, actions);
        };
        searchTab.pasteSnippet = [handOver, paste = tab.pasteText](const quicksearch::QuickSearchSnippet& chosen,
                                                                   const QuickSearchContentActions& actions) {
            if (const auto found = handOver(chosen, actions))
                paste(*found, actions);
        };
    }
    environment.tab = std::make_shared<snippets::SnippetsTabContent>(std::move(tab));
    snippets::SnippetsSyncCollection::Environment syncing;
    syncing.store = services->store.get();
    syncing.isOn = [preferences = std::weak_ptr<AppPreferences>(record.preferences)] {
        const auto held = preferences.lock();
        return held && held->shell().storedEnabledCapabilities().contains(core::Capability::snippets);
    };
    environment.syncCollection = std::make_shared<snippets::SnippetsSyncCollection>(std::move(syncing));
    auto module = std::make_shared<snippets::SnippetsModule>(std::move(environment));
    // The module keeps its services alive; they go after it.
    return std::shared_ptr<CapabilityModule>(module.get(), [module, services](CapabilityModule*) mutable {
        module.reset();
        services.reset();
    });
}

} // namespace vl::app
