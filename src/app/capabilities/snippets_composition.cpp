#include "app/capabilities/snippets_composition.h"

#include "app/composition/app_composition.h"
#include "app/framework/notices/notch_notices.h"
#include "app/quicksearch/quick_search_wiring.h"
#include "capabilities/snippets/search/snippet_search.h"
#include "capabilities/snippets/snippets_module.h"
#include "capabilities/snippets/tab/snippets_tab_content.h"
#include "app/composition/app_preferences.h"
#include "quicksearch/items/quick_search_text.h"
#include "core/quick_search_tab.h"
#include "foundation/keyboard_monitor.h"
#include "permissions/permission_coordinator.h"
#include "platform/accessibility/linux/atspi_secure_input_watcher.h"
#include "platform/input/input_backend.h"
#include "platform/input/secure_input_state.h"
#include "platform/pasteboard/qt_pasteboard.h"
#include "platform/secrets/linux/libsecret_secret_store.h"
#include "platform/user_defaults.h"
#include "platform/workspace/workspace.h"
#include "quicksearch/items/quick_search_item.h"
#include "quicksearch/paste/clipboard_restorer.h"
#include "quicksearch/quick_search_model.h"
#include "support/coding.h"
#include "shortcuts/paste_keystrokes.h"
#include "shortcuts/text_paster.h"
#include "support/clock.h"

#include <QApplication>
#include <QGuiApplication>

namespace vl::app {

namespace {

class PasterReplacing final : public snippets::KeywordReplacing {
public:
    explicit PasterReplacing(shortcuts::TextPasting& paster)
        : m_paster(paster)
    {
    }
    void deleteBackward(int count) override { m_paster.deleteBackward(count); }
    void paste(const QString& text, bool concealed) override { m_paster.paste(text, concealed); }

private:
    shortcuts::TextPasting& m_paster;
};

// Everything the module stands on, torn down in reverse order once the module is gone.
struct SnippetsServices {
    std::unique_ptr<platform::SecretStore> secrets;
    std::unique_ptr<platform::SecureInputState> secureInput;
    std::unique_ptr<platform::AtspiSecureInputWatcher> secureInputWatcher;
    std::unique_ptr<platform::Pasteboard> pasteboard;
    std::unique_ptr<quicksearch::ClipboardRestorer> restorer;
    std::optional<quicksearch::PasteboardSnapshot> kept;
    std::unique_ptr<platform::KeyPoster> poster;
    std::unique_ptr<shortcuts::PasteKeystrokes> keystrokes;
    std::unique_ptr<shortcuts::SystemTextPaster> paster;
    std::unique_ptr<PasterReplacing> replacing;
    std::unique_ptr<foundation::KeyTypingMonitor> monitor;
    std::shared_ptr<snippets::SnippetStore> store;
    std::shared_ptr<snippets::KeywordExpansionController> expansion;
    std::shared_ptr<snippets::SnippetsSettings> settings;

    ~SnippetsServices()
    {
        expansion.reset();
        if (secureInputWatcher)
            secureInputWatcher->stop();
    }
};

const support::SystemClock& clock()
{
    static const support::SystemClock value;
    return value;
}

} // namespace

std::shared_ptr<CapabilityModule> makeSnippetsModule(AppComposition& record, const QuickSearchHooks& quickSearch)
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
    if (record.reachesDesktop && record.inputBackend) {
        services->secureInput = std::make_unique<platform::SecureInputState>();
        services->secureInputWatcher = std::make_unique<platform::AtspiSecureInputWatcher>(services->secureInput.get());
        services->secureInputWatcher->start();
        services->pasteboard = std::make_unique<platform::QtPasteboard>();
        services->restorer = std::make_unique<quicksearch::ClipboardRestorer>(*services->pasteboard, *record.scheduler);
        services->poster = record.inputBackend->createKeyPoster();
        std::weak_ptr<platform::Workspace> workspace = record.workspace;
        services->keystrokes = std::make_unique<shortcuts::PasteKeystrokes>(
            *services->poster, [] { return true; },
            [workspace]() -> std::optional<platform::RunningApplication> {
                const auto desktop = workspace.lock();
                return desktop ? desktop->frontmostApplication() : std::nullopt;
            });
        services->paster = std::make_unique<shortcuts::SystemTextPaster>(
            shortcuts::SystemTextPaster::liveOperations(*services->pasteboard, *services->keystrokes, {}),
            *record.scheduler);
        services->replacing = std::make_unique<PasterReplacing>(*services->paster);
        services->monitor = std::make_unique<foundation::KeyTypingMonitor>(*record.inputBackend, clock());
        expansion.monitor = services->monitor.get();
        expansion.replacer = services->replacing.get();
        expansion.notices = &NotchNotices::shared();
        SnippetsServices* raw = services.get();
        expansion.clipboard.changeCount = [raw] { return raw->pasteboard->changeCount(); };
        expansion.clipboard.keepForRestore = [raw] {
            const auto& pending = raw->restorer->pendingSnapshot();
            if (pending && raw->restorer->pendingChangeCount() == raw->pasteboard->changeCount())
                raw->kept = *pending;
            else
                raw->kept = quicksearch::PasteboardSnapshot::capture(*raw->pasteboard);
        };
        expansion.clipboard.scheduleRestore = [raw] {
            if (raw->kept)
                raw->restorer->scheduleRestore(*raw->kept);
        };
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
    environment.tab = std::make_shared<snippets::SnippetsTabContent>(std::move(tab));
    auto module = std::make_shared<snippets::SnippetsModule>(std::move(environment));
    // The module keeps its services alive; they go after it.
    return std::shared_ptr<CapabilityModule>(module.get(), [module, services](CapabilityModule*) mutable {
        module.reset();
        services.reset();
    });
}

} // namespace vl::app
