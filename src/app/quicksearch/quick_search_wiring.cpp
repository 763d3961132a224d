#include "app/quicksearch/quick_search_wiring.h"

#include "app/composition/app_composition.h"
#include "app/composition/app_model.h"
#include "app/capabilities/capability_registry.h"
#include "app/capabilities/capability_shortcut_editor.h"
#include "app/windows/main_window_settings_model.h"
#include "foundation/shell_preferences.h"
#include "settings/plugins/plugin_settings_page.h"
#include "shortcuts/qt_local_key_event_monitor.h"
#include "permissions/permission_coordinator.h"
#include "platform/input/hot_key_press_time.h"
#include "platform/input/input_backend.h"
#include "platform/panel/panel_outside_events.h"
#include "quicksearch/settings/quick_search_settings_view.h"
#include "shortcuts/paste_keystrokes.h"
#include "shortcuts/spotlight_takeover.h"
#include "shortcuts/text_paster.h"
#include "shortcuts/text_pasting.h"
#include "platform/applications/application_catalog.h"
#include "platform/applications/linux/gio_application_catalog.h"
#include "platform/applications/simulated_application_catalog.h"
#include "platform/opening/file_opening.h"
#include "platform/opening/linux/gio_file_opener.h"
#include "platform/panel/linux/x11_panel_window_system.h"
#include "platform/panel/panel_window.h"
#include "capabilities/clipboard/clipboard_history_service.h"
#include "platform/pasteboard/linux/x11_pasteboard.h"
#include "platform/pasteboard/qt_pasteboard.h"
#include "platform/workspace/workspace.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/search/file_searching.h"
#include "platform/search/linux/inotify_home_index.h"
#include "platform/search/simulated_file_search.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/panel/quick_search_panel_host.h"
#include "quicksearch/panel/quick_search_state.h"
#include "quicksearch/paste/quick_search_paste.h"
#include "quicksearch/palette/quick_search_view.h"
#include "quicksearch/quick_search_model.h"
#include "quicksearch/searchtab/search_tab_content.h"
#include "quicksearch/stores/application_usage_store.h"
#include "quicksearch/stores/recent_item_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cstdlib>

#include <stdexcept>

namespace vl::app {

using quicksearch::QuickSearchItem;
using quicksearch::QuickSearchResult;

// ---- file search ---------------------------------------------------------------------------------

QuickSearchFileSearchAdapter::QuickSearchFileSearchAdapter(platform::FileSearching& search)
    : m_search(search)
{
    QObject::connect(&m_search, &platform::FileSearching::resultsReady, &m_search,
                     [this](const QString& text, const std::vector<platform::FileSearchResult>& found) {
                         if (!m_handler)
                             return;
                         std::vector<QuickSearchResult> results;
                         results.reserve(found.size());
                         for (const auto& result : found)
                             results.push_back(result.isFolder ? QuickSearchResult::folder(result.path)
                                                               : QuickSearchResult::file(result.path));
                         m_handler(text, results);
                     });
}

void QuickSearchFileSearchAdapter::search(const QString& text)
{
    m_search.search(text);
}

void QuickSearchFileSearchAdapter::cancel()
{
    m_search.cancel();
}

// ---- applications -----------------------------------------------------------------------------------

QuickSearchApplications::QuickSearchApplications(quicksearch::QuickSearchModel& model,
                                                 platform::ApplicationCatalog& catalog, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_catalog(catalog)
{
    connect(&m_catalog, &platform::ApplicationCatalog::applicationsChanged, this, &QuickSearchApplications::load);
}

void QuickSearchApplications::load()
{
    m_desktopIds.clear();
    std::vector<QuickSearchResult> results;
    for (const auto& entry : m_catalog.applications()) {
        m_desktopIds.insert(entry.filePath, entry.desktopId);
        results.push_back(QuickSearchResult::application(entry.filePath, entry.name));
    }
    m_model.setApplications(results);
}

namespace {

// Whether a compositing manager runs on the X display: it owns the _NET_WM_CM_S0 selection.
bool desktopComposites()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    const QByteArray name = QByteArrayLiteral("_NET_WM_CM_S0");
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner)
        return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return owned;
}

} // namespace

// ---- pasting -----------------------------------------------------------------------------------------

void QuickSearchTextPaster::paste(const QString& text, bool concealed)
{
    m_paster.paste(text, concealed);
}

void QuickSearchTextPaster::pressPaste()
{
    m_paster.pressPaste();
}

// ---- backends ----------------------------------------------------------------------------------------

QuickSearchBackends::QuickSearchBackends() = default;
QuickSearchBackends::~QuickSearchBackends() = default;
QuickSearchBackends::QuickSearchBackends(QuickSearchBackends&&) noexcept = default;
QuickSearchBackends& QuickSearchBackends::operator=(QuickSearchBackends&&) noexcept = default;

void QuickSearchBackends::takeInput(platform::InputBackend* input)
{
    if (!input)
        return;
    keyPoster = input->createKeyPoster();
    pointerMonitor = input->createMonitor();
    postsKeys = input->kind() != platform::InputBackendKind::inert;
}

QuickSearchBackends QuickSearchBackends::desktop()
{
    QuickSearchBackends backends;
    backends.applications = std::make_unique<platform::GioApplicationCatalog>(AppComposition::desktopFileIdentifier);
    backends.files = std::make_unique<platform::InotifyHomeIndex>(QDir::homePath());
    backends.opener = std::make_unique<platform::GioFileOpener>();
    // Another program's clipboard is read with a one-second bound on an owner that does not answer.
    if (auto x11 = platform::X11Pasteboard::connect())
        backends.pasteboard = std::move(x11);
    else
        backends.pasteboard = std::make_unique<platform::QtPasteboard>();
    backends.panelSystem = platform::X11PanelWindowSystem::connect();
    backends.isOnScreen = true;
    return backends;
}

QuickSearchBackends QuickSearchBackends::simulated()
{
    QuickSearchBackends backends;
    backends.applications = std::make_unique<platform::SimulatedApplicationCatalog>();
    backends.files = std::make_unique<platform::SimulatedFileSearch>();
    backends.opener = std::make_unique<platform::RecordingFileOpener>();
    backends.pasteboard = std::make_unique<platform::SimulatedPasteboard>();
    backends.isOnScreen = false;
    return backends;
}

// ---- the clipboard history ---------------------------------------------------------------------------

// The panel's clipboard writes go through the history, which keeps them out of its list.
class ClipboardHistoryBridge final : public quicksearch::QuickSearchClipboardHistory {
public:
    bool writeEntryToPasteboard(const clipboard::ClipboardEntry& entry, bool refile) override
    {
        return history && history->writeToPasteboard(entry, refile);
    }
    void ignoreCurrentChange() override
    {
        if (history)
            history->ignoreCurrentContents();
    }

    QPointer<clipboard::ClipboardHistoryService> history;
};

// ---- the whole -----------------------------------------------------------------------------------------

QuickSearchWiring::QuickSearchWiring(QuickSearchBackends backends, foundation::ShellPreferences& shell,
                                     support::Scheduler& scheduler, platform::Workspace* workspace,
                                     bool reachesDesktop, NotchNoticePresenting* notices)
    : m_backends(std::move(backends))
{
    std::optional<QString> recentPath, usagePath;
    if (!reachesDesktop) {
        m_storesFolder = std::make_unique<QTemporaryDir>();
        recentPath = m_storesFolder->filePath(QStringLiteral("recent-items.json"));
        usagePath = m_storesFolder->filePath(QStringLiteral("application-usage.json"));
    }
    m_recentItems = std::make_unique<quicksearch::RecentItemStore>(recentPath);
    m_applicationUsage = std::make_unique<quicksearch::ApplicationUsageStore>(usagePath);
    m_fileSearch = std::make_unique<QuickSearchFileSearchAdapter>(*m_backends.files);
    quicksearch::QuickSearchModel::Options options;
    options.recentItems = m_recentItems.get();
    options.applicationUsage = m_applicationUsage.get();
    options.fileSearching = m_fileSearch.get();
    // The backends are already the simulated ones where the desktop is out of reach.
    options.reachesDesktop = true;
    m_model = std::make_unique<quicksearch::QuickSearchModel>(options);
    m_applications = std::make_unique<QuickSearchApplications>(*m_model, *m_backends.applications);
    m_searchTab = std::make_unique<quicksearch::SearchTabContent>(*m_model, &shell);
    m_state = std::make_unique<quicksearch::QuickSearchState>();
    // Applications start through the catalog by their desktop id (never a shell); files and
    // folders open in their default application through the opener.
    platform::ApplicationCatalog* catalog = m_backends.applications.get();
    platform::FileOpening* opener = m_backends.opener.get();
    QuickSearchApplications* applications = m_applications.get();
    m_searchTab->openURL = [catalog, opener, applications](const QUrl& url, std::function<void(bool)> done) {
        const QString path = url.toLocalFile();
        const QString desktopId = applications->desktopId(path);
        const bool opened = desktopId.isEmpty() ? opener->open(path) : catalog->launch(desktopId);
        if (done)
            done(opened);
    };
    m_searchTab->revealInFiles = [opener](const QUrl& url) { opener->reveal(url.toLocalFile()); };
    quicksearch::QuickSearchState* state = m_state.get();
    m_searchTab->filter = [state] { return state->filter(); };
    // The panel's clipboard writes and the paster's are kept out of the clipboard history.
    m_clipboardHistory = std::make_unique<ClipboardHistoryBridge>();
    // The shortcuts layer's paster: the text onto the clipboard, then the paste chord of the
    // application in front through the key poster (Ctrl+V; a terminal's own chord).
    if (m_backends.keyPoster) {
        const bool postsKeys = m_backends.postsKeys;
        m_keystrokes = std::make_unique<shortcuts::PasteKeystrokes>(
            *m_backends.keyPoster, [postsKeys] { return postsKeys; },
            [workspace = QPointer<platform::Workspace>(workspace)]() -> std::optional<platform::RunningApplication> {
                return workspace ? workspace->frontmostApplication() : std::nullopt;
            });
        m_textPaster = std::make_unique<shortcuts::SystemTextPaster>(
            shortcuts::SystemTextPaster::liveOperations(
                *m_backends.pasteboard, *m_keystrokes,
                [history = m_clipboardHistory.get()] { history->ignoreCurrentChange(); }), scheduler);
    } else {
        m_textPaster = std::make_unique<shortcuts::InertTextPaster>();
    }
    m_paster = std::make_unique<QuickSearchTextPaster>(*m_textPaster);
    m_paste = std::make_unique<quicksearch::QuickSearchPaste>(*m_backends.pasteboard, m_clipboardHistory.get(), *m_paster, notices,
                                                               scheduler);
    if (workspace) {
        // Before the panel shows: the application a paste from it goes to.
        m_paste->frontmostApp = [workspace]() -> std::optional<quicksearch::PasteTarget> {
            const auto active = workspace->activeWindow();
            if (!active)
                return std::nullopt;
            return quicksearch::PasteTarget{active->pid, active->pid == QCoreApplication::applicationPid()};
        };
    }
    m_host = std::make_unique<quicksearch::QuickSearchPanelHost>(m_backends.isOnScreen);
    if (m_backends.panelSystem && workspace) {
        m_panelWindow = std::make_unique<platform::PanelWindow>(*workspace, *m_backends.panelSystem,
                                                                platform::ProcessId(QCoreApplication::applicationPid()));
        platform::PanelWindow* panelWindow = m_panelWindow.get();
        m_host->presentPanel = [panelWindow](QWidget& panel) {
            if (panelWindow->window() != &panel)
                panelWindow->setWindow(&panel);
            // Opened by the hot key: the window manager lets the panel take the keyboard for the
            // press's own time.
            panelWindow->show(platform::HotKeyPressTime::recent());
        };
        m_host->dismissPanel = [panelWindow](QWidget& panel) {
            if (panelWindow->window() == &panel)
                panelWindow->hide();
            else
                panel.hide();
        };
    }
    // Clicks in other applications and switches to them close the panel.
    if (m_backends.pointerMonitor || workspace) {
        m_outsideEvents = std::make_unique<platform::PanelOutsideEvents>(
            m_backends.pointerMonitor.get(), workspace, platform::ProcessId(QCoreApplication::applicationPid()));
        platform::PanelOutsideEvents* outside = m_outsideEvents.get();
        quicksearch::QuickSearchPanelHost* host = m_host.get();
        m_host->watchOutside = [outside] { outside->start(); };
        m_host->stopWatchingOutside = [outside] { outside->stop(); };
        QObject::connect(outside, &platform::PanelOutsideEvents::clickInAnotherApplication, host,
                         &quicksearch::QuickSearchPanelHost::noteClickInAnotherApplication);
        QObject::connect(outside, &platform::PanelOutsideEvents::applicationActivated, host,
                         &quicksearch::QuickSearchPanelHost::noteApplicationActivated);
    }
    quicksearch::QuickSearchController::Dependencies dependencies;
    dependencies.host = m_host.get();
    dependencies.pasting = m_paste.get();
    dependencies.state = m_state.get();
    dependencies.tabContents = {{core::QuickSearchTab::search(), m_searchTab.get()}};
    dependencies.shell = &shell;
    dependencies.notices = notices;
    m_controller = std::make_unique<quicksearch::QuickSearchController>(std::move(dependencies));
    m_controller->noteTabsResettingSelection();
    const bool onScreen = m_backends.isOnScreen;
    m_controller->makeRootView = [&shell, onScreen](quicksearch::QuickSearchController& controller) -> QWidget* {
        auto* view = new quicksearch::QuickSearchView(controller, &shell);
        view->hasCompositor = [onScreen] { return onScreen && desktopComposites(); };
        return view;
    };
}

void QuickSearchWiring::setClipboardHistory(clipboard::ClipboardHistoryService* history)
{
    static_cast<ClipboardHistoryBridge&>(*m_clipboardHistory).history = history;
}

QuickSearchWiring::~QuickSearchWiring()
{
    // The controller and the host go before the contents and the model they show.
    m_controller.reset();
    m_host.reset();
    m_outsideEvents.reset();
    m_panelWindow.reset();
    m_paste.reset();
    m_paster.reset();
    m_textPaster.reset();
    m_keystrokes.reset();
}

void QuickSearchWiring::setCanPaste(std::function<bool()> canPaste)
{
    m_paste->canPaste = canPaste ? std::move(canPaste) : [] { return false; };
}

void QuickSearchWiring::setPaletteActions(std::function<std::vector<QuickSearchAction>()> actions,
                                          std::function<void(core::Capability, const core::PluginAction&)> perform)
{
    m_model->actions = [actions = std::move(actions)] {
        std::vector<quicksearch::QuickSearchAction> offered;
        if (!actions)
            return offered;
        for (const QuickSearchAction& action : actions())
            offered.push_back({action.capability, action.action, action.title, action.shortcut});
        return offered;
    };
    m_controller->performQuickSearchAction = [perform = std::move(perform)](const quicksearch::QuickSearchAction& action) {
        if (perform)
            perform(action.capability, action.action);
    };
}

void QuickSearchWiring::setOfferPasteSetup(std::function<void(core::Capability)> offer)
{
    m_paste->offerSetup = offer ? std::move(offer) : [](core::Capability) {};
}

std::function<QWidget*()> QuickSearchWiring::settingsPage(std::shared_ptr<QPointer<AppModel>> cell,
                                                          foundation::ShellPreferences& shell)
{
    return [cell, shell = &shell]() -> QWidget* {
        const QPointer<AppModel> model = cell ? *cell : QPointer<AppModel>();
        quicksearch::QuickSearchSettingsView::Actions actions;
        actions.openQuickSearch = [model] {
            if (model)
                model->openQuickSearch();
        };
        actions.conflictMessage = [model]() -> std::optional<QString> {
            return model ? model->spotlight().conflictMessage() : std::nullopt;
        };
        actions.openKeyboardShortcuts = [model] {
            if (model)
                model->permissions().openSystemSettings(core::SystemSettingsPage::keyboardShortcuts());
        };
        actions.checkAgain = [model] {
            if (!model)
                return;
            model->spotlight().refresh();
            model->applyContext();
        };
        auto* view = new quicksearch::QuickSearchSettingsView(*shell, std::move(actions));
        if (!model)
            return view;
        // The capability's control with the Quick Search shortcut above the page's own sections.
        auto* keyEvents = new shortcuts::QtLocalKeyEventMonitor;
        ShortcutEditorServices services = shortcutEditorServices(*model, keyEvents);
        services.macOSMajorVersion = shell->compatibility().macOSMajorVersion;
        auto* appModel = new MainWindowSettingsAppModel(*model);
        settings::PluginSettingsPage::Extras extras;
        extras.custom = view;
        auto* page = new settings::PluginSettingsPage(*appModel, core::Capability::quickSearch,
                                                      CapabilityShortcutEditor::maker(services), std::move(extras));
        keyEvents->setParent(page);
        appModel->setParent(page);
        return page;
    };
}

void QuickSearchWiring::start()
{
    if (m_started)
        return;
    m_started = true;
    m_applications->load();
    m_backends.files->start();
}

} // namespace vl::app
