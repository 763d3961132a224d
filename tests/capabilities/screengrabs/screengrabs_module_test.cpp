#include "capabilities/screengrabs/composition/screengrabs_assembly.h"
#include "capabilities/screengrabs/editor/screenshot_editor_canvas.h"
#include "capabilities/screengrabs/editor/screenshot_editor_window.h"
#include "capabilities/screengrabs/screengrabs_module.h"
#include "capabilities/screengrabs/tab/screengrabs_tab_content.h"

#include "common/test_support.h"
#include "core/capability_catalog.h"
#include "core/shortcut_binding.h"
#include "foundation/global_shortcut_coordinator.h"
#include "framework/notices/notch_notice_presenting.h"
#include "onboarding/first_launch_guide.h"
#include "platform/files/folder_events.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/user_defaults.h"
#include "recording/engine/model/recording_metadata.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

class ModuleTestHotKeys final : public foundation::GlobalHotKeyRegistering {
public:
    explicit ModuleTestHotKeys(std::map<quint32, core::ShortcutBinding>* active)
        : m_active(active)
    {
    }
    foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return foundation::GlobalHotKeyRegistrationScope::systemWide;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32 identifier, const core::ShortcutBinding& binding) override
    {
        (*m_active)[identifier] = binding;
        return true;
    }
    void unregisterHotKey(quint32 identifier) override { m_active->erase(identifier); }

private:
    std::map<quint32, core::ShortcutBinding>* m_active;
};

class ModuleTestBindings final : public app::ShortcutBindingsReading {
public:
    std::map<QString, core::ShortcutBinding> capabilityShortcuts() const override { return map; }
    std::map<QString, core::ShortcutBinding> windowShortcuts() const override { return {}; }
    std::map<QString, core::ShortcutBinding> map;
};

class ModuleTestClipboard final : public core::ScreenshotClipboard {
public:
    bool sawChange(const QDateTime&) override { return false; }
    void addScreenshot(const core::ScreenshotRecord& record, bool copies) override { added.push_back({record, copies}); }
    bool copyImageFile(const QString&) override { return true; }
    QStringList removeScreenshots(const QStringList&) override { return {}; }
    std::vector<core::ScreenshotRecord> screenCaptureRecords() const override { return {}; }
    int removeEntries(const QString&, const QSet<QString>&) override { return 0; }
    std::vector<std::pair<core::ScreenshotRecord, bool>> added;
};

class ModuleTestNotices final : public app::NotchNoticePresenting {
public:
    std::optional<qint64> notify(const QString& message, const QString&, const QColor&, const std::optional<QString>&,
                                 std::optional<double>) override
    {
        shown << message;
        return 1;
    }
    QStringList shown;
};

// Writes one red picture per requested file, as the screen would.
class ModuleTestRunner final : public ScreenshotCaptureRunning {
public:
    void run(const ScreenshotCaptureRequest& request, std::function<void()> completion) override
    {
        kinds.push_back(request.kind);
        for (const QString& file : request.files) {
            QImage image(64, 40, QImage::Format_RGB32);
            image.fill(Qt::red);
            image.save(file);
        }
        completion();
    }
    std::vector<ScreenshotCaptureKind> kinds;
};

class ScreengrabsModuleTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::UserDefaults defaults{dir.filePath("defaults.json")};
    support::ManualScheduler scheduler;
    platform::SimulatedFolderEvents events;
    platform::SimulatedPasteboard pasteboard;
    ModuleTestClipboard clipboard;
    ModuleTestNotices notices;
    std::shared_ptr<ModuleTestRunner> runner = std::make_shared<ModuleTestRunner>();
    std::map<quint32, core::ShortcutBinding> active;
    foundation::GlobalShortcutCoordinator coordinator{std::make_unique<ModuleTestHotKeys>(&active)};
    ModuleTestBindings bindings;
    bool granted = true;
    bool requested = false;
    int requests = 0;
    QSet<core::ApplicationCriticalOperation> critical;
    std::function<bool(const EditableImage&)> paletteEdit;
    std::unique_ptr<ScreengrabsModule> module;
    ScreengrabsSettings* settings = nullptr;

    void SetUp() override
    {
        QDir().mkpath(dir.filePath("Pictures"));
        ScreengrabsModule::Parts parts;
        parts.ownedSettings = std::make_unique<ScreengrabsSettings>(defaults);
        parts.settings = parts.ownedSettings.get();
        settings = parts.settings;
        ScreenshotIndex::Environment indexEnvironment;
        indexEnvironment.folder = dir.filePath("data/screengrabs/screenshots");
        parts.screenshots = std::make_unique<ScreenshotIndex>(std::move(indexEnvironment));
        ScreenshotService::Environment serviceEnvironment;
        serviceEnvironment.location = [this] { return dir.filePath("Pictures"); };
        serviceEnvironment.events = &events;
        serviceEnvironment.scheduler = &scheduler;
        parts.service = std::make_unique<ScreenshotService>(std::move(serviceEnvironment));
        ScreengrabHistory::Environment history;
        history.screenshots = parts.screenshots.get();
        history.clipboard = &clipboard;
        history.copiesToClipboard = [settings = settings] { return settings->copiesScreenshotsToClipboard(); };
        history.opensWithVellumet = [] { return false; };
        history.copies.emplace([this]() -> QString { return dir.filePath("Pictures"); }, foundation::FileManager::standard());
        parts.history = std::make_unique<ScreengrabHistory>(std::move(history));
        ScreenshotIndex* index = parts.screenshots.get();
        parts.capturer = std::make_unique<ScreenshotCapturer>(ScreenshotCapturer::Environment{
            runner, [index] { return index->folder(); }, {}, [] { return 1; }, nullptr});
        ScreenshotEditorPresenter::Environment editor;
        editor.fallbackFolder = [this]() -> QString { return dir.filePath("Pictures"); };
        editor.screenshotsFolder = [index] { return index->folder(); };
        ScreengrabHistory* historyPointer = parts.history.get();
        editor.keepsEditedScreenshot = [historyPointer](const QString& path) { historyPointer->addCapturedScreenshot(path, nullptr); };
        editor.pasteboard = &pasteboard;
        editor.isOnScreen = false;
        editor.notice = &notices;
        parts.recording = std::make_unique<ScreengrabsRecording>(RecordingParts{});
        parts.notices = &notices;
        parts.updateSafety.activeCriticalOperations = &critical;
        parts.screenRecordingGranted = [this] { return granted; };
        parts.didRequestScreenRecording = [this] { return requested; };
        parts.requestScreenRecording = [this] {
            requested = true;
            ++requests;
        };
        parts.watchesScreenshotFolder = [](const app::CapabilityContext& context) {
            return context.isEnabled(core::Capability::clipboardHistory);
        };
        parts.setPaletteEditImage = [this](std::function<bool(const EditableImage&)> edit) { paletteEdit = std::move(edit); };
        // The presenter tells the module while an editor is open.
        editor.editingChanged = [this](bool open) {
            if (moduleForEditor)
                moduleForEditor->editorUnsavedChangesChanged(open);
        };
        parts.editor = std::make_unique<ScreenshotEditorPresenter>(std::move(editor));
        module = std::make_unique<ScreengrabsModule>(std::move(parts));
        moduleForEditor = module.get();
    }

    app::CapabilityContext context(std::set<core::Capability> enabled)
    {
        app::CapabilityContext c;
        c.enabledCapabilities = std::move(enabled);
        c.bindings = &bindings;
        c.shortcuts = &coordinator;
        return c.scopedTo(core::Capability::screenshotTools);
    }
    ScreengrabsModule* moduleForEditor = nullptr;
};

core::ShortcutBinding moduleTestBinding(quint32 keyCode)
{
    return core::ShortcutBinding{keyCode, 0x300, QStringLiteral("⇧⌘%1").arg(keyCode)};
}

TEST_F(ScreengrabsModuleTest, HotKeysFollowTheBindingsAndTheWatcherFollowsClipboardHistory)
{
    bindings.map = {{"screenshotScreen", moduleTestBinding(19)}, {"screenshotArea", moduleTestBinding(21)}};
    module->apply(context({core::Capability::screenshotTools}));
    EXPECT_EQ(module->service().status(), ScreenshotStatus::notWatching());
    EXPECT_TRUE(coordinator.isActive("screenshotScreen"));
    EXPECT_TRUE(coordinator.isActive("screenshotArea"));
    EXPECT_FALSE(coordinator.isActive("screenshotScreenAndEdit"));
    EXPECT_TRUE(paletteEdit);
    module->apply(context({core::Capability::screenshotTools, core::Capability::clipboardHistory}));
    EXPECT_EQ(module->service().status().kind, ScreenshotStatus::Kind::watching);
    bindings.map.erase("screenshotArea");
    module->apply(context({core::Capability::screenshotTools}));
    EXPECT_FALSE(coordinator.isActive("screenshotArea"));
    EXPECT_TRUE(coordinator.isActive("screenshotScreen"));
    EXPECT_EQ(module->setupCard(context({core::Capability::screenshotTools}))->tryHint, "Click Try It and drag over an area.");
    bindings.map["screenshotArea"] = moduleTestBinding(21);
    const auto card = module->setupCard(context({core::Capability::screenshotTools}));
    EXPECT_EQ(card->tryHint, "Press Super+Shift+4 and drag over an area.");
    EXPECT_EQ(card->later, "Asks for Accessibility the first time you paste.") << "recording is not in this version";
    bindings.map.erase("screenshotArea");
    module->apply(context({}));
    EXPECT_EQ(module->service().status(), ScreenshotStatus::stopped());
    EXPECT_FALSE(coordinator.isActive("screenshotScreen"));
    EXPECT_FALSE(paletteEdit);
}

TEST_F(ScreengrabsModuleTest, ScreenshotScreenIndexesAndOffersTheFileWithoutTheEditor)
{
    module->apply(context({core::Capability::screenshotTools}));
    module->takeScreenshot(ScreenshotHotkey::screen);
    ASSERT_EQ(module->screenshots().screenshots().size(), 1u);
    ASSERT_EQ(clipboard.added.size(), 1u);
    EXPECT_TRUE(clipboard.added[0].second) << "offered to the clipboard";
    EXPECT_FALSE(module->editor().controller());
    // The tagged copy in the desktop's folder.
    EXPECT_TRUE(QFile::exists(dir.filePath("Pictures/") + QFileInfo(module->screenshots().screenshots()[0].path).fileName()));
}

TEST_F(ScreengrabsModuleTest, AreaAndEditOpensTheEditorAndHoldsQuittingWhileOpen)
{
    module->apply(context({core::Capability::screenshotTools}));
    module->takeScreenshot(ScreenshotHotkey::areaAndEdit);
    EXPECT_EQ(runner->kinds, std::vector<ScreenshotCaptureKind>{ScreenshotCaptureKind::area});
    // The picture is decoded on the thread pool; the editor shows when it is.
    ASSERT_TRUE(test::waitUntil([&] { return module->editor().controller() != nullptr; }));
    EXPECT_TRUE(module->editor().editing()->isScreenshot);
    ASSERT_EQ(critical.size(), 1);
    EXPECT_EQ(critical.begin()->quitReason, "The Screenshot Editor has unsaved changes.");
    EXPECT_FALSE(clipboard.added.empty());
    EXPECT_FALSE(clipboard.added[0].second) << "nothing goes on the clipboard before Save";
    module->turnOff(context({}));
    EXPECT_FALSE(module->editor().controller()) << "turning off closes the editor";
    EXPECT_TRUE(critical.isEmpty());
}

// Turned off while the user types a text into an edited screenshot: the typing ends with its words
// kept, the editor stays open with its unsaved work (still holding quitting), and watching stops.
// Turned off again with no text open, the editor closes without a result.
TEST_F(ScreengrabsModuleTest, TurningOffWhileATextIsTypedKeepsTheEditorAndTheWords)
{
    module->apply(context({core::Capability::screenshotTools}));
    module->takeScreenshot(ScreenshotHotkey::areaAndEdit);
    // The picture is decoded on the thread pool; the editor shows when it is.
    ASSERT_TRUE(test::waitUntil([&] { return module->editor().controller() != nullptr; }));
    ScreenshotEditorWindow* editor = module->editor().controller();
    editor->model().setTool(ScreenshotEditorTool::text);
    QTest::mouseClick(editor->canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 40));
    ASSERT_TRUE(editor->canvas()->textField());
    QTest::keyClicks(editor->canvas()->textField(), QStringLiteral("look here"));

    module->turnOff(context({}));
    EXPECT_EQ(module->service().status(), ScreenshotStatus::stopped());
    ASSERT_EQ(module->editor().controller(), editor) << "the editor closed under the user's typing";
    EXPECT_FALSE(editor->didFinish());
    EXPECT_FALSE(editor->canvas()->textField()) << "the typing goes on";
    ASSERT_EQ(editor->model().history().annotations.size(), 1u);
    const auto* text = std::get_if<ScreenshotAnnotation::Text>(&editor->model().history().annotations[0].kind);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string, QStringLiteral("look here"));
    EXPECT_EQ(critical.size(), 1) << "the unsaved work still holds quitting";

    module->turnOff(context({}));
    EXPECT_FALSE(module->editor().controller()) << "with no text open, turning off closes the editor";
    EXPECT_TRUE(critical.isEmpty());
    EXPECT_TRUE(clipboard.added.empty() || !clipboard.added[0].second) << "nothing was saved";
}

TEST_F(ScreengrabsModuleTest, WithoutScreenAccessTheFirstPressAsksAndLaterOnesTell)
{
    granted = false;
    module->takeScreenshot(ScreenshotHotkey::screen);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(notices.shown.isEmpty());
    module->takeScreenshot(ScreenshotHotkey::screen);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(notices.shown, QStringList{"Screen Recording needed · Vellumet Settings › ScreenGrabs"});
    EXPECT_TRUE(runner->kinds.empty());
    EXPECT_EQ(module->settingsBadgeCount(context({core::Capability::screenshotTools})), 1);
}

// The settings badge counts what the page asks the user to see to: a screenshot folder that cannot
// be read, and while ScreenGrabs is on, no access to the screen and the desktop's screenshot keys
// left to it that ScreenGrabs' synced shortcuts also use.
TEST_F(ScreengrabsModuleTest, TheSettingsBadgeCountsWhatTheSettingsPageAsksFor)
{
    const struct {
        const char* what;
        bool folderDenied, screenGranted, keysLeft, on;
        int count;
    } cases[] = {
        {"all three", true, false, true, true, 3},
        {"keys left to the desktop", false, true, true, true, 1},
        {"keys left, ScreenGrabs off", false, true, true, false, 0},
        {"all three, ScreenGrabs off", true, false, true, false, 1},
        {"nothing", false, true, false, true, 0},
    };
    for (const auto& c : cases) {
        module->service().setStatus(c.folderDenied ? ScreenshotStatus{ScreenshotStatus::Kind::folderAccessDenied,
                                                                      dir.filePath("Pictures")}
                                                   : ScreenshotStatus::notWatching());
        granted = c.screenGranted;
        settings->setSystemShortcutsLeftToMacOS(c.keysLeft ? QSet<QString>{QStringLiteral("30")} : QSet<QString>{});
        const std::set<core::Capability> enabled =
            c.on ? std::set<core::Capability>{core::Capability::screenshotTools} : std::set<core::Capability>{};
        EXPECT_EQ(module->settingsBadgeCount(context(enabled)), c.count) << c.what;
    }
}

TEST_F(ScreengrabsModuleTest, FilesOpenedWithTheProgram)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(dir.filePath("photo.png"));
    QFile text(dir.filePath("notes.png"));
    text.open(QIODevice::WriteOnly);
    text.write("no image");
    text.close();
    const app::CapabilityContext c = context({core::Capability::screenshotTools});
    EXPECT_FALSE(module->openFiles(QUrl::fromLocalFile(dir.filePath("notes.png")), c));
    EXPECT_TRUE(module->openFiles(QUrl::fromLocalFile(dir.filePath("photo.png")), c));
    EXPECT_TRUE(module->openFiles(QUrl::fromLocalFile(dir.filePath("photo.png")), c)) << "the same image comes forward";
    image.fill(Qt::green);
    image.save(dir.filePath("other.png"));
    EXPECT_FALSE(module->openFiles(QUrl::fromLocalFile(dir.filePath("other.png")), c)) << "another image is being edited";
}

TEST_F(ScreengrabsModuleTest, RecordScreenWithoutTheRecordingEngineIsUnavailable)
{
    const core::PluginAction record{QStringLiteral("startScreencast"), QStringLiteral("Record Screen"), {}, {}, {}};
    app::CapabilityContext c = context({core::Capability::screenshotTools});
    c.compatibility.macOSMajorVersion = 14;
    EXPECT_FALSE(module->isActionAvailable(record, c));
    module->apply(c);
    EXPECT_TRUE(module->recording().isScreenGrabsOn());
    EXPECT_FALSE(module->recording().isOn());
}

} // namespace
} // namespace vl::screengrabs

namespace vl::screengrabs {
namespace {

TEST(ScreengrabsAssemblyTest, WithoutTheDesktopTheModuleCapturesNothingAndHandsTheIndexToTheClipboard)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath("defaults.json"));
    support::ManualScheduler scheduler;
    core::ScreenshotHistoryLookup* lookup = nullptr;
    ScreengrabsAssembly assembly;
    assembly.defaults = &defaults;
    assembly.scheduler = &scheduler;
    assembly.screenshotsFolder = dir.filePath("screengrabs/screenshots");
    assembly.setScreenshotHistory = [&](core::ScreenshotHistoryLookup* index) { lookup = index; };
    auto module = assembleScreengrabsModule(std::move(assembly));
    ASSERT_TRUE(module);
    EXPECT_EQ(module->descriptor().capability, core::Capability::screenshotTools);
    EXPECT_EQ(lookup, &module->screenshots());
    module->takeScreenshot(ScreenshotHotkey::screen);
    QCoreApplication::processEvents();
    EXPECT_TRUE(module->screenshots().screenshots().empty());
}

// A take's agent document is built only while ScreenGrabs is on and no review holds the take: a
// take just captured waits for its review (its row says so and nothing is written), and with
// ScreenGrabs off a request is refused before any page is written.
TEST(ScreengrabsAssemblyTest, AgentDocumentsWaitForScreenGrabsAndForTheTakesReview)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath("defaults.json"));
    support::ManualScheduler scheduler;
    ScreengrabsAssembly assembly;
    assembly.defaults = &defaults;
    assembly.scheduler = &scheduler;
    assembly.screenshotsFolder = dir.filePath("screengrabs/screenshots");
    auto module = assembleScreengrabsModule(std::move(assembly));
    ASSERT_TRUE(module);
    auto* tab = static_cast<ScreengrabsTabContent*>(module->tabContent());
    ASSERT_TRUE(tab && tab->environment().agentDocuments);
    ScreengrabAgentDocuments& documents = *tab->environment().agentDocuments;

    // A take of one display without sound (no speech model is asked for); its movie is unreadable.
    const QString take = dir.filePath("recordings/2025-03-01 10.00.00");
    ASSERT_TRUE(QDir().mkpath(take));
    recording::RecordingMetadata meta;
    meta.startedAt = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
    meta.target = QStringLiteral("display");
    meta.duration = 3;
    meta.displayCount = 1;
    recording::RecordingMetadata::Video video;
    video.file = QStringLiteral("display-1.mp4");
    video.width = 1280;
    video.height = 720;
    video.tracks = {QStringLiteral("video")};
    video.duration = 3;
    meta.videos.append(video);
    meta.write(take + QStringLiteral("/meta.json"));
    QFile movie(take + QStringLiteral("/display-1.mp4"));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.write("not a movie");
    movie.close();
    const QString agent = take + QStringLiteral("/agent");
    using Outcome = ScreengrabAgentDocuments::StartOutcome;
    const app::CapabilityContext on = [] {
        app::CapabilityContext c;
        c.enabledCapabilities = {core::Capability::screenshotTools};
        return c.scopedTo(core::Capability::screenshotTools);
    }();

    // Before the program has applied a context, ScreenGrabs is not on.
    EXPECT_EQ(documents.prepare(take, false, false), Outcome::notStarted);
    EXPECT_FALSE(QFileInfo::exists(agent));

    module->apply(on);
    module->history().recordingCaptured(take);
    AgentDocumentRow row = documents.row(take);
    EXPECT_EQ(row.kind, AgentDocumentRow::Kind::unavailable);
    EXPECT_EQ(row.text, QStringLiteral("Finish in the recording window first"));
    EXPECT_EQ(documents.prepare(take, false, false), Outcome::notStarted);
    EXPECT_FALSE(QFileInfo::exists(agent)) << "a take under review gets no page";

    // The review ended; then ScreenGrabs went off.
    module->history().stopAwaitingCopy(take);
    EXPECT_EQ(documents.row(take).kind, AgentDocumentRow::Kind::prepare);
    module->turnOff(on);
    EXPECT_EQ(documents.prepare(take, false, false), Outcome::notStarted);
    EXPECT_FALSE(QFileInfo::exists(agent)) << "nothing is written while ScreenGrabs is off";

    // On again: the build starts, writes its preparing page and ends on the unreadable movie.
    module->apply(on);
    EXPECT_EQ(documents.prepare(take, false, false), Outcome::startedWithoutCopy);
    EXPECT_TRUE(QFileInfo::exists(agent + QStringLiteral("/recording.md")));
    ASSERT_TRUE(test::waitUntil([&] { return documents.row(take).kind == AgentDocumentRow::Kind::failed; },
                                std::chrono::milliseconds(60000)))
        << int(documents.row(take).kind);
    // The build ran: the movie (not one) failed it, not a refusal.
    EXPECT_TRUE(documents.row(take).text.startsWith(QStringLiteral("Couldn’t prepare it: ")))
        << documents.row(take).text.toStdString();
}

} // namespace
} // namespace vl::screengrabs
