// The tab's and the review window's agent-document and share-link seams over the real services: a
// take folder made here, the preparation and runner of agent documents with a scripted build, the
// share store, upload engine and flow over a temporary product folder and a keyring that is not
// there.
#include "capabilities/screengrabs/composition/screengrabs_agent_share_assembly.h"
#include "capabilities/screengrabs/composition/screengrabs_review.h"

#include "agentdocs/agent_document_folder.h"
#include "agentdocs/agent_document_jobs.h"
#include "agentdocs/agent_document_preparation.h"
#include "agentdocs/agent_document_recording.h"
#include "agentdocs/agent_document_status.h"
#include "common/await_task.h"
#include "common/test_support.h"
#include "framework/notices/notch_notice_presenting.h"
#include "platform/secrets/secret_store.h"
#include "recording/engine/model/recording_metadata.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_window_controller.h"
#include "share/share_record.h"
#include "share/share_services.h"
#include "share/share_store.h"
#include "share/fake_share_server.h"
#include "share/share_link_flow.h"
#include "framework/notices/notch_notices.h"
#include "share/share_upload.h"
#include "speech/agent_speech_model.h"
#include "support/clock.h"
#include "support/qt_scheduler.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QApplication>
#include <QMessageBox>
#include <QAbstractButton>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

class AgentShareAssemblyNotices final : public app::NotchNoticePresenting {
public:
    QStringList shown;
    std::optional<qint64> notify(const QString& message, const QString&, const QColor&, const std::optional<QString>&,
                                 std::optional<double>) override
    {
        shown << message;
        return shown.size();
    }
};

class AgentShareAssemblyTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString recordings;
    QString take;
    QString silent;
    speech::InstalledAgentSpeechModel model;
    agentdocs::AgentDocumentJobs jobs{agentdocs::AgentDocumentTools{}};
    agentdocs::AgentDocumentPreparation preparation{jobs, model};
    support::QtScheduler scheduler;
    support::SystemClock clock;
    AgentShareAssemblyNotices notices;
    std::shared_ptr<platform::SimulatedSecretStore> secrets = std::make_shared<platform::SimulatedSecretStore>();
    std::unique_ptr<share::ShareServices> services;
    QStringList copied;
    std::shared_ptr<bool> buildsFinish = std::make_shared<bool>(false);

    void SetUp() override
    {
        recordings = root.filePath(QStringLiteral("recordings"));
        take = recordings + QStringLiteral("/1700000000");
        silent = recordings + QStringLiteral("/1700000001");
        writeTake(take);
        writeTake(silent);
        preparation.copyText = [this](const QString& text) {
            copied << text;
            return true;
        };
        preparation.notify = [](const agentdocs::AgentDocumentPreparation::Notice&) {};
        jobs.onEnd = [this](const QString& folder, const agentdocs::AgentDocumentEnd& end) {
            preparation.jobEnded(folder, end);
        };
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
        secrets->unavailable = true;
        share::ShareServicesSetup setup;
        setup.vellumetFolder = root.filePath(QStringLiteral("Vellumet"));
        setup.secrets = secrets;
        setup.scheduler = &scheduler;
        setup.clock = &clock;
        setup.notices = &notices;
        setup.copyText = [this](const QString& text) {
            copied << text;
            return true;
        };
        setup.recordingsFolders = [this] { return QStringList{recordings}; };
        setup.prepareDocument = [this](const QString& folder, bool downloads) {
            return prepareAgentDocumentForShare(preparation, folder, downloads);
        };
        // Nothing listens there: a request that got past the keyring would fail as no connection.
        setup.serverText = QStringLiteral("http://127.0.0.1:9");
        services = std::make_unique<share::ShareServices>(setup);
        connectAgentDocumentsToShares(preparation, *services);
    }

    void TearDown() override
    {
        *buildsFinish = true;
        EXPECT_TRUE(test::waitUntil([this] { return !jobs.running(); }));
    }

    static void writeTake(const QString& folder)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile video(folder + QStringLiteral("/video-1.mov"));
        ASSERT_TRUE(video.open(QIODevice::WriteOnly));
        video.write("not a movie");
        QJsonObject entry{{QStringLiteral("file"), QStringLiteral("video-1.mov")}, {QStringLiteral("width"), 640},
                          {QStringLiteral("height"), 360}, {QStringLiteral("duration"), 3.0},
                          {QStringLiteral("tracks"), QJsonArray{}}};
        QFile meta(folder + QStringLiteral("/meta.json"));
        ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
        meta.write(QJsonDocument(QJsonObject{{QStringLiteral("startedAt"), QStringLiteral("2025-03-01T09:30:00Z")},
                                             {QStringLiteral("videos"), QJsonArray{entry}}})
                       .toJson());
    }

    // A take as the recorder leaves it, under a take-folder name.
    QString writeRecordedTake()
    {
        const QDir folder(recordings + QStringLiteral("/2025-03-01 10.00.00"));
        EXPECT_TRUE(folder.mkpath(QStringLiteral(".")));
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
        meta.write(folder.filePath(QStringLiteral("meta.json")));
        QFile movie(folder.filePath(QStringLiteral("display-1.mp4")));
        EXPECT_TRUE(movie.open(QIODevice::WriteOnly));
        movie.write("0123456789");
        return folder.path();
    }

    // A ready document of the take's current movie, as a finished build leaves it.
    QString writeReadyDocument(const QString& folder)
    {
        QDir().mkpath(folder + QStringLiteral("/agent"));
        const QString path = folder + QStringLiteral("/agent/recording.md");
        QFile document(path);
        EXPECT_TRUE(document.open(QIODevice::WriteOnly));
        document.write("<!-- vellumet-agent-document version=1 -->\n# Recording\n## Frames\n- one `two`\n");
        document.close();
        agentdocs::AgentDocumentSource source;
        source.videos = agentdocs::AgentDocumentSource::currentVideos(agentdocs::AgentDocumentRecording::read(folder));
        source.preparedAt = QDateTime::currentDateTimeUtc();
        QFile sourceFile(folder + QStringLiteral("/agent/source.json"));
        EXPECT_TRUE(sourceFile.open(QIODevice::WriteOnly));
        sourceFile.write(source.jsonData());
        return path;
    }
};

TEST_F(AgentShareAssemblyTest, AgentDocumentRowsAndActionsReachThePreparation)
{
    ScreengrabPreparedAgentDocuments documents(preparation);
    QSignalSpy changed(&documents, &ScreengrabAgentDocuments::changed);
    EXPECT_EQ(documents.row(take).kind, AgentDocumentRow::Kind::prepare);
    EXPECT_FALSE(documents.readyDocumentFile(take));
    EXPECT_FALSE(documents.copyPath(take));

    // Preparing: the scripted build runs until cancelled; its path is copied single-quoted.
    EXPECT_EQ(documents.prepare(silent, false, true), ScreengrabAgentDocuments::StartOutcome::startedAndCopied);
    EXPECT_EQ(copied.last(), u'\'' + QDir(silent).filePath(QStringLiteral("agent/recording.md")) + u'\'');
    const AgentDocumentRow preparing = documents.row(silent);
    EXPECT_EQ(preparing.kind, AgentDocumentRow::Kind::preparing);
    EXPECT_EQ(preparing.step, AgentDocumentRow::Step::reading);
    EXPECT_GT(changed.count(), 0);
    documents.cancel(silent);
    EXPECT_TRUE(test::waitUntil([this] { return !jobs.running(); }));
    EXPECT_NE(documents.row(silent).kind, AgentDocumentRow::Kind::preparing);

    // A ready document on disk: its file, its text, and its page in the tab's form.
    const QString path = writeReadyDocument(take);
    documents.forgetAll();
    const AgentDocumentRow ready = documents.row(take);
    EXPECT_EQ(ready.kind, AgentDocumentRow::Kind::ready);
    EXPECT_EQ(ready.text, path);
    EXPECT_EQ(documents.readyDocumentFile(take), path);
    EXPECT_TRUE(documents.copyDocument(take));
    EXPECT_TRUE(copied.last().endsWith(QStringLiteral("- one `two`\n")));
    EXPECT_FALSE(documents.cachedPage(take)) << "nothing is read before the page is loaded";
    const qint64 revision = documents.revision();
    const std::optional<AgentDocumentPage> page = test::awaitTask(documents.loadPage(take));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->blocks.size(), 3u);
    EXPECT_EQ(page->blocks[0].kind, AgentDocumentPage::Block::Kind::title);
    EXPECT_EQ(page->blocks[1].kind, AgentDocumentPage::Block::Kind::heading);
    ASSERT_EQ(page->blocks[2].kind, AgentDocumentPage::Block::Kind::list);
    ASSERT_EQ(page->blocks[2].items.size(), 1u);
    const AgentDocumentPage::Line& line = page->blocks[2].items[0].lines.at(0);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[1], (AgentDocumentPage::Run{QStringLiteral("two"), true}));
    EXPECT_EQ(documents.cachedPage(take), page);
    EXPECT_EQ(documents.revision(), revision);

    // The movie changed: once forgotten, the document is no longer ready, even on disk.
    QFile video(take + QStringLiteral("/video-1.mov"));
    ASSERT_TRUE(video.open(QIODevice::Append));
    video.write("x");
    video.close();
    EXPECT_FALSE(documents.readyDocumentFile(take)) << "read from disk, not from the cache";
    documents.forgetAll();
    EXPECT_EQ(documents.row(take).kind, AgentDocumentRow::Kind::prepare);
    EXPECT_FALSE(documents.cachedPage(take));
}

TEST_F(AgentShareAssemblyTest, ShareRowsFollowTheStoredRecordsAndTheServer)
{
    ScreengrabServedShareLinks links(*services, preparation, model);
    QSignalSpy changed(&links, &ScreengrabShareLinks::changed);
    EXPECT_TRUE(links.isAvailable());
    EXPECT_FALSE(links.needsSpeechModelToShare(take)) << "the speech model is installed";

    struct Case {
        const char* name;
        bool videoDone;
        std::optional<share::ShareFailure> failure;
        bool stopRequested;
        ShareRow::Kind kind;
        QString failureText;
    };
    const Case cases[] = {
        {"uploading", false, std::nullopt, false, ShareRow::Kind::sharing, {}},
        {"shared", true, std::nullopt, false, ShareRow::Kind::shared, {}},
        {"failed", false, share::ShareFailure::network, false, ShareRow::Kind::failed,
         share::reason(share::ShareFailure::network)},
        {"stopping", true, std::nullopt, true, ShareRow::Kind::stopping, {}},
        {"stop failed", true, share::ShareFailure::notFound, true, ShareRow::Kind::stopping,
         share::reason(share::ShareFailure::notFound)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        share::ShareRecord record;
        record.id = QStringLiteral("Abc123");
        record.url = QUrl(QStringLiteral("http://127.0.0.1:9/s/Abc123"));
        record.recording = QStringLiteral("1700000000");
        record.title = QStringLiteral("Take");
        record.createdAt = QDateTime::currentDateTimeUtc();
        record.videoDone = c.videoDone;
        record.failure = c.failure;
        record.stopRequested = c.stopRequested;
        record.document = share::ShareRecord::Document::live;
        const int before = changed.count();
        services->store().put(record);
        EXPECT_GT(changed.count(), before);
        const ShareRow row = links.row(take, 3);
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.failure, c.failureText);
        ASSERT_TRUE(row.record);
        EXPECT_EQ(row.record->id, QStringLiteral("Abc123"));
        EXPECT_EQ(row.record->url, QStringLiteral("http://127.0.0.1:9/s/Abc123"));
        EXPECT_TRUE(row.record->documentLive);
        EXPECT_EQ(links.row(silent, 3).kind, ShareRow::Kind::share) << "another take's record is not this one's";
    }
    EXPECT_EQ(links.row(silent, 1200).kind, ShareRow::Kind::share);
    EXPECT_EQ(links.row(silent, 1200.5).kind, ShareRow::Kind::tooLong);

    links.copyLink(QStringLiteral("http://127.0.0.1:9/s/Abc123"), QStringLiteral("Link copied"), QStringLiteral("No"));
    EXPECT_EQ(copied.last(), QStringLiteral("http://127.0.0.1:9/s/Abc123"));

    // No server: nothing to share with.
    services->setServer(QStringLiteral("not an address"));
    EXPECT_FALSE(links.isAvailable());
    services->setServer(QStringLiteral("http://127.0.0.1:9"));
    EXPECT_TRUE(links.isAvailable());
}

TEST_F(AgentShareAssemblyTest, ShareLinkWithoutAKeyringSaysSoAndMakesNoRecord)
{
    ScreengrabServedShareLinks links(*services, preparation, model);
    const QString recorded = writeRecordedTake();
    links.share(recorded, false);
    // No retries: a keyring does not appear within seconds.
    ASSERT_TRUE(test::waitUntil([this] { return !notices.shown.isEmpty(); })) << "the share ends with a notice";
    EXPECT_EQ(notices.shown, QStringList{QStringLiteral("Share Link needs the desktop’s keyring.")});
    EXPECT_TRUE(copied.isEmpty()) << "no link to copy";
    EXPECT_TRUE(secrets->items.empty()) << "no token was made without a keyring";
    EXPECT_TRUE(services->store().records().empty());
    EXPECT_EQ(links.row(recorded, 3).kind, ShareRow::Kind::share);
    EXPECT_FALSE(jobs.running()) << "no document is prepared for a share that never began";
}

// The review window's own buttons, as the program wires them: Share Local of a take just recorded
// saves its review and starts the real build with its path copied; reopened while it builds, the
// window offers the path and copies it; Share Link goes to the Share Link flow, which needs the
// keyring that is not there.
TEST_F(AgentShareAssemblyTest, TheReviewWindowsShareLocalAndShareLinkReachTheBuildAndTheShare)
{
    ScreengrabsReviewParts parts;
    parts.showsWindow = false;
    parts.agentDocuments = [this](recording::RecordingReviewFlowHooks& hooks) {
        fillReviewAgentHooks(hooks, jobs, preparation, services.get());
    };
    parts.agentDocument = [this] { return reviewAgentDocument(preparation, services.get()); };
    const std::shared_ptr<recording::RecordingReviewFlow> flow = makeScreengrabsReviewFlow(std::move(parts));
    const QString recorded = writeRecordedTake();
    const QString quoted = u'\'' + recorded + QStringLiteral("/agent/recording.md") + u'\'';
    recording::RecordingVideo video;
    video.file = recorded + QStringLiteral("/display-1.mp4");
    video.pixelWidth = 1280;
    video.pixelHeight = 720;
    video.duration = 3;

    // The bar's button of that name once the review shows, or none.
    const auto button = [&flow](const char* name) -> QPushButton* {
        recording::RecordingWindowController* controller = flow->windowController();
        if (!controller || !controller->model() || !controller->window().content())
            return nullptr;
        return controller->window().content()->findChild<QPushButton*>(QString::fromLatin1(name));
    };
    const auto reviewing = [&flow, &recorded] { return flow->isReviewing(recorded); };

    // Share Local of a take just recorded.
    flow->openReview(recording::RecordingCapture{recorded, {video}, 3, std::nullopt, {}});
    ASSERT_TRUE(test::waitUntil([&] { return button("screencast.review.prepareForAgent") != nullptr; }));
    ASSERT_TRUE(button("screencast.review.shareLink")) << "sharing is offered beside it";
    EXPECT_FALSE(button("screencast.review.copyForAgent")) << "no document yet";
    QPushButton* prepare = button("screencast.review.prepareForAgent");
    ASSERT_TRUE(prepare->isEnabled());
    prepare->click();
    ASSERT_TRUE(test::waitUntil([&] { return !reviewing() && jobs.running().has_value(); }));
    EXPECT_EQ(jobs.running()->folder, agentdocs::AgentDocumentJobs::standardized(recorded));
    EXPECT_EQ(copied, QStringList{quoted});
    QFile meta(recorded + QStringLiteral("/meta.json"));
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QJsonDocument::fromJson(meta.readAll()).object().contains(QStringLiteral("review")))
        << "the review was saved before the build";
    QFile page(recorded + QStringLiteral("/agent/recording.md"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("status=preparing"));

    // Reopened while it builds: the document's path is offered and copied.
    ASSERT_TRUE(flow->openSaved(recorded));
    ASSERT_TRUE(test::waitUntil([&] { return button("screencast.review.copyForAgent") != nullptr; }));
    EXPECT_FALSE(button("screencast.review.prepareForAgent"));
    button("screencast.review.copyForAgent")->click();
    ASSERT_TRUE(test::waitUntil([&] { return !reviewing(); }));
    EXPECT_EQ(copied, (QStringList{quoted, quoted}));
    EXPECT_TRUE(jobs.running().has_value()) << "copying the path leaves the build running";
    preparation.cancel(recorded);
    ASSERT_TRUE(test::waitUntil([this] { return !jobs.running(); }));

    // Share Link: the Share Link flow runs and says what it lacks.
    ASSERT_TRUE(flow->openSaved(recorded));
    ASSERT_TRUE(test::waitUntil([&] { return button("screencast.review.shareLink") != nullptr; }));
    QPushButton* share = button("screencast.review.shareLink");
    EXPECT_EQ(share->text(), QStringLiteral("Share Link"));
    ASSERT_TRUE(share->isEnabled());
    share->click();
    ASSERT_TRUE(test::waitUntil([this] { return !notices.shown.isEmpty(); })) << "the share ends with a notice";
    EXPECT_EQ(notices.shown, QStringList{QStringLiteral("Share Link needs the desktop’s keyring.")});
    EXPECT_FALSE(reviewing());
    EXPECT_TRUE(services->store().records().empty());
}

// The review window's questions over the services: offered, not ready, a row of sharing; and the
// refusal while another take builds.
TEST_F(AgentShareAssemblyTest, TheReviewWindowsQuestionsFollowThePreparationAndTheShares)
{
    const recording::RecordingAgentDocument asked = reviewAgentDocument(preparation, services.get());
    ASSERT_TRUE(asked.isOffered);
    EXPECT_FALSE(asked.isReady(take));
    EXPECT_FALSE(asked.isUnderWay(take));
    EXPECT_FALSE(asked.asksForSpeechModel(take)) << "the speech model is installed";
    EXPECT_FALSE(asked.refusal(take));
    EXPECT_EQ(asked.shareRow(take, 3), recording::RecordingShareRow{});
    EXPECT_EQ(asked.shareRow(take, 1200.5)->kind, recording::RecordingShareRow::Kind::tooLong);

    ASSERT_EQ(preparation.prepare(silent, false, false), agentdocs::AgentDocumentStart::started);
    EXPECT_TRUE(asked.isUnderWay(silent + QStringLiteral("/.")));
    EXPECT_EQ(asked.refusal(silent), QStringLiteral("This recording is being prepared"));
    EXPECT_EQ(asked.refusal(take), QStringLiteral("Preparing another recording"));
    preparation.cancel(silent);
    ASSERT_TRUE(test::waitUntil([this] { return !jobs.running(); }));

    writeReadyDocument(take);
    preparation.forgetAll();
    EXPECT_TRUE(asked.isReady(take));
    EXPECT_FALSE(asked.asksForSpeechModelToShare(take));

    // Without share services there is no row, so no Share Link.
    EXPECT_FALSE(reviewAgentDocument(preparation, nullptr).shareRow(take, 3));
}

// Until the launch sweep is set, the first build repairs the agent folders itself: a preparing
// page an earlier process left (written before the services were made) reads as stopped, while the
// page of the build that asks, written since, stays preparing; a second build repairs nothing.
TEST_F(AgentShareAssemblyTest, TheRepairBeforeTheFirstBuildLeavesThisProcesssPreparingPages)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime madeAt = now.addSecs(-60);
    const auto writePreparingPage = [](const QString& folder, const QDateTime& modified) {
        const std::lock_guard lock(agentdocs::agentDocumentFolderLock());
        agentdocs::swapInAgentDocument(
            agentdocs::writeAgentDocumentNote(agentdocs::AgentDocumentStatus::preparing(agentdocs::AgentDocumentStep::reading),
                                              folder),
            folder);
        QFile page(folder + QStringLiteral("/agent/recording.md"));
        ASSERT_TRUE(page.open(QIODevice::ReadWrite));
        ASSERT_TRUE(page.setFileTime(modified, QFileDevice::FileModificationTime));
    };
    const auto status = [](const QString& folder) {
        const std::optional<QString> head = agentdocs::readAgentDocumentHead(folder);
        return head ? head->section(QStringLiteral("status="), 1).section(QLatin1Char(' '), 0, 0).toStdString()
                    : std::string();
    };
    // Left by the process before: older than the services.
    writePreparingPage(silent, now.addSecs(-120));
    // This process's build, begun after the services were made and before its build asks.
    writePreparingPage(take, now.addSecs(-30));
    ASSERT_EQ(status(silent), std::string("preparing"));
    ASSERT_EQ(status(take), std::string("preparing"));

    const std::function<QCoro::Task<void>()> repair =
        repairOnceBeforeBuilding([this] { return QStringList{recordings}; }, madeAt);
    test::awaitTask(repair());
    EXPECT_EQ(status(silent), std::string("stopped")) << "an earlier process's build was cut short";
    EXPECT_EQ(status(take), std::string("preparing")) << "the build that asks keeps its page";

    // Once per process: a page left behind later is not touched by a second build.
    writePreparingPage(silent, now.addSecs(-120));
    test::awaitTask(repair());
    EXPECT_EQ(status(silent), std::string("preparing"));
}

// The services as the program makes them: both seams, the Sharing groups with the stored Server
// row, and the in-place export's discard of an outdated document.
TEST_F(AgentShareAssemblyTest, TheProgramsServicesBackTheSeamsTheSharingGroupsAndTheExport)
{
    QStringList stored;
    ScreengrabsAgentShareSetup setup;
    setup.vellumetFolder = root.filePath(QStringLiteral("Program"));
    setup.scheduler = &scheduler;
    setup.notices = &notices;
    setup.recordingsFolders = [this] { return QStringList{recordings}; };
    setup.serverText = QStringLiteral("http://127.0.0.1:9");
    setup.storeServerText = [&stored](const QString& text) { stored << text; };
    ScreengrabsAgentShare made = assembleScreengrabsAgentShare(setup);
    ASSERT_TRUE(made.agentDocuments && made.shareLinks && made.sharingContent && made.discardAgentDocument
                && made.reviewAgentDocument);
    EXPECT_TRUE(made.reviewAgentDocument().isOffered);
    EXPECT_TRUE(made.shareLinks->isAvailable());
    EXPECT_EQ(made.shareLinks->row(take, 3).kind, ShareRow::Kind::share);

    const QString path = writeReadyDocument(take);
    EXPECT_EQ(made.agentDocuments->row(take).kind, AgentDocumentRow::Kind::ready);
    EXPECT_EQ(made.agentDocuments->readyDocumentFile(take), path);
    made.discardAgentDocument(take);
    EXPECT_FALSE(made.agentDocuments->readyDocumentFile(take)) << "the export's edit outdated the document";
    made.agentDocuments->forgetAll();
    EXPECT_NE(made.agentDocuments->row(take).kind, AgentDocumentRow::Kind::ready);

    const std::unique_ptr<QWidget> content(made.sharingContent());
    ASSERT_TRUE(content);
    auto* server = content->findChild<QLineEdit*>(QStringLiteral("settings.sharing.server"));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->text(), QStringLiteral("http://127.0.0.1:9"));
    QSignalSpy changed(made.shareLinks.get(), &ScreengrabShareLinks::changed);
    server->setText(QStringLiteral("not an address"));
    Q_EMIT server->editingFinished();
    EXPECT_EQ(stored, QStringList{QStringLiteral("not an address")});
    EXPECT_FALSE(made.shareLinks->isAvailable()) << "a change applies at once";
    EXPECT_GT(changed.count(), 0);
}

// The services as the program assembles them, over a share server on 127.0.0.1, with the
// program's notice panel: what its notices wait for, what the storage-full question offers, and
// what a new share tells the server of its document.
class AgentShareWiringTest : public AgentShareAssemblyTest {
protected:
    share::test::FakeShareServer server{false};
    support::SystemClock wiringClock;
    app::NotchNotices panel{app::NotchNotices::Environment{&scheduler, &wiringClock}};
    QObject dictation;
    bool recordingUnderWay = false;
    bool storageFull = false;
    int settingsOpened = 0;
    int accountsAnswered = 0;
    ScreengrabsAgentShare made;

    void SetUp() override
    {
        AgentShareAssemblyTest::SetUp();
        server.script = [this](const share::test::FakeRequest& request) {
            if (request.method == "POST" && request.path.endsWith("/shares")) {
                if (storageFull)
                    return share::test::FakeAnswer::json(507, R"({"error":"storage_full"})");
                return share::test::FakeAnswer::json(
                    201, QStringLiteral(R"({"id":"wired1","url":"%1/s/wired1","markdownURL":"%1/s/wired1/recording.md"})")
                             .arg(server.serverText())
                             .toUtf8());
            }
            if (request.method == "GET" && request.path.endsWith("/account")) {
                // The first answer; later ones never come.
                if (accountsAnswered++ == 0)
                    return share::test::FakeAnswer::json(200, R"({"usedBytes":12000000,"signedIn":true})");
                share::test::FakeAnswer hang;
                hang.hang = true;
                return hang;
            }
            return share::test::FakeAnswer::json(404, R"({"error":"not_found"})");
        };
        ScreengrabsAgentShareSetup setup;
        setup.vellumetFolder = root.filePath(QStringLiteral("Program"));
        setup.scheduler = &scheduler;
        setup.notices = &panel;
        setup.waiting = &panel;
        setup.secrets = std::make_shared<platform::SimulatedSecretStore>();
        setup.openSettings = [this] { ++settingsOpened; };
        setup.copyText = [this](const QString& text) {
            copied << text;
            return true;
        };
        setup.recordingsFolders = [this] { return QStringList{recordings}; };
        setup.serverText = server.serverText();
        setup.isRecording = [this] { return recordingUnderWay; };
        made = assembleScreengrabsAgentShare(setup);
        made.followScreenGrabs([] { return true; });
    }

    void TearDown() override
    {
        if (made.keepAlive) {
            made.stopShares();
            made.stopAgentDocuments();
        }
        AgentShareAssemblyTest::TearDown();
    }

    // The body of the share creations the server was asked for.
    QList<QJsonObject> creations() const
    {
        QList<QJsonObject> made;
        for (const share::test::FakeRequest& request : server.requests) {
            if (request.method == "POST" && request.path.endsWith("/shares"))
                made << QJsonDocument::fromJson(request.body).object();
        }
        return made;
    }
};

// The warnings that send the user to ScreenGrabs name its tab by the key it has now in Quick
// Search, and by no key when it has none.
TEST_F(AgentShareWiringTest, WarningsNameScreenGrabsByTheKeyOfItsTab)
{
    QString key = QStringLiteral("Ctrl+2");
    ScreengrabsAgentShareSetup setup;
    setup.vellumetFolder = root.filePath(QStringLiteral("Keyed"));
    setup.scheduler = &scheduler;
    setup.notices = &notices;
    setup.secrets = std::make_shared<platform::SimulatedSecretStore>();
    setup.copyText = [this](const QString& text) {
        copied << text;
        return true;
    };
    setup.recordingsFolders = [this] { return QStringList{recordings}; };
    setup.serverText = server.serverText();
    setup.tabKey = [&key] { return key; };
    made.stopShares();
    made.stopAgentDocuments();
    made = assembleScreengrabsAgentShare(setup);
    made.followScreenGrabs([] { return true; });
    const auto shownStarting = [this](const QString& start) {
        return std::find_if(notices.shown.cbegin(), notices.shown.cend(),
                            [&](const QString& text) { return text.startsWith(start); }) != notices.shown.cend();
    };
    const QString buildFailed = QStringLiteral("Couldn’t prepare it for your agent.");

    // A build of a take that is no movie fails.
    EXPECT_EQ(made.agentDocuments->prepare(silent, false, false), ScreengrabAgentDocuments::StartOutcome::startedWithoutCopy);
    ASSERT_TRUE(test::waitUntil([&] { return shownStarting(buildFailed); }, std::chrono::seconds(60)))
        << notices.shown.join(u'|').toStdString();
    EXPECT_TRUE(notices.shown.contains(QStringLiteral("Couldn’t prepare it for your agent. See ScreenGrabs (Ctrl+2)")))
        << notices.shown.join(u'|').toStdString();

    // The tab lost its key (hidden from Quick Search): the next warning names none.
    key.clear();
    notices.shown.clear();
    EXPECT_EQ(made.agentDocuments->prepare(silent, false, false), ScreengrabAgentDocuments::StartOutcome::startedWithoutCopy);
    ASSERT_TRUE(test::waitUntil([&] { return shownStarting(buildFailed); }, std::chrono::seconds(60)))
        << notices.shown.join(u'|').toStdString();
    EXPECT_TRUE(notices.shown.contains(QStringLiteral("Couldn’t prepare it for your agent. See ScreenGrabs")))
        << notices.shown.join(u'|').toStdString();

    // A share whose upload fails (the server makes the link, then knows nothing of its files)
    // says where to retry it.
    key = QStringLiteral("Ctrl+4");
    notices.shown.clear();
    made.shareLinks->share(writeRecordedTake(), false);
    const QString shareFailed = QStringLiteral("Couldn’t share");
    ASSERT_TRUE(test::waitUntil([&] { return shownStarting(shareFailed); }, std::chrono::seconds(60)))
        << notices.shown.join(u'|').toStdString();
    for (const QString& text : notices.shown) {
        if (text.startsWith(shareFailed)) {
            EXPECT_TRUE(text.endsWith(QStringLiteral(" Use Retry Sharing in ScreenGrabs (Ctrl+4)"))) << text.toStdString();
        }
    }
}

TEST_F(AgentShareWiringTest, FullStorageAsksAndShowSharedLinksOpensTheSettings)
{
    storageFull = true;
    const QString recorded = writeRecordedTake();
    // The question the program asks, answered as a user does.
    QStringList asked;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        asked << box->text() << box->informativeText();
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Show Shared Links"))
                button->click();
        }
    });
    answer.start(10);
    made.shareLinks->share(recorded, false);
    ASSERT_TRUE(test::waitUntil([&] { return settingsOpened > 0; })) << asked.join(u'|').toStdString();
    answer.stop();
    EXPECT_EQ(settingsOpened, 1);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], QStringLiteral("Stop sharing a recording under Shared links in Settings › ScreenGrabs › Sharing to free its space."));
    EXPECT_EQ(creations().size(), 1);
}

TEST_F(AgentShareWiringTest, ANewShareAnnouncesItsDocumentOnlyWhenOneCanCome)
{
    // Two takes; the second has its document ready.
    const QString ready = recordings + QStringLiteral("/2025-03-01 11.00.00");
    ASSERT_TRUE(QDir().rename(writeRecordedTake(), ready));
    const QString recorded = writeRecordedTake();
    writeReadyDocument(ready);

    // While a take is under way no document can be made: the share says none is coming.
    recordingUnderWay = true;
    EXPECT_EQ(made.agentDocuments->row(recorded).kind, AgentDocumentRow::Kind::unavailable);
    made.shareLinks->share(recorded, false);
    ASSERT_TRUE(test::waitUntil([&] { return creations().size() == 1; }));
    EXPECT_EQ(creations().first().value(QStringLiteral("documentComing")), QJsonValue(false));

    // A ready document comes along.
    recordingUnderWay = false;
    made.agentDocuments->forgetAll();
    EXPECT_EQ(made.agentDocuments->row(ready).kind, AgentDocumentRow::Kind::ready);
    made.shareLinks->share(ready, false);
    ASSERT_TRUE(test::waitUntil([&] { return creations().size() == 2; }));
    EXPECT_EQ(creations().last().value(QStringLiteral("documentComing")), QJsonValue(true));
}

TEST_F(AgentShareWiringTest, TheNewLinkNoticeWaitsWhileTheNotchIsHeld)
{
    const QString recorded = writeRecordedTake();
    // Dictation holds the notch: the new link's notice waits for it.
    panel.claimNotch(&dictation);
    const qint64 shownBefore = panel.noticesShown();
    made.shareLinks->share(recorded, false);
    ASSERT_TRUE(test::waitUntil([&] { return panel.waitingSources().contains(share::ShareLinkFlow::noticeKey); }))
        << panel.waitingSources().join(u',').toStdString();
    EXPECT_TRUE(copied.contains(server.serverText() + QStringLiteral("/s/wired1"))) << "the link is copied at once";
    EXPECT_EQ(panel.noticesShown(), shownBefore) << "nothing shows while dictation holds the notch";
    panel.releaseNotch(&dictation);
    EXPECT_FALSE(panel.waitingSources().contains(share::ShareLinkFlow::noticeKey));
    EXPECT_GT(panel.noticesShown(), shownBefore);
}

TEST_F(AgentShareWiringTest, TheEndOfABuildWaitsWhileTheNotchIsHeld)
{
    panel.claimNotch(&dictation);
    const qint64 shownBefore = panel.noticesShown();
    // A build of a take that is no movie fails; its notice waits for the notch.
    EXPECT_EQ(made.agentDocuments->prepare(silent, false, false), ScreengrabAgentDocuments::StartOutcome::startedWithoutCopy);
    ASSERT_TRUE(test::waitUntil([&] { return panel.waitingSources().contains(agentDocumentNoticeKey); }, std::chrono::seconds(60)))
        << panel.waitingSources().join(u',').toStdString();
    EXPECT_EQ(panel.noticesShown(), shownBefore) << "nothing shows while dictation holds the notch";
    panel.releaseNotch(&dictation);
    EXPECT_TRUE(panel.waitingSources().isEmpty());
    EXPECT_EQ(panel.noticesShown(), shownBefore + 1);
}

TEST_F(AgentShareWiringTest, TheSharingGroupsKeepTheirModelBetweenOpenings)
{
    const auto storageText = [](QWidget& content) {
        QStringList texts;
        for (auto* label : content.findChildren<QLabel*>(QStringLiteral("settings.sharing.account")))
            texts << label->text();
        return texts.join(u'|');
    };
    {
        const std::unique_ptr<QWidget> content(made.sharingContent());
        content->show();
        ASSERT_TRUE(test::waitUntil([&] { return storageText(*content) == QStringLiteral("12 MB used"); }))
            << storageText(*content).toStdString();
    }
    // Opened again while the server is slow to answer: the last answer stands.
    const std::unique_ptr<QWidget> again(made.sharingContent());
    again->show();
    ASSERT_TRUE(test::waitUntil([&] { return accountsAnswered == 2; }));
    EXPECT_EQ(storageText(*again), QStringLiteral("12 MB used"));
}

} // namespace
} // namespace vl::screengrabs
