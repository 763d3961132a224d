#include "quicksearch/quick_search_wiring.h"

#include "foundation/shell_preferences.h"
#include "platform/bundle_info.h"
#include "quicksearch/items/quick_search_filter.h"
#include "shortcuts/clipboard_restorer.h"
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
#include "platform/overlay/linux/x11_overlay_window_system.h"
#include "platform/panel/linux/x11_panel_window_system.h"
#include "platform/panel/panel_window.h"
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
#include <QTimer>

#include <chrono>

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

QuickSearchBackends QuickSearchBackends::desktop(const QString& desktopFileIdentifier)
{
    QuickSearchBackends backends;
    backends.applications = std::make_unique<platform::GioApplicationCatalog>(desktopFileIdentifier);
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
        const auto held = history.lock();
        return held && held->writeEntryToPasteboard(entry, refile);
    }
    void ignoreCurrentChange() override
    {
        if (const auto held = history.lock())
            held->ignoreCurrentChange();
    }

    std::weak_ptr<quicksearch::QuickSearchClipboardHistory> history;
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
            },
            // A terminal that pastes the primary selection gets the clipboard's text there too.
            [pasteboard = QPointer<platform::Pasteboard>(m_backends.pasteboard.get())] {
                return pasteboard && pasteboard->offerAsSelection();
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
        m_host->dismissPanel = [panelWindow](QWidget& panel, bool giveKeyboardBack) {
            if (panelWindow->window() == &panel)
                panelWindow->hide(giveKeyboardBack);
            else
                panel.hide();
        };
        m_host->reclaimKeyboard = [panelWindow](QWidget& panel) {
            return panelWindow->window() == &panel && panelWindow->reclaimKeyboard();
        };
        m_host->isActiveByWindowManager = [panelWindow](QWidget& panel) {
            return panelWindow->window() == &panel && panelWindow->isActiveWindow();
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
        view->hasCompositor = [onScreen] { return onScreen && platform::x11DisplayComposites(); };
        return view;
    };
}

void QuickSearchWiring::setClipboardHistory(std::weak_ptr<quicksearch::QuickSearchClipboardHistory> history)
{
    static_cast<ClipboardHistoryBridge&>(*m_clipboardHistory).history = std::move(history);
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

void QuickSearchWiring::setPaletteActions(std::function<std::vector<quicksearch::QuickSearchAction>()> actions,
                                          std::function<void(core::Capability, const core::PluginAction&)> perform)
{
    m_model->actions = [actions = std::move(actions)] {
        return actions ? actions() : std::vector<quicksearch::QuickSearchAction>{};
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

std::shared_ptr<QuickSearchWiring> QuickSearchWiring::make(bool reachesDesktop, platform::InputBackend* input,
                                                           const QString& desktopFileIdentifier,
                                                           foundation::ShellPreferences& shell,
                                                           support::Scheduler& scheduler, platform::Workspace* workspace,
                                                           NotchNoticePresenting* notices)
{
    QuickSearchBackends backends =
        reachesDesktop ? QuickSearchBackends::desktop(desktopFileIdentifier) : QuickSearchBackends::simulated();
    backends.takeInput(input);
    return std::make_shared<QuickSearchWiring>(std::move(backends), shell, scheduler, workspace, reachesDesktop,
                                               reachesDesktop ? notices : nullptr);
}

void QuickSearchWiring::connectShell(const std::shared_ptr<QuickSearchWiring>& wiring, QuickSearchShellHooks hooks)
{
    wiring->setCanPaste(std::move(hooks.canPaste));
    wiring->setOfferPasteSetup(std::move(hooks.offerPasteSetup));
    wiring->setPaletteActions(std::move(hooks.actions), std::move(hooks.perform));
    auto& controller = wiring->controller();
    const auto startSearching = [weak = std::weak_ptr<QuickSearchWiring>(wiring)] {
        if (const auto held = weak.lock())
            held->start();
    };
    QObject::connect(&controller, &quicksearch::QuickSearchController::panelMade, &controller, startSearching);
    // The file index reads the home folder on a low-priority thread of its own: started soon
    // after launch, so that the first search after login does not meet a tree still being read,
    // and late enough to stay out of the start itself.
    QTimer::singleShot(std::chrono::seconds(3), &controller, startSearching);
    // Settings on a section, or the main window itself when none is named.
    controller.openSettings = [openSettings = std::move(hooks.openSettings),
                               openWindow = std::move(hooks.openMainWindow)](
                                  const std::optional<core::SettingsSection>& section) {
        if (section && openSettings)
            openSettings(*section);
        else if (!section && openWindow)
            openWindow();
    };
}

QuickSearchRoutes QuickSearchWiring::routes(const std::shared_ptr<QuickSearchWiring>& wiring)
{
    QuickSearchRoutes routes;
    if (!wiring)
        return routes;
    const std::weak_ptr<QuickSearchWiring> weak = wiring;
    routes.open = [weak](const core::QuickSearchTab& tab) {
        if (const auto held = weak.lock())
            held->controller().open(tab);
    };
    routes.toggle = [weak](const core::QuickSearchTab& tab) {
        if (const auto held = weak.lock())
            held->controller().toggle(tab);
    };
    routes.closeIfShowing = [weak](const core::QuickSearchTab& tab) {
        if (const auto held = weak.lock())
            held->controller().closeIfShowing(tab);
    };
    routes.isShowing = [weak](const core::QuickSearchTab& tab) {
        const auto held = weak.lock();
        return held && held->controller().isShowing(tab);
    };
    routes.filter = [weak]() -> std::optional<quicksearch::QuickSearchFilter> {
        const auto held = weak.lock();
        return held ? held->controller().state().filter() : std::nullopt;
    };
    routes.panelKeys = [weak]() -> std::optional<std::vector<core::QuickSearchKeyAction>> {
        const auto held = weak.lock();
        if (!held || !held->controller().isPanelKey())
            return std::nullopt;
        return held->controller().keyActions();
    };
    routes.copyText = [weak](const QString& text) {
        const auto held = weak.lock();
        if (!held)
            return;
        // The program marks itself as the copy's source.
        platform::PasteboardItem item = platform::PasteboardItem::text(text);
        item.setData(QStringLiteral("org.nspasteboard.source"),
                     platform::BundleInfo::main().bundleIdentifier().value_or(QString()).toUtf8());
        held->pasteboard().write(item);
    };
    routes.searchTab = &wiring->searchTab();
    routes.pasteboard = std::shared_ptr<platform::Pasteboard>(wiring, &wiring->pasteboard());
    routes.paster = [weak]() -> shortcuts::TextPasting* {
        const auto held = weak.lock();
        return held ? &held->textPaster() : nullptr;
    };
    routes.restorer = [weak]() -> shortcuts::ClipboardRestorer* {
        const auto held = weak.lock();
        return held ? &held->paste().restorer() : nullptr;
    };
    routes.setClipboardHistory = [weak](std::weak_ptr<quicksearch::QuickSearchClipboardHistory> history) {
        if (const auto held = weak.lock())
            held->setClipboardHistory(std::move(history));
    };
    routes.listEmoji = [weak](SearchTabEmojiSource source) {
        const auto held = weak.lock();
        if (!held)
            return;
        held->model().emoji = std::move(source.find);
        held->searchTab().useEmoji = std::move(source.use);
        held->controller().emojiAllowed = std::move(source.allowed);
    };
    routes.listSnippets = [weak](SearchTabSnippetSource source) {
        const auto held = weak.lock();
        if (!held)
            return;
        held->model().snippets = std::move(source.find);
        held->searchTab().copySnippet = std::move(source.copy);
        held->searchTab().pasteSnippet = std::move(source.paste);
    };
    routes.setEditImage = [weak](std::function<bool(const quicksearch::EditableImage&)> edit) {
        if (const auto held = weak.lock())
            held->controller().editImage = std::move(edit);
    };
    return routes;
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
