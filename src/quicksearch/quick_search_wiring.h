#pragma once

// Quick Search as the running application has it: the panel's controller, its host and root
// view, the Search tab over the model, and the adapters that give the model the desktop's applications and the
// home folder's files and open what the user picks. The backends are the desktop's when the
// composition reaches it (GIO's desktop entries, the inotify index of the home folder, GIO's
// opener) and simulated twins otherwise, so tests and sessions without X11 touch nothing.
//
// Main thread only.
#include "framework/capability_services.h"
#include "framework/capability_tab_content.h"
#include "framework/notices/notch_notice_presenting.h"
#include "core/capability.h"
#include "quicksearch/file_searching_seam.h"
#include "quicksearch/items/quick_search_command.h"
#include "quicksearch/items/paste_seams.h"
#include "quicksearch/searchtab/search_tab_content.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace vl::foundation {
class ShellPreferences;
}
namespace vl::shortcuts {
class PasteKeystrokes;
class TextPasting;
} // namespace vl::shortcuts
namespace vl::platform {
class ApplicationCatalog;
class FileOpening;
class FileSearching;
class InputBackend;
class InputMonitor;
class KeyPoster;
class PanelOutsideEvents;
class PanelWindow;
class PanelWindowSystem;
class Pasteboard;
class Workspace;
} // namespace vl::platform
namespace vl::support {
class Scheduler;
}
namespace vl::quicksearch {
class QuickSearchController;
struct QuickSearchEmoji;
class QuickSearchModel;
class QuickSearchPaste;
class QuickSearchPanelHost;
class QuickSearchState;
class RecentItemStore;
class ApplicationUsageStore;
} // namespace vl::quicksearch
class QTemporaryDir;

namespace vl::app {

// The platform's file search as the model asks for it: results are turned into Quick Search
// results and handed on with the text they answer.
class QuickSearchFileSearchAdapter final : public quicksearch::QuickSearchFileSearching {
public:
    explicit QuickSearchFileSearchAdapter(platform::FileSearching& search);
    void setResultsHandler(ResultsHandler handler) override { m_handler = std::move(handler); }
    void search(const QString& text) override;
    void cancel() override;

private:
    platform::FileSearching& m_search;
    ResultsHandler m_handler;
};

// The installed applications as the Search tab knows them: the catalog's entries become
// application results of the model, and each desktop file keeps the desktop id it starts by.
class QuickSearchApplications final : public QObject {
    Q_OBJECT
public:
    QuickSearchApplications(quicksearch::QuickSearchModel& model, platform::ApplicationCatalog& catalog,
                            QObject* parent = nullptr);

    // Reads the catalog's applications into the model (again when they change).
    void load();
    // The desktop id of an application's desktop file; empty when it is none.
    QString desktopId(const QString& filePath) const { return m_desktopIds.value(filePath); }

    // The Emoji Picker's hook: an emoji chosen here; installed by the composition.
    std::function<void(const quicksearch::QuickSearchEmoji&)> useEmoji;

private:
    quicksearch::QuickSearchModel& m_model;
    platform::ApplicationCatalog& m_catalog;
    QHash<QString, QString> m_desktopIds;
};

// The shortcuts layer's text paster as the paste flow uses it.
class QuickSearchTextPaster final : public quicksearch::QuickSearchTextPasting {
public:
    explicit QuickSearchTextPaster(shortcuts::TextPasting& paster)
        : m_paster(paster)
    {
    }
    void paste(const QString& text, bool concealed) override;
    void pressPaste() override;

private:
    shortcuts::TextPasting& m_paster;
};

struct QuickSearchBackends {
    // Out of line: the backends are only declared here.
    QuickSearchBackends();
    ~QuickSearchBackends();
    QuickSearchBackends(QuickSearchBackends&&) noexcept;
    QuickSearchBackends& operator=(QuickSearchBackends&&) noexcept;

    std::unique_ptr<platform::ApplicationCatalog> applications;
    std::unique_ptr<platform::FileSearching> files;
    std::unique_ptr<platform::FileOpening> opener;
    std::unique_ptr<platform::Pasteboard> pasteboard;
    // The desktop's panel window system; none: Qt alone shows the panel.
    std::unique_ptr<platform::PanelWindowSystem> panelSystem;
    // The panel takes the keyboard.
    bool isOnScreen = false;
    // Posts the paste chord into the application in front; none: pasting is refused.
    std::unique_ptr<platform::KeyPoster> keyPoster;
    // Whether the desktop takes the keys the poster posts (X11: XTest).
    bool postsKeys = false;
    // Reports the pointer presses of every application while the panel shows; none: a click in
    // another application is not seen (only the panel losing the keyboard closes it then).
    std::unique_ptr<platform::InputMonitor> pointerMonitor;

    // The key poster and the pointer monitor of the input backend (none: neither).
    void takeInput(platform::InputBackend* input);

    // GIO, the inotify home index, the real clipboard and the X11 panel window system;
    // applications start as the installed `desktopFileIdentifier` launches them.
    static QuickSearchBackends desktop(const QString& desktopFileIdentifier);
    // Simulated twins: nothing on the desktop is read or started.
    static QuickSearchBackends simulated();
};

// What the panel asks of the application shell.
struct QuickSearchShellHooks {
    // Whether a synthetic paste may be posted (Accessibility).
    std::function<bool()> canPaste;
    // Offers the Accessibility set-up for pasting on behalf of a capability.
    std::function<void(core::Capability)> offerPasteSetup;
    // The capability actions the Search tab offers as commands, and how one runs.
    std::function<std::vector<quicksearch::QuickSearchAction>()> actions;
    std::function<void(core::Capability, const core::PluginAction&)> perform;
    std::function<void(const core::SettingsSection&)> openSettings;
    std::function<void()> openMainWindow;
};

class QuickSearchWiring {
public:
    // The wiring over the desktop's backends where the program reaches the desktop, over
    // simulated ones elsewhere; the input backend posts its pastes and reports outside clicks.
    static std::shared_ptr<QuickSearchWiring> make(bool reachesDesktop, platform::InputBackend* input,
                                                   const QString& desktopFileIdentifier,
                                                   foundation::ShellPreferences& shell, support::Scheduler& scheduler,
                                                   platform::Workspace* workspace, NotchNoticePresenting* notices);

    // `reachesDesktop`: the recent items and the application usage are kept in the product folder;
    // otherwise in a temporary folder of the wiring's own, so nothing of the user's is written.
    // `workspace`: the front window the panel gives the keyboard back to is read there; none (or
    // no panel window system): Qt alone shows and hides the panel. `notices` shows the copy, paste
    // and warning notices (none: they are not shown) and must outlive the wiring.
    QuickSearchWiring(QuickSearchBackends backends, foundation::ShellPreferences& shell,
                      support::Scheduler& scheduler, platform::Workspace* workspace, bool reachesDesktop,
                      NotchNoticePresenting* notices = nullptr);
    ~QuickSearchWiring();

    quicksearch::QuickSearchController& controller() const { return *m_controller; }
    quicksearch::QuickSearchModel& model() const { return *m_model; }
    quicksearch::SearchTabContent& searchTab() const { return *m_searchTab; }
    quicksearch::QuickSearchPanelHost& host() const { return *m_host; }

    // Starts reading the home folder and the applications; the hot key is registered by the module.
    void start();

    // The clipboard the panel pastes through (the clipboard history watches the same one).
    platform::Pasteboard& pasteboard() const { return *m_backends.pasteboard; }
    // The clipboard history that keeps the panel's own clipboard writes out of its list (held
    // weakly); none: no history.
    void setClipboardHistory(std::weak_ptr<quicksearch::QuickSearchClipboardHistory> history);

    // Whether a synthetic paste may be posted (Accessibility); answers false until set.
    void setCanPaste(std::function<bool()> canPaste);
    // Offers the Accessibility set-up for pasting on behalf of a capability.
    void setOfferPasteSetup(std::function<void(core::Capability)> offer);
    // The capability actions the Search tab offers as commands, and how one runs (through its
    // capability's module when that capability is on; the composition decides).
    void setPaletteActions(std::function<std::vector<quicksearch::QuickSearchAction>()> actions,
                           std::function<void(core::Capability, const core::PluginAction&)> perform);
    // Everything of the shell at once: pasting, actions, settings; the home folder is read once
    // the panel is first made, or a few seconds after this call.
    static void connectShell(const std::shared_ptr<QuickSearchWiring>& wiring, QuickSearchShellHooks hooks);
    quicksearch::QuickSearchPaste& paste() const { return *m_paste; }
    // The one text paster of the program: keyword expansion types through it too, so that one
    // clipboard writer and one restorer (paste().restorer()) serve every paste.
    shortcuts::TextPasting& textPaster() const { return *m_textPaster; }
    // Clicks elsewhere and switches to other applications while the panel shows.
    platform::PanelOutsideEvents* outsideEvents() const { return m_outsideEvents.get(); }

    // The panel as capabilities reach it, holding the wiring weakly (its clipboard strongly).
    static QuickSearchRoutes routes(const std::shared_ptr<QuickSearchWiring>& wiring);

private:
    QuickSearchBackends m_backends;
    std::unique_ptr<QTemporaryDir> m_storesFolder;
    std::unique_ptr<quicksearch::RecentItemStore> m_recentItems;
    std::unique_ptr<quicksearch::ApplicationUsageStore> m_applicationUsage;
    std::unique_ptr<QuickSearchFileSearchAdapter> m_fileSearch;
    std::unique_ptr<quicksearch::QuickSearchModel> m_model;
    std::unique_ptr<QuickSearchApplications> m_applications;
    std::unique_ptr<quicksearch::SearchTabContent> m_searchTab;
    std::unique_ptr<quicksearch::QuickSearchState> m_state;
    // Before the pasters, which tell it of their writes.
    std::unique_ptr<quicksearch::QuickSearchClipboardHistory> m_clipboardHistory;
    std::unique_ptr<shortcuts::PasteKeystrokes> m_keystrokes;
    std::unique_ptr<shortcuts::TextPasting> m_textPaster;
    std::unique_ptr<QuickSearchTextPaster> m_paster;
    std::unique_ptr<quicksearch::QuickSearchPaste> m_paste;
    std::unique_ptr<platform::PanelOutsideEvents> m_outsideEvents;
    std::unique_ptr<platform::PanelWindow> m_panelWindow;
    std::unique_ptr<quicksearch::QuickSearchPanelHost> m_host;
    std::unique_ptr<quicksearch::QuickSearchController> m_controller;
    bool m_started = false;
};

} // namespace vl::app
