// How ScreenGrabs wires the review flow into the program, over real take folders: the capture
// context reader's desktop parts; the launch sweep started with the module once the library has
// recovered; the Trash of the tab and the review's export stopping a running agent-document build
// of the take (and a failed move taking the stop back); and the recordings library listing a take
// with the length its review exported.
#include "capabilities/screengrabs/composition/screengrabs_agent_share_assembly.h"
#include "capabilities/screengrabs/composition/screengrabs_assembly.h"
#include "capabilities/screengrabs/composition/screengrabs_recordings_library.h"
#include "capabilities/screengrabs/composition/screengrabs_review.h"
#include "capabilities/screengrabs/history/screengrab_history.h"
#include "capabilities/screengrabs/screen_grabs_descriptor.h"
#include "capabilities/screengrabs/screengrabs_module.h"
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"

#include "agentdocs/agent_document_jobs.h"
#include "agentdocs/agent_document_preparation.h"
#include "common/await_task.h"
#include "common/test_support.h"
#include "core/capability_catalog.h"
#include "core/capability_fixture.h"
#include "foundation/file_manager.h"
#include "foundation/trash_service.h"
#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/applications/linux/gio_application_catalog.h"
#include "platform/media/media_system.h"
#include "platform/media/simulated_movie_player.h"
#include "platform/user_defaults.h"
#include "platform/workspace/simulated_workspace.h"
#include "recording/edit/recording_library.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_window_controller.h"
#include "speech/agent_speech_model.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

void writeWiringFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// meta.json of a one-display take of `seconds` with its movie "video-1.mov".
QByteArray wiringMeta(double seconds, const char* tracks = R"(["video"])")
{
    return QStringLiteral(R"({"version": 1, "startedAt": "2026-12-15T10:00:00Z", "target": "display", "duration": %1,
                              "displayCount": 1, "videos": [{"file": "video-1.mov", "width": 320, "height": 240,
                              "tracks": %2, "duration": %1}]})")
        .arg(seconds)
        .arg(QString::fromLatin1(tracks))
        .toUtf8();
}

recording::RecordingCapture wiringCapture(const QString& folder, double seconds)
{
    recording::RecordingVideo video;
    video.file = folder + QStringLiteral("/video-1.mov");
    video.pixelWidth = 320;
    video.pixelHeight = 240;
    video.duration = seconds;
    return recording::RecordingCapture{folder, {video}, seconds, std::nullopt, {}};
}

// ---- the capture context ---------------------------------------------------------------------

TEST(ScreengrabsContextPartsTest, TheDesktopReaderKnowsTheBrowsersAndReadsPagesThroughAtspi)
{
    platform::SimulatedWorkspace workspace;
    const auto desktop = screengrabsContextParts(&workspace, 4242, true);
    EXPECT_EQ(desktop.workspace, &workspace);
    EXPECT_EQ(desktop.ownProcessID, 4242);
    ASSERT_TRUE(desktop.webBrowsers && desktop.isTrusted);
    // The browsers are the desktop's https handlers, by desktop id.
    const QSet<QString> browsers = desktop.webBrowsers();
    EXPECT_EQ(browsers, platform::GioApplicationCatalog::handlerIds(QStringLiteral("x-scheme-handler/https")));
    if (QFile::exists(QStringLiteral("/usr/share/applications/chromium.desktop"))) {
        EXPECT_TRUE(browsers.contains(QStringLiteral("chromium")));
    }
    for (const QString& id : browsers)
        EXPECT_FALSE(id.endsWith(QStringLiteral(".desktop"))) << id.toStdString();
    EXPECT_NE(dynamic_cast<platform::AtspiAccessibility*>(desktop.accessibility.get()), nullptr);

    // Off the desktop no page is read, whatever is in front.
    const auto offDesktop = screengrabsContextParts(&workspace, 4242, false);
    EXPECT_FALSE(offDesktop.isTrusted());
    EXPECT_EQ(offDesktop.accessibility, nullptr);

    // The front application's desktop id and name reach the context; no page is read off the
    // desktop, not even a browser's; this program in front gives nothing.
    workspace.launch({77, QStringLiteral("Chromium"), QStringLiteral("chromium"), QStringLiteral("chromium")});
    workspace.launch({4242, QStringLiteral("Vellumet"), QStringLiteral("vellumet"), QStringLiteral("vellumet")});
    workspace.openWindow({7701, 77, {}, {}, QStringLiteral("A page")});
    const auto reader = recording::RecordingCaptureContextReader::system(offDesktop);
    const recording::RecordingCaptureContext read = test::awaitTask(reader.read());
    EXPECT_EQ(read.appBundleIdentifier, QStringLiteral("chromium"));
    EXPECT_EQ(read.appName, QStringLiteral("Chromium"));
    EXPECT_FALSE(read.domain);
    EXPECT_FALSE(read.devHost);
    workspace.openWindow({424201, 4242, {}, {}, QStringLiteral("Edit Recording")});
    EXPECT_EQ(test::awaitTask(reader.read()), recording::RecordingCaptureContext::empty());
}

// ---- the agent-document stops ------------------------------------------------------------------

class ScreengrabsReviewAgentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        take = dir.filePath(QStringLiteral("recordings/1797400401"));
        writeWiringFile(take + QStringLiteral("/video-1.mov"), "not a movie");
        writeWiringFile(take + QStringLiteral("/meta.json"), wiringMeta(3));
        jobs.onEnd = [this](const QString& folder, const agentdocs::AgentDocumentEnd& end) {
            preparation.jobEnded(folder, end);
        };
        // A build that runs until it is stopped.
        jobs.build = [finish = buildsFinish](QString, agentdocs::AgentDocumentJob::Progress,
                                             support::CancellationToken cancel) -> QCoro::Task<QString> {
            const std::shared_ptr<bool> finished = finish;
            while (!*finished) {
                if (cancel.isCancelled())
                    throw agentdocs::AgentDocumentCancelled();
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            }
            throw agentdocs::AgentDocumentFailureError(agentdocs::AgentDocumentFailure::diskFull);
        };
        ScreengrabsReviewParts parts;
        parts.showsWindow = false;
        parts.trash = foundation::AppTrash([this](const QString& folder, foundation::OwnTrashPlacement) {
            // The build was stopped before the folder moves.
            trashed << folder + (jobs.running() ? QStringLiteral(" while building") : QString());
            if (trashRefuses)
                throw foundation::TrashUnavailable();
            QDir(folder).removeRecursively();
        });
        parts.makePlayer = [this] { return std::make_unique<platform::SimulatedMoviePlayer>(scheduler, 3); };
        parts.openReader = [](const QString&) -> std::unique_ptr<platform::FrameReader> {
            throw platform::MediaError(platform::MediaError::Kind::failed, "no frames in this test");
        };
        parts.agentDocuments = [this](recording::RecordingReviewFlowHooks& hooks) {
            fillReviewAgentHooks(hooks, jobs, preparation, nullptr);
        };
        flow = makeScreengrabsReviewFlow(std::move(parts));
    }
    void TearDown() override
    {
        *buildsFinish = true;
        EXPECT_TRUE(test::waitUntil([this] { return !jobs.running(); }));
    }

    std::optional<agentdocs::AgentDocumentEnd> endOf(const QString& folder) const
    {
        const auto end = jobs.ends().constFind(agentdocs::AgentDocumentJobs::standardized(folder));
        return end == jobs.ends().constEnd() ? std::nullopt : std::optional(*end);
    }
    void startBuilding()
    {
        jobs.start(take);
        ASSERT_TRUE(test::waitUntil([this] { return jobs.running().has_value(); }));
    }

    QTemporaryDir dir;
    QString take;
    support::ManualScheduler scheduler;
    speech::InstalledAgentSpeechModel model;
    agentdocs::AgentDocumentJobs jobs{agentdocs::AgentDocumentTools{}};
    agentdocs::AgentDocumentPreparation preparation{jobs, model};
    std::shared_ptr<bool> buildsFinish = std::make_shared<bool>(false);
    QStringList trashed;
    bool trashRefuses = false;
    std::shared_ptr<recording::RecordingReviewFlow> flow;
};

TEST_F(ScreengrabsReviewAgentTest, TheTabsTrashStopsTheBuildFirstAndAFailedMoveTakesTheStopBack)
{
    ScreengrabsTabContent::Environment environment;
    environment.trash = flow->agentDocumentActions();
    environment.tab = screenGrabsDescriptor().paletteTab->tab;
    ScreengrabsTabContent tab(std::move(environment));
    IndexedRecording recording;
    recording.id = QUuid::createUuid();
    recording.folder = take;
    recording.videos = {{QStringLiteral("video-1.mov"), std::nullopt}};

    // A refused move: the build was stopped for it, and that stop is taken back.
    startBuilding();
    trashRefuses = true;
    tab.trashRecording(recording);
    ASSERT_TRUE(test::waitUntil([this] { return !jobs.running(); }));
    EXPECT_EQ(endOf(take), agentdocs::AgentDocumentEnd::stopped(agentdocs::AgentDocumentStopReason::cancelled));
    EXPECT_TRUE(QFileInfo::exists(take));

    // The move: the build is stopped for the Trash before the folder goes.
    startBuilding();
    trashRefuses = false;
    tab.trashRecording(recording);
    ASSERT_TRUE(test::waitUntil([this] { return !jobs.running(); }));
    EXPECT_EQ(endOf(take), agentdocs::AgentDocumentEnd::stopped(agentdocs::AgentDocumentStopReason::movedToTrash));
    EXPECT_FALSE(QFileInfo::exists(take));
    EXPECT_EQ(trashed, (QStringList{take + QStringLiteral(" while building"), take + QStringLiteral(" while building")}));
}

TEST_F(ScreengrabsReviewAgentTest, TheExportAwaitsTheStoppedBuildBeforeTouchingTheTake)
{
    startBuilding();
    const recording::RecordingEditExport exporter = flow->reviewExport();
    recording::RecordingEdits edits;
    edits.duration = 3;
    edits.trim = {0, 2};
    edits.displays = {recording::RecordingDisplayEdits{}};
    // The movie is no movie: the export fails, but only after the build has ended.
    EXPECT_THROW(test::awaitTask(exporter.run(wiringCapture(take, 3), edits,
                                              std::make_shared<recording::RecordingExportCancellation>(),
                                              [](double) {})),
                 std::exception);
    EXPECT_FALSE(jobs.running());
    EXPECT_EQ(endOf(take), agentdocs::AgentDocumentEnd::stopped(agentdocs::AgentDocumentStopReason::exported));
}

// ---- the launch sweep --------------------------------------------------------------------------

TEST(ScreengrabsReviewSweepTest, TheModuleSweepsEveryRecordingsFolderOnceTheLibraryHasRecovered)
{
    auto descriptors = vl::test::fixtureDescriptors();
    for (auto& descriptor : descriptors)
        if (descriptor.capability == core::Capability::screenshotTools)
            descriptor = screenGrabsDescriptor();
    core::CapabilityCatalog::resetForTesting();
    core::CapabilityCatalog::registerDescriptors(descriptors);

    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    const QString captures = dir.filePath(QStringLiteral("screengrabs/recordings"));
    const QString extra = dir.filePath(QStringLiteral("Elsewhere"));
    defaults.set(recording::RecordingLibrary::foldersKey, QStringList{extra});
    // An export cut short in one take, a build cut short in another folder's take.
    const QString exported = captures + QStringLiteral("/1797400501");
    writeWiringFile(exported + QStringLiteral("/meta.json"), wiringMeta(3));
    writeWiringFile(exported + QStringLiteral("/video-1.mov"), "as recorded");
    writeWiringFile(exported + QStringLiteral("/.video-1.editing.mov"), "half written");
    const QString built = extra + QStringLiteral("/1797400502");
    writeWiringFile(built + QStringLiteral("/meta.json"), wiringMeta(3));
    writeWiringFile(built + QStringLiteral("/video-1.mov"), "as recorded");
    QDir().mkpath(built + QStringLiteral("/.agent-building/frames"));

    ScreengrabsRecordingsLibrary::Environment libraryEnvironment;
    libraryEnvironment.library.storageFile = dir.filePath(QStringLiteral("screengrabs/recordings.json"));
    libraryEnvironment.library.capturesFolder = captures;
    libraryEnvironment.library.posterFolder = dir.filePath(QStringLiteral("posters"));
    libraryEnvironment.library.defaults = &defaults;
    libraryEnvironment.recoveryFolders = {captures};
    auto library = std::make_shared<ScreengrabsRecordingsLibrary>(std::move(libraryEnvironment));
    library->start();

    support::ManualScheduler scheduler;
    ScreengrabsAssembly assembly;
    assembly.defaults = &defaults;
    assembly.scheduler = &scheduler;
    assembly.screenshotsFolder = dir.filePath(QStringLiteral("screengrabs/screenshots"));
    assembly.recordingsLibrary = library;
    const std::unique_ptr<ScreengrabsModule> module = assembleScreengrabsModule(std::move(assembly));

    // Nothing else asks: the module's start alone sweeps both folders.
    ASSERT_TRUE(test::waitUntil([&] { return !QFileInfo::exists(built + QStringLiteral("/.agent-building")); }));
    EXPECT_FALSE(QFileInfo::exists(exported + QStringLiteral("/.video-1.editing.mov")));
    EXPECT_TRUE(QFileInfo::exists(exported + QStringLiteral("/video-1.mov")));
    EXPECT_TRUE(QFileInfo::exists(built + QStringLiteral("/video-1.mov")));
}

// The first run's import moves the screenshots kept in the screenshot take folders of earlier
// versions into the module's screenshot index, once.
TEST(ScreengrabsScreenshotImportTest, TheFirstRunImportMovesOldScreenshotsIntoTheIndex)
{
    auto descriptors = vl::test::fixtureDescriptors();
    for (auto& descriptor : descriptors)
        if (descriptor.capability == core::Capability::screenshotTools)
            descriptor = screenGrabsDescriptor();
    core::CapabilityCatalog::resetForTesting();
    core::CapabilityCatalog::registerDescriptors(descriptors);

    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    const QString captures = dir.filePath(QStringLiteral("screengrabs/recordings"));
    const QString old = captures + QStringLiteral("/1741079702");
    writeWiringFile(old + QStringLiteral("/meta.json"), R"({"startedAt": "2025-03-04T09:15:02Z", "kind": "screenshot"})");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    ASSERT_TRUE(image.save(old + QStringLiteral("/screenshot-1.png")));

    ScreengrabsRecordingsLibrary::Environment libraryEnvironment;
    libraryEnvironment.library.storageFile = dir.filePath(QStringLiteral("screengrabs/recordings.json"));
    libraryEnvironment.library.capturesFolder = captures;
    libraryEnvironment.library.posterFolder = dir.filePath(QStringLiteral("posters"));
    libraryEnvironment.library.defaults = &defaults;
    libraryEnvironment.recoveryFolders = {captures};
    auto library = std::make_shared<ScreengrabsRecordingsLibrary>(std::move(libraryEnvironment));
    library->start();

    support::ManualScheduler scheduler;
    ScreengrabsAssembly assembly;
    assembly.defaults = &defaults;
    assembly.scheduler = &scheduler;
    assembly.screenshotsFolder = dir.filePath(QStringLiteral("screengrabs/screenshots"));
    assembly.recordingsLibrary = library;
    const std::unique_ptr<ScreengrabsModule> module = assembleScreengrabsModule(std::move(assembly));
    ASSERT_TRUE(module->screenshots().screenshots().empty());

    support::ScopedLogCapture log;
    library->load();
    ASSERT_TRUE(test::waitUntil([&] { return !module->screenshots().screenshots().empty(); }));
    ASSERT_EQ(module->screenshots().screenshots().size(), 1u);
    const IndexedScreenshot imported = module->screenshots().screenshots().front();
    EXPECT_EQ(imported.entry.capturedAt, QDateTime::fromString(QStringLiteral("2025-03-04T09:15:02Z"), Qt::ISODate));
    EXPECT_TRUE(QFileInfo::exists(imported.path));
    EXPECT_TRUE(imported.path.startsWith(dir.filePath(QStringLiteral("screengrabs/screenshots/"))));
    EXPECT_TRUE(log.messages(QStringLiteral("screencast")).contains(QStringLiteral("recordings imported recordings=0 screenshots=1")))
        << log.messages().join(u'\n').toStdString();
}

// ---- the library hears the review --------------------------------------------------------------

bool runWiringTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

TEST(ScreengrabsReviewLibraryTest, ATakeCutInItsReviewIsListedWithItsNewLength)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    const QString captures = dir.filePath(QStringLiteral("screengrabs/recordings"));
    const QString take = captures + QStringLiteral("/1797400601");
    QDir().mkpath(take);
    ASSERT_TRUE(runWiringTool(QStringLiteral("ffmpeg"),
                              {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=30:duration=6", "-f",
                               "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=6", "-c:v", "libx264",
                               "-preset", "ultrafast", "-g", "30", "-bf", "0", "-pix_fmt", "yuv420p", "-c:a", "aac",
                               take + QStringLiteral("/video-1.mov")}));
    writeWiringFile(take + QStringLiteral("/meta.json"), wiringMeta(6, R"(["video", "microphone"])"));

    ScreengrabsRecordingsLibrary::Environment libraryEnvironment;
    libraryEnvironment.library.storageFile = dir.filePath(QStringLiteral("screengrabs/recordings.json"));
    libraryEnvironment.library.capturesFolder = captures;
    libraryEnvironment.library.posterFolder = dir.filePath(QStringLiteral("posters"));
    libraryEnvironment.library.defaults = &defaults;
    libraryEnvironment.recoveryFolders = {captures};
    auto library = std::make_shared<ScreengrabsRecordingsLibrary>(std::move(libraryEnvironment));
    library->load();
    ASSERT_TRUE(test::waitUntil([&] { return library->library() != nullptr; }));

    support::ManualScheduler scheduler;
    ScreengrabsReviewParts parts;
    parts.showsWindow = true;
    parts.library = library;
    parts.repositoriesFile = dir.filePath(QStringLiteral("screengrabs/screencast-repositories.json"));
    parts.makePlayer = [&scheduler] { return std::make_unique<platform::SimulatedMoviePlayer>(scheduler, 6); };
    parts.openReader = [](const QString&) -> std::unique_ptr<platform::FrameReader> {
        throw platform::MediaError(platform::MediaError::Kind::failed, "no frames in this test");
    };
    const auto flow = makeScreengrabsReviewFlow(std::move(parts));
    const auto listed = [&]() -> std::optional<double> {
        for (const recording::IndexedRecording& entry : library->library()->recordings())
            if (QDir::cleanPath(entry.folder) == QDir::cleanPath(take))
                return entry.duration;
        return std::nullopt;
    };

    ASSERT_TRUE(flow->openSaved(take));
    ASSERT_TRUE(test::waitUntil([&] { return flow->windowController()->model() != nullptr; }));
    // The library may have found the take on its own, as recorded.
    if (const auto before = listed()) {
        EXPECT_NEAR(*before, 6.0, 0.1);
    }
    auto* model = dynamic_cast<recording::RecordingReviewModel*>(flow->windowController()->model());
    ASSERT_NE(model, nullptr);
    model->markIn(2);
    model->markOut(4);
    model->cutSection(*model->trimSelection());
    test::awaitTask(model->save(false, true, true, std::nullopt));

    ASSERT_TRUE(test::waitUntil([&] { return listed().has_value(); }));
    EXPECT_NEAR(*listed(), 4.0, 0.1);
    QFile index(dir.filePath(QStringLiteral("screengrabs/recordings.json")));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_TRUE(index.readAll().contains("1797400601"));
}

} // namespace
} // namespace vl::screengrabs
