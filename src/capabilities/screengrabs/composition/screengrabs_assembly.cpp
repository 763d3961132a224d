#include "capabilities/screengrabs/composition/screengrabs_assembly.h"

#include "capabilities/screengrabs/screen_grabs_descriptor.h"
#include "capabilities/screengrabs/settings/screengrabs_settings_page.h"
#include "capabilities/screengrabs/tab/screengrab_recording_rows.h"
#include "capabilities/screengrabs/tab/screengrab_thumbnails.h"
#include "foundation/product_paths.h"
#include "recording/control/recording_own_windows.h"
#include "recording/edit/recording_library.h"
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"
#include "core/shortcut_display.h"
#include "capabilities/screengrabs/composition/screengrabs_agent_share_assembly.h"
#include "capabilities/screengrabs/composition/screengrabs_display_numbers.h"
#include "capabilities/screengrabs/composition/screengrabs_recordings_library.h"
#include "capabilities/screengrabs/composition/screengrabs_review.h"
#include "capabilities/screengrabs/composition/screengrabs_screenshot_importing.h"
#include "capabilities/screengrabs/history/screengrab_history.h"

#include "capabilities/screengrabs/capture/x11_screenshot_runner.h"
#include "capabilities/screengrabs/watcher/screenshot_location_resolver.h"
#include "foundation/file_manager.h"
#include "foundation/trash_service.h"
#include "platform/capture/capture_engine.h"
#include "platform/overlay/overlay_window_system.h"
#include "platform/files/folder_events.h"
#include "platform/files/linux/inotify_folder_events.h"
#include "platform/files/trash.h"
#include "platform/imaging/linux/libheif_decoder.h"
#include "platform/user_defaults.h"
#include "platform/windowing/linux/x11_transparent_windows.h"
#include "platform/windowing/linux/x11_window_system.h"
#include "platform/activity/linux/dbus_process_activities.h"
#include "platform/capture/inert_recording_capture_system.h"
#include "platform/input/input_backend.h"
#include "platform/input/linux/keyboard_layout_factory.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/input/secure_input_state.h"
#include "recording/engine/input/system_recording_input.h"
#include "platform/media/media_engine.h"
#include "recording/engine/writing/recording_movie_writer.h"
#include "recording/control/recording_screen_layout.h"
#include "framework/notices/notch_notice_presenting.h"
#include "recording/control/recording_control.h"
#include "recording/control/recording_controls.h"
#include "recording/control/views/control_bar_view.h"
#include "settings/plugins/plugin_preference_store.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace vl::screengrabs {

namespace {

// The recording controller as ScreenGrabs drives it.
class ControllerRecording final : public RecordingControlling {
public:
    // `phaseChanged` hears every phase the controller enters.
    ControllerRecording(recording::RecordingControlEnvironment environment, app::CapabilityUpdateSafety safety,
                        std::function<void(const recording::RecordingPhase&)> phaseChanged)
        : m_control(std::make_unique<recording::RecordingControl>(std::move(environment)))
    {
        // While a take is counted down, started, running or finishing, quitting asks first.
        const core::ApplicationCriticalOperation take{QStringLiteral("screenRecordingInProgress"),
                                                      QStringLiteral("A screen recording is still in progress."),
                                                      screenRecordingQuitOutcome()};
        m_control->controller().observePhase([safety, take, phaseChanged](const recording::RecordingPhase& phase) {
            using K = recording::RecordingPhase::Kind;
            safety.mark(take, phase.kind != K::idle && phase.kind != K::picking);
            if (phaseChanged)
                phaseChanged(phase);
        });
    }
    bool isIdle() const override { return phase() == recording::RecordingPhase::Kind::idle; }
    bool isUnderWay() const override
    {
        return phase() != recording::RecordingPhase::Kind::idle && phase() != recording::RecordingPhase::Kind::picking;
    }
    void recordScreen() override { m_control->controller().recordScreen(); }
    void turnOff() override { static_cast<void>(m_control->controller().turnOff()); }
    void refresh(const app::CapabilityContext& context) override { m_control->refreshBindings(context); }
    void disable() override { m_control->disable(); }

private:
    recording::RecordingPhase::Kind phase() const { return m_control->controller().phase().kind; }
    std::unique_ptr<recording::RecordingControl> m_control;
};

QCoro::Task<void> awaitReviewSweep(std::weak_ptr<recording::RecordingReviewFlow> weakFlow,
                                   QPointer<ScreengrabsRecordingsLibrary> library)
{
    // A build asked for while the library still recovers waits for it: the sweep starts then.
    if (library && !library->library())
        co_await qCoro(library.data(), &ScreengrabsRecordingsLibrary::libraryMade);
    std::optional<QFuture<recording::RecordingExportRecovery>> sweeping;
    if (const auto flow = weakFlow.lock(); flow && flow->recovery())
        sweeping = *flow->recovery();
    if (sweeping)
        co_await *sweeping;
}

// What the recording of a desktop is made of, when the user first records: the capture module's
// X11 and PulseAudio capture system and the media module's writers, both opened now; the picker's
// stills from the ScreenGrabs grabber. Off the desktop nothing is captured.
struct RecordingDesktop {
    bool reachesDesktop = false;
    std::function<platform::ScreenGrabbing*()> grabber;
    std::shared_ptr<ScreengrabsRecordingsLibrary> library;
    app::MenuBarStatus* menuBarStatus = nullptr;
    std::function<std::unique_ptr<platform::OverlayWindowSystem>()> overlayWindows;
    std::shared_ptr<recording::RecordingReviewFlow> review;
    std::shared_ptr<platform::InputBackend> input;
    std::shared_ptr<platform::SecureInputState> secureInput;
    std::function<bool()> inputMonitoringGranted;
    // Whether a microphone can be recorded; none: it can.
    std::function<bool()> microphoneGranted;
    // Keystrokes' key display, held while a take shows shortcuts.
    std::shared_ptr<app::KeyDisplayExchange> keyDisplay;
    // Keeps a take stopped while recording went off (its folder copied where the desktop keeps
    // screenshots).
    ScreengrabHistory* history = nullptr;
    // Hears every phase of the recording: an agent document being built gives way to a take that
    // starts, and a take that ends without a review hands the keyboard back.
    std::function<void(const recording::RecordingPhase&)> phaseChanged;
};

// The take's input listening over the desktop's input backend, which it keeps while it lives.
std::shared_ptr<recording::RecordingInputListening> recordingInputOver(std::shared_ptr<platform::InputBackend> backend,
                                                                        std::function<bool()> granted)
{
    std::shared_ptr<recording::RecordingInputListening> listening =
        recording::makeRecordingInput(*backend, std::move(granted));
    recording::RecordingInputListening* held = listening.get();
    return std::shared_ptr<recording::RecordingInputListening>(held, [listening, backend](recording::RecordingInputListening*) mutable {
        listening.reset();
        backend.reset();
    });
}

// What a take reads of the desktop's input: key presses and clicks for its input track, presses
// for its click rings, whether a password field has the keyboard, and the layout that names keys;
// and what keeps the computer awake while it records.
void addDesktopInput(recording::RecordingControlEnvironment& env, const RecordingDesktop& desktop,
                     const std::shared_ptr<platform::RecordingCaptureSystem>& capture)
{
    env.activities = std::make_shared<platform::DBusProcessActivities>();
    if (const std::shared_ptr<platform::SecureInputState> secure = desktop.secureInput)
        env.secureInput = [secure] { return secure->isEnabled(); };
    const std::shared_ptr<platform::InputBackend> backend = desktop.input;
    if (!backend || backend->kind() != platform::InputBackendKind::x11)
        return;
    env.input = recordingInputOver(backend, desktop.inputMonitoringGranted ? desktop.inputMonitoringGranted
                                                                           : std::function<bool()>([] { return true; }));
    env.keyboardLayout = std::shared_ptr<platform::KeyboardLayoutTranslating>(platform::makeKeyboardLayout(backend->kind()));
    env.makePointerMonitor = [backend]() -> std::unique_ptr<platform::PointerEventMonitoring> {
        return std::make_unique<platform::PointerEventMonitor>(*backend);
    };
    // The capture module's own system draws the rings (the numbered displays only rename).
    env.showClick = [capture](QPoint global) { platform::addSystemCaptureClick(*capture, global); };
}

recording::RecordingControlEnvironment recordingEnvironment(platform::UserDefaults* defaults,
                                                            settings::PluginPreferenceStore* plugins,
                                                            support::Scheduler* scheduler,
                                                            app::NotchNoticePresenting* notices,
                                                            const RecordingDesktop& desktop)
{
    recording::RecordingControlEnvironment env;
    if (desktop.reachesDesktop) {
        platform::SystemRecordingCaptureSettings capture;
        capture.ownProcessID = qint32(QCoreApplication::applicationPid());
        // Which of the program's windows are recording controls and picker panels, for the
        // switches that keep them in or out of a take.
        capture.interfaceWindows = &recording::currentInterfaceWindows;
        const std::shared_ptr<platform::RecordingCaptureSystem> system =
            platform::makeSystemRecordingCapture(platform::DesktopSession::x11, capture);
        // Displays in the controls' numbers (Qt's screen order), not the capture's monitor names.
        env.capture = std::make_shared<NumberedDisplaysCapture>(system, &NumberedDisplaysCapture::qtScreens);
        env.transparentWindows = [] { return platform::x11FullyTransparentWindows(); };
        addDesktopInput(env, desktop, system);
    } else {
        env.capture = std::make_shared<platform::InertRecordingCaptureSystem>();
    }
    env.writers = std::make_shared<recording::MediaRecordingWriterFactory>(platform::systemMediaSystem());
    env.scheduler = scheduler;
    env.defaults = defaults;
    env.preferences = [plugins] {
        const QString folder = recording::RecordingPreferences::defaultCapturesFolder();
        if (!plugins)
            return recording::RecordingPreferences::read(
                [](const core::PluginPreference& p) { return p.defaultValue(); }, folder);
        return recording::RecordingPreferences::read(*plugins, folder);
    };
    env.saveSwitches = [plugins](const recording::RecordingSwitches& switches) {
        if (plugins)
            recording::RecordingPreferences::saveSwitches(switches, *plugins);
    };
    // Without a microphone the picker shows the voice switched off and says why, and the take
    // asks for none.
    env.microphoneAvailable = desktop.microphoneGranted ? desktop.microphoneGranted : std::function<bool()>([] { return true; });
    env.notices = notices;
    env.warn = [notices](const QString& message) {
        if (notices)
            notices->notify(message, QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 149, 0));
    };
    if (desktop.grabber) {
        env.grabStill = [grabber = desktop.grabber](const recording::RecordingScreen& screen, QImage& still) {
            platform::ScreenGrabbing* grabbing = grabber();
            const recording::RecordingScreenLayout layout = recording::RecordingScreenLayout::current();
            // A still that could not be read is none, never the last picker's.
            if (!grabbing || !grabbing->grabInto(layout.toTopLeft(screen.frame).toAlignedRect(), still))
                still = QImage();
        };
    }
    // A take kept while recording is off stays in its folder; the library lists it (a library
    // still recovering finds the folder when it loads).
    env.storeCapture = [library = desktop.library, history = desktop.history](const recording::RecordingCapture& capture) {
        if (library && library->library())
            library->library()->add(capture);
        // With no review to open, the take's folder is copied where the desktop keeps screenshots
        // at once (on a worker thread), as a review that keeps it would: whole, as the take left it.
        if (history)
            static_cast<void>(history->storeCapture(capture.folder));
    };
    env.openReview = [review = desktop.review](const recording::RecordingCapture& capture) { review->openReview(capture); };
    env.menuBar = app::CapabilityMenuBarStatus{desktop.menuBarStatus, core::Capability::screenshotTools};
    if (desktop.overlayWindows)
        env.overlayWindows = desktop.overlayWindows();
    if (const std::shared_ptr<app::KeyDisplayExchange> exchange = desktop.keyDisplay)
        env.keyDisplay = [exchange] {
            return exchange->recordingHold ? exchange->recordingHold() : std::unique_ptr<app::RecordingKeyDisplay>();
        };
    return env;
}

// The review flow's launch sweep: the export recovery, then the repair of agent folders, in every
// recordings folder, once the library's own recovery at launch is over (two recoveries never
// move the same files at once). Every agent-document build waits for it.
void startReviewSweep(const std::shared_ptr<recording::RecordingReviewFlow>& flow,
                      const std::shared_ptr<ScreengrabsRecordingsLibrary>& library, platform::UserDefaults* defaults,
                      const ScreengrabsAgentShare& agentShare)
{
    if (!library)
        return;
    const std::weak_ptr<recording::RecordingReviewFlow> weakFlow = flow;
    if (agentShare.setBeforeBuilding)
        agentShare.setBeforeBuilding([weakFlow, made = QPointer<ScreengrabsRecordingsLibrary>(library.get())] {
            return awaitReviewSweep(weakFlow, made);
        });
    const auto start = [weakFlow, library = std::weak_ptr(library), defaults] {
        const auto made = library.lock();
        const auto review = weakFlow.lock();
        if (!made || !made->library() || !review)
            return;
        QStringList folders{made->library()->capturesFolder()};
        if (defaults)
            folders << recording::RecordingLibrary::recordingsFolders(*defaults);
        folders.removeDuplicates();
        review->start(folders);
    };
    if (library->library())
        start();
    else
        QObject::connect(library.get(), &ScreengrabsRecordingsLibrary::libraryMade, library.get(), start);
}

} // namespace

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
    // The recordings library the tab lists, made when the tab first shows.
    std::unique_ptr<ScreengrabRecordingRows> recordings;
    std::shared_ptr<recording::RecordingReviewFlow> review;
    // Agent documents and share links for the tab, over the process's one set of services.
    ScreengrabsAgentShare agentShare;
    // The index as the recordings library's first-run import writes to it.
    std::shared_ptr<ScreenshotIndexImporting> screenshotImporting;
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
    if (assembly.recordingsLibrary) {
        // The library's first-run import moves the screenshots of old screenshot take folders here.
        backends->screenshotImporting = std::make_shared<ScreenshotIndexImporting>(*parts.screenshots);
        assembly.recordingsLibrary->setScreenshots(backends->screenshotImporting);
    }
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
    if (assembly.reachesDesktop)
        serviceEnvironment.screenshotsFolder = [resolver] { return resolver.screenshotsFolder(); };
    serviceEnvironment.events = backends->events.get();
    serviceEnvironment.scheduler = assembly.scheduler;
    serviceEnvironment.ingest = [history](const ScreenshotDirectoryEntry& entry) {
        return history->addScreenshot(entry.path, true);
    };
    serviceEnvironment.renamed = [history](const QString& from, const QString& to) { history->screenshotRenamed(from, to); };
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
    // The program records on an X11 session whose capture and media modules are beside it; they
    // are opened when the user first records, never at start.
    const bool recordingBuiltIn =
        assembly.reachesDesktop && platform::captureEngineIsPresent() && platform::mediaEngineIsPresent();
    recording.recordingBuiltIn = recordingBuiltIn;
    // The controller, its recorder and windows are made when the user first records, not at start.
    RecordingDesktop desktop;
    desktop.reachesDesktop = assembly.reachesDesktop;
    if (assembly.reachesDesktop)
        desktop.grabber = grabber;
    desktop.library = assembly.recordingsLibrary;
    desktop.menuBarStatus = assembly.menuBarStatus;
    if (assembly.reachesDesktop) {
        desktop.input = assembly.input;
        desktop.secureInput = assembly.secureInput;
        desktop.inputMonitoringGranted = assembly.inputMonitoringGranted;
        desktop.microphoneGranted = assembly.microphoneGranted;
    }
    if (assembly.reachesDesktop)
        desktop.overlayWindows = assembly.overlayWindows;
    desktop.keyDisplay = assembly.keyDisplay;
    ScreengrabsReviewParts review;
    review.showsWindow = assembly.reachesDesktop;
    review.pasteboard = assembly.pasteboard;
    review.clipboard = clipboard;
    review.front = assembly.front;
    review.trash = assembly.reachesDesktop ? foundation::AppTrash::live(std::make_shared<platform::SystemTrash>())
                                           : foundation::AppTrash::inert();
    review.context = assembly.readContext;
    review.library = assembly.recordingsLibrary;
    review.history = history;
    review.repositoriesFile = assembly.repositoriesFile;
    review.makePlayer = platform::systemMoviePlayerFactory();
    review.openReader = [media = platform::systemMediaSystem()](const QString& file) { return media->openFrameReader(file); };
    // The agent-document and share services come first: the review's export and Trash stop a
    // build of the take, and its sweep repairs the agent folders.
    backends->agentShare = assembleScreengrabsAgentShare(assembly);
    review.agentDocuments = backends->agentShare.reviewHooks;
    review.agentDocument = backends->agentShare.reviewAgentDocument;
    desktop.review = makeScreengrabsReviewFlow(std::move(review));
    desktop.history = history;
    desktop.phaseChanged = [stop = backends->agentShare.stopAgentDocumentsForTake,
                            review = std::weak_ptr(desktop.review)](const recording::RecordingPhase& phase) {
        using K = recording::RecordingPhase::Kind;
        if (phase.kind == K::starting && stop)
            stop();
        if (phase.kind == K::idle) {
            if (const auto flow = review.lock())
                flow->takeEnded();
        }
    };
    startReviewSweep(desktop.review, assembly.recordingsLibrary, assembly.defaults, backends->agentShare);
    recording.closeReview = [review = desktop.review] { review->closeReview(); };
    recording.quietReview = [review = desktop.review] { review->clearCloseRequest(); };
    recording.makeController = [defaults = assembly.defaults, plugins = assembly.plugins,
                                scheduler = assembly.scheduler, notices = assembly.notices,
                                safety = assembly.updateSafety, desktop]() {
        return std::unique_ptr<RecordingControlling>(
            new ControllerRecording(recordingEnvironment(defaults, plugins, scheduler, notices, desktop), safety,
                                    desktop.phaseChanged));
    };
    if (assembly.recordingsLibrary)
        recording.loadLibrary = [library = assembly.recordingsLibrary] { library->load(); };
    recording.stopAgentDocuments = backends->agentShare.stopAgentDocuments;
    recording.resumeShares = backends->agentShare.resumeShares;
    recording.stopShares = backends->agentShare.stopShares;
    parts.recording = std::make_unique<ScreengrabsRecording>(std::move(recording));
    backends->agentShare.followRecording([made = QPointer<ScreengrabsRecording>(parts.recording.get())] {
        return made && made->isRecordingUnderWay();
    });
    // Builds only while ScreenGrabs is on; once the module is gone, never.
    backends->agentShare.followScreenGrabs([made = QPointer<ScreengrabsRecording>(parts.recording.get())] {
        return made && made->isScreenGrabsOn();
    });
    // A take is under review from its capture until its review ends (it waits for the copy its
    // review makes) and its folder is copied, and while the review window shows it.
    backends->agentShare.followReviews([history, review = std::weak_ptr(desktop.review)](const QString& folder) {
        if (history->awaitingCopy().contains(QDir::cleanPath(folder)) || history->isCopying(folder))
            return true;
        const auto flow = review.lock();
        return flow && flow->isReviewing(folder);
    });
    // The rows of a take whose review ended are drawn again: its document may be offered now.
    desktop.review->onFinish = [documents = QPointer<ScreengrabAgentDocuments>(backends->agentShare.agentDocuments.get())](
                                   const recording::RecordingReviewOutcome&) {
        if (documents)
            Q_EMIT documents->changed();
    };
    parts.notices = assembly.notices;
    parts.systemShortcuts = assembly.systemShortcuts;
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
    parts.bindings = std::make_shared<const app::ShortcutBindingsReading*>(nullptr);
    ScreengrabsTabContent::Environment tab;
    tab.screenshots = index;
    if (const std::shared_ptr<ScreengrabsRecordingsLibrary> library = assembly.recordingsLibrary) {
        // The tab lists the one library of the program, the one finished takes are added to; it is
        // there once the launch recovery is over.
        ScreengrabRecordingRows::Borrowed borrowed;
        borrowed.library = [library] { return library->library(); };
        borrowed.load = [library] { library->load(); };
        backends->recordings = std::make_unique<ScreengrabRecordingRows>(std::move(borrowed));
        tab.recordings = backends->recordings.get();
    }
    tab.agentDocuments = backends->agentShare.agentDocuments.get();
    tab.shareLinks = backends->agentShare.shareLinks.get();
    tab.clipboard = clipboard;
    tab.openRecording = [review = std::weak_ptr(desktop.review)](const IndexedRecording& recording) {
        const auto flow = review.lock();
        return flow && flow->openSaved(recording.folder);
    };
    tab.copyScreenshot = [clipboard](const core::ScreenshotRecord& record) { return clipboard->copyScreenshot(record); };
    // The review's Trash: a recording trashed from the tab stops its agent-document build first,
    // and a failed move takes that stop back.
    tab.trash = desktop.review->agentDocumentActions();
    tab.quickLook = parts.preview.get();
    tab.showInFiles = assembly.showInFiles;
    tab.openDocument = assembly.openDocument;
    tab.notices = assembly.notices;
    tab.filter = assembly.paletteFilter;
    tab.isOn = assembly.isStoredOn;
    tab.scheduler = assembly.scheduler;
    tab.shortcutDisplay = [bindings = parts.bindings](const QString& identifier) -> std::optional<QString> {
        const auto shortcut = core::capabilityShortcutFromString(identifier);
        if (!*bindings || !shortcut)
            return std::nullopt;
        const auto binding = (*bindings)->capabilityBinding(*shortcut);
        if (!binding)
            return std::nullopt;
        return core::ShortcutDisplay::text(*binding);
    };
    ScreengrabThumbnails::shared().setDecoder(decoder);
    parts.tab = std::make_shared<ScreengrabsTabContent>(std::move(tab));
    if (const std::shared_ptr<ScreengrabsRecordingsLibrary> library = assembly.recordingsLibrary) {
        // A take added, removed or found changes what the tab lists.
        const QPointer<ScreengrabsTabContent> content(parts.tab.get());
        const auto follow = [content](recording::RecordingLibrary* made) {
            if (made && content)
                QObject::connect(made, &recording::RecordingLibrary::recordingsChanged, content.data(),
                                 &ScreengrabsTabContent::itemsChanged);
        };
        if (library->library())
            follow(library->library());
        else
            QObject::connect(library.get(), &ScreengrabsRecordingsLibrary::libraryMade, parts.tab.get(),
                             [follow, library = library.get()] { follow(library->library()); });
    }
    if (assembly.settingsFace) {
        // "Use Them for ScreenGrabs" asks the module, with the context as the model builds it now.
        auto takeOver = [moduleSlot, context = assembly.context] {
            if (!*moduleSlot || !context)
                return;
            if (const auto current = context(core::Capability::screenshotTools))
                (*moduleSlot)->takeOverSystemShortcuts(*current);
        };
        parts.settingsPage = [face = assembly.settingsFace, settings = parts.settings, service,
                              records = recordingBuiltIn, sharing = backends->agentShare.sharingContent,
                              takeOver]() -> QWidget* {
            const auto made = face();
            if (!made || !made->model)
                return nullptr;
            return makeScreengrabsSettingsPage(*made, *settings, *service, records, sharing ? sharing() : nullptr,
                                               takeOver);
        };
    }
    auto module = std::make_unique<ScreengrabsModule>(std::move(parts));
    *moduleSlot = module.get();
    // The backends live as long as the module.
    module->keepAlive = backends;
    backends->review = desktop.review;
    // The keys on screen stay out of every screenshot, also one that no key press started (the
    // set-up card's Try It). Keystrokes may be made after this module: the exchange is read then.
    if (const std::shared_ptr<app::KeyDisplayExchange> exchange = assembly.keyDisplay)
        module->willCapture = [exchange] {
            if (exchange->pauseForScreenshot)
                exchange->pauseForScreenshot();
        };
    return module;
}

} // namespace vl::screengrabs
