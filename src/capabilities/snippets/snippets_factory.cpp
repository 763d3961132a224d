#include "capabilities/snippets/snippets_factory.h"

#include "capabilities/snippets/expansion/expansion_clipboard_sharing.h"
#include "capabilities/snippets/search/snippet_search.h"
#include "capabilities/snippets/settings/snippets_settings_view.h"
#include "capabilities/snippets/snippets_module.h"
#include "capabilities/snippets/sync/snippets_sync_collection.h"
#include "capabilities/snippets/tab/snippets_tab_content.h"
#include "core/quick_search_tab.h"
#include "foundation/keyboard_monitor.h"
#include "framework/notices/notch_notices.h"
#include "permissions/permission_coordinator.h"
#include "permissions/permission_setup_flow.h"
#include "platform/input/input_backend.h"
#include "platform/input/secure_input_state.h"
#include "platform/secrets/linux/libsecret_secret_store.h"
#include "platform/user_defaults.h"
#include "platform/workspace/workspace.h"
#include "quicksearch/items/quick_search_item.h"
#include "quicksearch/items/quick_search_text.h"
#include "shortcuts/text_pasting.h"
#include "support/clock.h"
#include "support/coding.h"

#include <QApplication>
#include <QWidget>

namespace vl::snippets {

namespace {

// Expansion types through Quick Search's text paster: one clipboard writer for the whole program,
// whose writes the clipboard history leaves out. Gone with Quick Search: nothing can be typed.
class PasterReplacing final : public KeywordReplacing {
public:
    explicit PasterReplacing(std::function<shortcuts::TextPasting*()> paster)
        : m_paster(std::move(paster))
    {
    }
    void deleteBackward(int count) override { paster().deleteBackward(count); }
    void paste(const QString& text, bool concealed) override { paster().paste(text, concealed); }
    void whenReadyToType(std::function<void()> ready) override
    {
        shortcuts::TextPasting* paster = m_paster ? m_paster() : nullptr;
        if (paster)
            paster->whenReadyToType(std::move(ready));
        else
            ready();
    }
    void whenPasteArrives(std::function<void()> arrived) override
    {
        shortcuts::TextPasting* paster = m_paster ? m_paster() : nullptr;
        if (paster)
            paster->whenPasteArrives(std::move(arrived));
        else
            arrived();
    }

private:
    shortcuts::TextPasting& paster() const
    {
        shortcuts::TextPasting* paster = m_paster ? m_paster() : nullptr;
        if (!paster)
            throw shortcuts::TextPasteFailure(shortcuts::TextPasteError::unavailable);
        return *paster;
    }
    std::function<shortcuts::TextPasting*()> m_paster;
};

// The desktop's keyboard hold in the role expansion gives it.
class DesktopKeyHolding final : public KeyHolding {
public:
    explicit DesktopKeyHolding(std::unique_ptr<platform::KeyboardHold> hold)
        : m_hold(std::move(hold))
    {
    }
    bool hold(std::function<void(bool)> caughtUp) override { return m_hold->hold(std::move(caughtUp)); }
    bool typeAgainFirst(int count) override { return m_hold->typeAgainFirst(count); }
    void release() override { m_hold->release(); }

private:
    std::unique_ptr<platform::KeyboardHold> m_hold;
};

// Everything the module stands on, torn down in reverse order once the module is gone.
struct SnippetsServices {
    std::unique_ptr<platform::SecretStore> secrets;
    // The program's one secure-input state, while expansion listens.
    std::shared_ptr<platform::SecureInputState> secureInput;
    std::unique_ptr<PasterReplacing> replacing;
    std::unique_ptr<DesktopKeyHolding> holding;
    std::unique_ptr<foundation::KeyTypingMonitor> monitor;
    std::shared_ptr<snippets::SnippetStore> store;
    std::shared_ptr<snippets::KeywordExpansionController> expansion;
    std::shared_ptr<snippets::SnippetsSettings> settings;
    std::weak_ptr<snippets::SnippetsModule> module;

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

std::shared_ptr<app::CapabilityModule> makeSnippetsModule(const app::CapabilityServices& shared)
{
    const app::QuickSearchRoutes& quickSearch = shared.quickSearch;
    auto services = std::make_shared<SnippetsServices>();
    snippets::SnippetStore::Environment storeEnvironment;
    if (shared.reachesDesktop) {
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
    if (shared.reachesDesktop && shared.input && quickSearch.exists() && shared.secureInput) {
        services->secureInput = shared.secureInput;
        services->replacing = std::make_unique<PasterReplacing>(quickSearch.paster);
        std::weak_ptr<platform::Workspace> workspace = shared.workspace;
        services->monitor = std::make_unique<foundation::KeyTypingMonitor>(*shared.input, clock());
        expansion.monitor = services->monitor.get();
        expansion.replacer = services->replacing.get();
        if (auto hold = shared.input->createKeyboardHold()) {
            services->holding = std::make_unique<DesktopKeyHolding>(std::move(hold));
            expansion.hold = services->holding.get();
        }
        expansion.notices = shared.notices;
        SnippetsServices* raw = services.get();
        // The restorer of Quick Search's paste, shared with expansion.
        expansion.clipboard = shareClipboardRestorer(quickSearch.restorer);
        expansion.typingIsInVellumet = [workspace] {
            // Not Qt's application state: on X11 it stays active after the program's last window
            // closed while it had the keyboard, and every keyword typed elsewhere would then be
            // taken for one typed into the program itself.
            if (const QWidget* window = QApplication::activeWindow(); window && window->isVisible())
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
        if (shared.workspace)
            QObject::connect(shared.workspace.get(), &platform::Workspace::frontmostApplicationChanged,
                             services->expansion.get(), &snippets::KeywordExpansionController::applicationSwitched);
    }

    snippets::SnippetsModule::Environment environment;
    environment.store = services->store;
    environment.expansion = services->expansion;
    environment.settings = services->settings;
    const bool hasMonitor = services->monitor != nullptr;
    environment.missingPermissions = [hasMonitor](const app::CapabilityContext& context) {
        std::vector<core::MacPermission> missing;
        const auto granted = core::PermissionAuthorizationState::granted;
        if (!hasMonitor
            || (context.permissions && context.permissions->inputMonitoringState() != granted))
            missing.push_back(core::MacPermission::inputMonitoring);
        if (!hasMonitor || (context.permissions && context.permissions->accessibilityState() != granted))
            missing.push_back(core::MacPermission::accessibility);
        return missing;
    };
    environment.panelOf = [quickSearch](const app::CapabilityContext&) -> std::optional<snippets::SnippetsPanel> {
        const core::QuickSearchTab tab{QStringLiteral("snippets")};
        snippets::SnippetsPanel panel;
        if (quickSearch.toggle)
            panel.toggle = [toggle = quickSearch.toggle, tab] { toggle(tab); };
        if (quickSearch.closeIfShowing)
            panel.closeIfShowing = [close = quickSearch.closeIfShowing, tab] { close(tab); };
        return panel;
    };
    // The page: the capability's standard controls and permissions, with the library, the
    // expansion switch and the editor sheet as its own content.
    std::weak_ptr<SnippetsServices> weakServices = services;
    environment.settingsPage = [weakServices, settingsFace = shared.settingsFace, isOn = shared.isOn,
                                context = shared.context, applyContext = shared.applyContext,
                                setup = shared.permissionSetup, permissions = shared.permissions,
                                restart = shared.restartForPermissions]() -> QWidget* {
        const auto face = settingsFace ? settingsFace() : std::nullopt;
        const auto held = weakServices.lock();
        if (!face || !held)
            return nullptr;
        snippets::SnippetsSettingsView::Environment page;
        page.store = held->store.get();
        page.settings = held->settings.get();
        page.expansion = held->expansion.get();
        page.isSnippetsOn = [isOn] { return isOn(core::Capability::snippets); };
        page.missingPermissions = [weakServices, context]() -> std::vector<core::MacPermission> {
            const auto services = weakServices.lock();
            const auto module = services ? services->module.lock() : nullptr;
            const auto scoped = context ? context(core::Capability::snippets) : std::nullopt;
            if (!module || !scoped)
                return {};
            return module->missingExpansionPermissions(*scoped);
        };
        page.applyAll = applyContext;
        page.allow = [setup](core::MacPermission permission) {
            if (setup)
                setup->recover(permission, false);
        };
        page.isRequestInFlight = [permissions] {
            return permissions && permissions->activeRequest().has_value();
        };
        page.restart = restart;
        auto* view = new snippets::SnippetsSettingsView(std::move(page));
        if (permissions) {
            QObject::connect(permissions.data(), &permissions::PermissionCoordinator::stateChanged, view,
                             &snippets::SnippetsSettingsView::refresh);
            QObject::connect(permissions.data(), &permissions::PermissionCoordinator::activeRequestChanged,
                             view, &snippets::SnippetsSettingsView::refresh);
        }
        return face->pluginPage(core::Capability::snippets, view);
    };
    // The Snippets tab hands texts to the panel marked as they must be: concealed for a sensitive
    // snippet, never restoring the clipboard, pasted on behalf of Snippets.
    snippets::SnippetsTabContent::Environment tab;
    tab.store = services->store.get();
    const auto isOn = [isStoredEnabled = shared.isStoredEnabled] {
        return isStoredEnabled(core::Capability::snippets);
    };
    tab.isEnabled = isOn;
    tab.notices = shared.notices;
    const auto text = [](const snippets::SnippetHandOver& handOver, std::optional<core::Capability> plugin) {
        return quicksearch::QuickSearchText{handOver.text, handOver.concealed, false, plugin, handOver.used};
    };
    tab.copyText = [text](const snippets::SnippetHandOver& handOver, const app::QuickSearchContentActions& actions) {
        if (actions.copyText)
            actions.copyText(text(handOver, std::nullopt));
    };
    tab.pasteText = [text](const snippets::SnippetHandOver& handOver, const app::QuickSearchContentActions& actions) {
        if (actions.pasteText)
            actions.pasteText(text(handOver, core::Capability::snippets));
    };
    // The Search tab lists the best snippet matches among its results; one chosen there goes the
    // same way, read afresh from the library (a sensitive one's text from the keyring) when it is
    // chosen.
    if (quickSearch.listSnippets) {
        std::weak_ptr<snippets::SnippetStore> store = services->store;
        const auto handOver = [store](const quicksearch::QuickSearchSnippet& chosen,
                                      const app::QuickSearchContentActions& actions) -> std::optional<snippets::SnippetHandOver> {
            const auto library = store.lock();
            if (!library)
                return std::nullopt;
            for (const snippets::Snippet& snippet : library->snippets())
                if (support::uuidText(snippet.id) == chosen.id)
                    return library->handOver(snippet, actions.warn);
            return std::nullopt;
        };
        app::SearchTabSnippetSource source;
        source.find = [store](const QString& text) {
            std::vector<quicksearch::QuickSearchSnippet> found;
            if (const auto library = store.lock())
                for (const snippets::Snippet& snippet : snippets::SnippetSearch::topMatches(library->snippets(), text))
                    found.push_back({support::uuidText(snippet.id), snippet.name, snippet.keyword, snippet.isSensitive});
            return found;
        };
        source.copy = [handOver, copy = tab.copyText](const quicksearch::QuickSearchSnippet& chosen,
                                                      const app::QuickSearchContentActions& actions) {
            if (const auto found = handOver(chosen, actions))
                copy(*found, actions);
        };
        source.paste = [handOver, paste = tab.pasteText](const quicksearch::QuickSearchSnippet& chosen,
                                                         const app::QuickSearchContentActions& actions) {
            if (const auto found = handOver(chosen, actions))
                paste(*found, actions);
        };
        quickSearch.listSnippets(std::move(source));
    }
    environment.tab = std::make_shared<snippets::SnippetsTabContent>(std::move(tab));
    snippets::SnippetsSyncCollection::Environment syncing;
    syncing.store = services->store.get();
    syncing.isOn = isOn;
    environment.syncCollection = std::make_shared<snippets::SnippetsSyncCollection>(std::move(syncing));
    auto module = std::make_shared<snippets::SnippetsModule>(std::move(environment));
    services->module = module;
    // The module keeps its services alive; they go after it.
    return std::shared_ptr<app::CapabilityModule>(module.get(), [module, services](app::CapabilityModule*) mutable {
        module.reset();
        services.reset();
    });
}

} // namespace vl::snippets
