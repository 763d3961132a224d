#include "capabilities/clipboard/clipboard_history_factory.h"

#include "capabilities/clipboard/clipboard_history_descriptor.h"
#include "capabilities/clipboard/clipboard_history_module.h"
#include "capabilities/clipboard/screenshot_folder_lookup.h"
#include "foundation/shell_preferences.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/workspace/workspace.h"
#include "quicksearch/items/quick_search_filter.h"
#include "quicksearch/items/paste_seams.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <chrono>

namespace vl::clipboard {

namespace {

// The panel's clipboard writes go through the history, which keeps them out of its list.
class PanelClipboardHistory final : public quicksearch::QuickSearchClipboardHistory {
public:
    explicit PanelClipboardHistory(ClipboardHistoryService* history)
        : m_history(history)
    {
    }
    bool writeEntryToPasteboard(const ClipboardEntry& entry, bool refile) override
    {
        return m_history && m_history->writeToPasteboard(entry, refile);
    }
    void ignoreCurrentChange() override
    {
        if (m_history)
            m_history->ignoreCurrentContents();
    }

private:
    QPointer<ClipboardHistoryService> m_history;
};

// What the module stands on, torn down after it: the temporary folder and the simulated
// clipboard off the desktop, and the panel's clipboard the history watches.
struct ClipboardServices {
    std::shared_ptr<platform::Pasteboard> panelPasteboard;
    std::shared_ptr<PanelClipboardHistory> panelHistory;
    std::unique_ptr<platform::SimulatedPasteboard> ownPasteboard;
    std::unique_ptr<QTemporaryDir> folder;
    // The screenshots the history recognises: those in the desktop's screenshot folder.
    std::unique_ptr<clipboard::ScreenshotFolderLookup> screenshots;
};

std::optional<clipboard::ClipboardSourceApp> sourceApp(const platform::RunningApplication& application)
{
    if (application.name.isEmpty())
        return std::nullopt;
    clipboard::ClipboardSourceApp app;
    app.name = application.name;
    if (!application.bundleIdentifier.isEmpty())
        app.bundleIdentifier = application.bundleIdentifier;
    return app;
}

clipboard::ClipboardSourceAppReader workspaceReader(std::shared_ptr<platform::Workspace> workspace)
{
    clipboard::ClipboardSourceAppReader reader;
    // The front application, read when a copy asks for it and kept until the active window
    // changes. This program itself never counts: what the history records is another program's.
    using FrontCache = std::optional<std::optional<clipboard::ClipboardSourceApp>>;
    auto cache = std::make_shared<FrontCache>();
    if (workspace) {
        const auto forget = [weak = std::weak_ptr<FrontCache>(cache)] {
            if (const auto held = weak.lock())
                held->reset();
        };
        QObject::connect(workspace.get(), &platform::Workspace::activeWindowChanged, workspace.get(), forget);
        QObject::connect(workspace.get(), &platform::Workspace::frontmostApplicationChanged, workspace.get(), forget);
    }
    reader.frontmost = [workspace, cache]() -> std::optional<clipboard::ClipboardSourceApp> {
        if (!workspace)
            return std::nullopt;
        if (!*cache) {
            const auto front = workspace->frontmostApplication();
            *cache = front && front->pid != QCoreApplication::applicationPid() ? sourceApp(*front) : std::nullopt;
        }
        return **cache;
    };
    reader.application = [workspace](const QString& identifier) -> std::optional<clipboard::ClipboardSourceApp> {
        if (!workspace)
            return std::nullopt;
        for (const platform::RunningApplication& running : workspace->runningApplications()) {
            if (running.bundleIdentifier == identifier)
                return sourceApp(running);
        }
        return std::nullopt;
    };
    reader.uptime = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    return reader;
}

std::optional<clipboard::ClipboardTabFilter> tabFilter(quicksearch::QuickSearchFilter filter)
{
    using F = quicksearch::QuickSearchFilter;
    switch (filter) {
    case F::text: return clipboard::ClipboardTabFilter::text;
    case F::images: return clipboard::ClipboardTabFilter::images;
    case F::links: return clipboard::ClipboardTabFilter::links;
    case F::today: return clipboard::ClipboardTabFilter::today;
    case F::thisWeek: return clipboard::ClipboardTabFilter::thisWeek;
    default: return clipboard::ClipboardTabFilter::other;
    }
}

} // namespace

std::shared_ptr<app::CapabilityModule> makeClipboardHistoryModule(const app::CapabilityServices& shared)
{
    auto services = std::make_shared<ClipboardServices>();
    services->panelPasteboard = shared.quickSearch.pasteboard;
    platform::Pasteboard* pasteboard = services->panelPasteboard.get();
    if (!pasteboard) {
        services->ownPasteboard = std::make_unique<platform::SimulatedPasteboard>();
        pasteboard = services->ownPasteboard.get();
    }

    clipboard::ClipboardHistoryService::Environment environment;
    environment.pasteboard = pasteboard;
    environment.scheduler = shared.scheduler;
    environment.reader = workspaceReader(shared.workspace);
    if (shared.reachesDesktop) {
        environment.imageWriter = clipboard::ClipboardHistoryService::backgroundImageWriter();
    } else {
        services->folder = std::make_unique<QTemporaryDir>();
        environment.storagePath = services->folder->filePath(QStringLiteral("clipboard-history.json"));
        environment.mediaFolder = services->folder->filePath(QStringLiteral("media"));
    }
    auto* service = new clipboard::ClipboardHistoryService(std::move(environment));
    // The service goes first, the clipboard it watches after it.
    std::shared_ptr<clipboard::ClipboardHistoryService> history(service, [services](clipboard::ClipboardHistoryService* held) {
        delete held;
    });
    if (shared.quickSearch.setClipboardHistory) {
        services->panelHistory = std::make_shared<PanelClipboardHistory>(service);
        shared.quickSearch.setClipboardHistory(services->panelHistory);
    }
    if (shared.reachesDesktop) {
        services->screenshots =
            std::make_unique<clipboard::ScreenshotFolderLookup>(clipboard::ScreenshotFolderLookup::defaultFolder());
        service->setScreenshotHistory(services->screenshots.get());
    }
    // ScreenGrabs (made after this) takes the screenshot side and answers with its index; without
    // it the history keeps the lookup over the desktop's screenshot folder.
    if (shared.screenshots) {
        const QPointer<clipboard::ClipboardHistoryService> weak(service);
        shared.screenshots->clipboard = [weak]() -> core::ScreenshotClipboard* { return weak.data(); };
        shared.screenshots->setLookup = [weak, services](core::ScreenshotHistoryLookup* lookup) {
            if (weak)
                weak->setScreenshotHistory(lookup ? lookup : services->screenshots.get());
        };
    }

    const app::QuickSearchRoutes& panel = shared.quickSearch;
    clipboard::ClipboardTabContent::Environment tab;
    tab.clipboard = service;
    tab.tab = clipboard::clipboardHistoryDescriptor().paletteTab->tab;
    tab.filter = [filter = panel.filter]() -> std::optional<clipboard::ClipboardTabFilter> {
        const auto current = filter ? filter() : std::nullopt;
        return current ? tabFilter(*current) : std::nullopt;
    };
    tab.isScreenGrabsOn = [isStoredEnabled = shared.isStoredEnabled] {
        return isStoredEnabled(core::Capability::screenshotTools);
    };

    clipboard::ClipboardHistoryModule::Environment moduleEnvironment;
    moduleEnvironment.clipboard = history;
    moduleEnvironment.clipboardTab = std::make_unique<clipboard::ClipboardTabContent>(std::move(tab));
    const core::QuickSearchTab clipboardTab = clipboard::clipboardHistoryDescriptor().paletteTab->tab;
    moduleEnvironment.panelOf = [panel, clipboardTab](const app::CapabilityContext&)
        -> std::optional<clipboard::ClipboardPanel> {
        if (!panel.exists())
            return std::nullopt;
        return clipboard::ClipboardPanel{
            [panel, clipboardTab] { panel.open(clipboardTab); },
            [panel, clipboardTab] { panel.toggle(clipboardTab); },
            [panel, clipboardTab] { panel.closeIfShowing(clipboardTab); },
        };
    };
    return std::make_shared<clipboard::ClipboardHistoryModule>(std::move(moduleEnvironment));
}

} // namespace vl::clipboard
