#include "capabilities/screengrabs/composition/screengrabs_assembly.h"

#include "capabilities/screengrabs/composition/screengrabs_recordings_library.h"

#include "capabilities/screengrabs/capture/x11_screenshot_runner.h"
#include "capabilities/screengrabs/watcher/screenshot_location_resolver.h"
#include "foundation/file_manager.h"
#include "foundation/trash_service.h"
#include "platform/capture/capture_engine.h"
#include "platform/files/folder_events.h"
#include "platform/files/linux/inotify_folder_events.h"
#include "platform/files/trash.h"
#include "platform/imaging/linux/libheif_decoder.h"
#include "platform/user_defaults.h"
#include "platform/windowing/linux/x11_window_system.h"

#include <QGuiApplication>
#include <QScreen>

namespace vl::screengrabs {

namespace {

// A clipboard side that keeps nothing, while Clipboard History is not in the program.
class AbsentScreenshotClipboard final : public core::ScreenshotClipboard {
public:
    bool sawChange(const QDateTime&) override { return true; }
    void addScreenshot(const core::ScreenshotRecord&, bool) override {}
    bool copyImageFile(const QString&) override { return false; }
    QStringList removeScreenshots(const QStringList&) override { return {}; }
    std::vector<core::ScreenshotRecord> screenCaptureRecords() const override { return {}; }
    int removeEntries(const QString&, const QSet<QString>&) override { return 0; }
};

// The preview window, made the first time something is shown in it.
class LazyScreengrabsPreview final : public ScreengrabsQuickLooking {
public:
    LazyScreengrabsPreview(foundation::FrontAppHandoff front, std::shared_ptr<const platform::ImageDecoding> decoder)
        : m_front(std::move(front))
        , m_decoder(std::move(decoder))
    {
    }
    void show(const QStringList& files) override
    {
        if (files.isEmpty())
            return;
        if (!m_window)
            m_window = std::make_unique<ScreengrabsPreview>(m_front, m_decoder);
        m_window->show(files);
    }

private:
    foundation::FrontAppHandoff m_front;
    std::shared_ptr<const platform::ImageDecoding> m_decoder;
    std::unique_ptr<ScreengrabsPreview> m_window;
};

// The desktop's backends, opened on first use and kept with the module.
struct ScreengrabsBackends {
    std::unique_ptr<platform::FolderEvents> events;
    std::unique_ptr<platform::ScreenGrabbing> grabber;
    std::unique_ptr<platform::X11WindowSystem> windows;
    bool triedGrabber = false;
    AbsentScreenshotClipboard absentClipboard;
};

} // namespace

std::unique_ptr<ScreengrabsModule> assembleScreengrabsModule(ScreengrabsAssembly assembly)
{
    auto backends = std::make_shared<ScreengrabsBackends>();
    if (assembly.reachesDesktop)
        backends->events = std::make_unique<platform::InotifyFolderEvents>();
    else
        backends->events = std::make_unique<platform::SimulatedFolderEvents>();
    const ScreenshotLocationResolver resolver = ScreenshotLocationResolver::standard();
    auto decoder = std::make_shared<platform::QtImageDecoder>(std::make_shared<platform::LibheifDecoder>());

    ScreengrabsModule::Parts parts;
    if (assembly.settings) {
        parts.settings = assembly.settings;
    } else {
        parts.ownedSettings = std::make_unique<ScreengrabsSettings>(*assembly.defaults);
        parts.settings = parts.ownedSettings.get();
    }
    ScreenshotIndex::Environment indexEnvironment;
    indexEnvironment.folder = assembly.screenshotsFolder;
    indexEnvironment.trash = assembly.reachesDesktop ? foundation::AppTrash::live(std::make_shared<platform::SystemTrash>()) : foundation::AppTrash::inert();
    parts.screenshots = std::make_unique<ScreenshotIndex>(std::move(indexEnvironment));
    if (assembly.setScreenshotHistory)
        assembly.setScreenshotHistory(parts.screenshots.get());
    core::ScreenshotClipboard* clipboard =
        assembly.screenshotClipboard ? assembly.screenshotClipboard() : nullptr;
    if (!clipboard)
        clipboard = &backends->absentClipboard;

    ScreengrabHistory::Environment historyEnvironment;
    historyEnvironment.screenshots = parts.screenshots.get();
    historyEnvironment.clipboard = clipboard;
    ScreengrabsSettings* settings = parts.settings;
    historyEnvironment.copiesToClipboard = [settings] { return settings->copiesScreenshotsToClipboard(); };
    // The desktop picks applications per type, not per file: nothing is marked.
    historyEnvironment.opensWithVellumet = [] { return false; };
    if (assembly.reachesDesktop)
        historyEnvironment.copies.emplace([resolver] { return resolver.copiesFolder(); }, foundation::FileManager::standard());
    historyEnvironment.notices = assembly.notices;
    parts.history = std::make_unique<ScreengrabHistory>(std::move(historyEnvironment));

    ScreengrabHistory* history = parts.history.get();
    ScreenshotService::Environment serviceEnvironment;
    serviceEnvironment.location = [resolver] { return resolver.resolve(); };
    serviceEnvironment.events = backends->events.get();
    serviceEnvironment.scheduler = assembly.scheduler;
    serviceEnvironment.ingest = [history](const ScreenshotDirectoryEntry& entry) {
        return history->addScreenshot(entry.path, true);
    };
    parts.service = std::make_unique<ScreenshotService>(std::move(serviceEnvironment));

    ScreenshotIndex* index = parts.screenshots.get();
    const auto grabber = [backends, reaches = assembly.reachesDesktop]() -> platform::ScreenGrabbing* {
        if (!reaches)
            return nullptr;
        if (!backends->triedGrabber) {
            backends->triedGrabber = true;
            // What capture links (MIT-SHM, Composite, libpulse) loads with its engine, now.
            backends->grabber = platform::connectSystemScreenGrabber();
            backends->windows = platform::X11WindowSystem::connect();
        }
        return backends->grabber.get();
    };
    auto runner = std::make_shared<X11ScreenshotRunner>(
        grabber, [backends]() -> platform::WindowSystem* { return backends->windows.get(); });
    parts.capturer = std::make_unique<ScreenshotCapturer>(ScreenshotCapturer::Environment{
        runner, [index] { return index->folder(); }, {},
        [backends, grabber] {
            grabber();
            return backends->windows ? int(backends->windows->screens().size()) : 1;
        },
        nullptr});

    ScreenshotEditorPresenter::Environment editor;
    editor.fallbackFolder = [resolver] { return resolver.copiesFolder(); };
    editor.screenshotsFolder = [index] { return index->folder(); };
    ScreenshotService* service = parts.service.get();
    editor.keepsEditedScreenshot = [history, service](const QString& path) { history->addCapturedScreenshot(path, service); };
    editor.pasteboard = assembly.pasteboard.get();
    editor.isOnScreen = assembly.reachesDesktop;
    editor.front = assembly.front;
    editor.notice = assembly.notices;
    editor.decoder = decoder;
    editor.availableGeometry = []() -> std::optional<QRect> {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->availableGeometry();
        return std::nullopt;
    };
    if (assembly.reachesDesktop)
        parts.preview = std::make_unique<LazyScreengrabsPreview>(assembly.front, decoder);
    else
        parts.preview = std::make_unique<InertScreengrabsQuickLook>();
    RecordingParts recording;
    recording.openSettings = assembly.openSettings;
    if (assembly.recordingsLibrary)
        recording.loadLibrary = [library = assembly.recordingsLibrary] { library->load(); };
    parts.recording = std::make_unique<ScreengrabsRecording>(std::move(recording));
    parts.notices = assembly.notices;
    parts.updateSafety = assembly.updateSafety;
    // X11 lets every client read the screen.
    parts.screenRecordingGranted = [] { return true; };
    parts.didRequestScreenRecording = assembly.didRequestScreenRecording;
    parts.requestScreenRecording = assembly.requestScreenRecording;
    parts.watchesScreenshotFolder = [](const app::CapabilityContext& context) {
        return context.isEnabled(core::Capability::clipboardHistory);
    };
    parts.setPaletteEditImage = assembly.setPaletteEditImage;
    parts.showInFiles = assembly.showInFiles;
    parts.releaseIndex = [set = assembly.setScreenshotHistory] {
        if (set)
            set(nullptr);
    };
    // The module is made below; the presenter reaches it through this pointer.
    auto moduleSlot = std::make_shared<QPointer<ScreengrabsModule>>();
    editor.editingChanged = [moduleSlot](bool open) {
        if (*moduleSlot)
            (*moduleSlot)->editorUnsavedChangesChanged(open);
    };
    parts.editor = std::make_unique<ScreenshotEditorPresenter>(std::move(editor));
    auto module = std::make_unique<ScreengrabsModule>(std::move(parts));
    *moduleSlot = module.get();
    // The backends live as long as the module.
    module->keepAlive = backends;
    return module;
}

} // namespace vl::screengrabs
