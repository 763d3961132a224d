#include "app/quicksearch/quick_search_wiring.h"

#include "app/composition/app_composition.h"
#include "platform/applications/application_catalog.h"
#include "platform/applications/linux/gio_application_catalog.h"
#include "platform/applications/simulated_application_catalog.h"
#include "platform/opening/file_opening.h"
#include "platform/opening/linux/gio_file_opener.h"
#include "platform/panel/linux/x11_panel_window_system.h"
#include "platform/panel/panel_window.h"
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

void UnavailableTextPaster::paste(const QString&, bool)
{
    throw std::runtime_error("pasting from Quick Search is not available");
}

void UnavailableTextPaster::pressPaste()
{
    throw std::runtime_error("pasting from Quick Search is not available");
}

// ---- backends ----------------------------------------------------------------------------------------

QuickSearchBackends::QuickSearchBackends() = default;
QuickSearchBackends::~QuickSearchBackends() = default;
QuickSearchBackends::QuickSearchBackends(QuickSearchBackends&&) noexcept = default;
QuickSearchBackends& QuickSearchBackends::operator=(QuickSearchBackends&&) noexcept = default;

QuickSearchBackends QuickSearchBackends::desktop()
{
    QuickSearchBackends backends;
    backends.applications = std::make_unique<platform::GioApplicationCatalog>(AppComposition::desktopFileIdentifier);
    backends.files = std::make_unique<platform::InotifyHomeIndex>(QDir::homePath());
    backends.opener = std::make_unique<platform::GioFileOpener>();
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

// ---- the whole -----------------------------------------------------------------------------------------

QuickSearchWiring::QuickSearchWiring(QuickSearchBackends backends, foundation::ShellPreferences& shell,
                                     support::Scheduler& scheduler, platform::Workspace* workspace,
                                     bool reachesDesktop)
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
    m_paste = std::make_unique<quicksearch::QuickSearchPaste>(*m_backends.pasteboard, nullptr, m_paster, nullptr,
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
            panelWindow->show();
        };
        m_host->dismissPanel = [panelWindow](QWidget& panel) {
            if (panelWindow->window() == &panel)
                panelWindow->hide();
            else
                panel.hide();
        };
    }
    quicksearch::QuickSearchController::Dependencies dependencies;
    dependencies.host = m_host.get();
    dependencies.pasting = m_paste.get();
    dependencies.state = m_state.get();
    dependencies.tabContents = {{core::QuickSearchTab::search(), m_searchTab.get()}};
    dependencies.shell = &shell;
    m_controller = std::make_unique<quicksearch::QuickSearchController>(std::move(dependencies));
    m_controller->noteTabsResettingSelection();
    const bool onScreen = m_backends.isOnScreen;
    m_controller->makeRootView = [&shell, onScreen](quicksearch::QuickSearchController& controller) -> QWidget* {
        auto* view = new quicksearch::QuickSearchView(controller, &shell);
        view->hasCompositor = [onScreen] { return onScreen && desktopComposites(); };
        return view;
    };
}

QuickSearchWiring::~QuickSearchWiring()
{
    // The controller and the host go before the contents and the model they show.
    m_controller.reset();
    m_host.reset();
    m_panelWindow.reset();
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
