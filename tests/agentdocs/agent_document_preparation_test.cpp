// The preparation front over a runner whose builds are scripted and a speech model whose download
// the test finishes, fails or lets be cancelled.
#include "agentdocs/agent_document_folder.h"
#include "agentdocs/agent_document_preparation.h"
#include "agentdocs/agent_document_status.h"
#include "common/await_task.h"
#include "common/test_support.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::agentdocs {
namespace {

using Row = AgentDocumentRow;
using Cause = AgentDocumentStatus::StopCause;

class ScriptedSpeechModel final : public speech::AgentSpeechModel {
public:
    speech::AgentSpeechModelState current = speech::AgentSpeechModelState::notInstalled();
    // What the download ends with, once the test sets it.
    std::optional<speech::AgentSpeechModelState> outcome;
    speech::AgentSpeechModelState state() const override { return current; }
    bool isInstalled() const override { return current.kind == speech::AgentSpeechModelState::Kind::installed; }
    void set(speech::AgentSpeechModelState state)
    {
        current = state;
        Q_EMIT stateChanged();
    }
    QCoro::Task<void> download(support::CancellationToken cancel) override
    {
        set(speech::AgentSpeechModelState::downloading(0.25));
        while (!outcome && !cancel.isCancelled())
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        set(outcome.value_or(speech::AgentSpeechModelState::notInstalled()));
    }
};

class AgentDocumentPreparationTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString take;
    QString other;
    ScriptedSpeechModel model;
    AgentDocumentJobs jobs{AgentDocumentTools{}};
    AgentDocumentPreparation preparation{jobs, model};
    QStringList copied;
    QList<AgentDocumentPreparation::Notice> notices;
    // Shared with the builds, which may outlive a test by one event-loop turn.
    std::shared_ptr<bool> buildsFinish = std::make_shared<bool>(false);
    std::shared_ptr<int> buildCount = std::make_shared<int>(0);
    int builds() const { return *buildCount; }

    void SetUp() override
    {
        take = root.filePath(QStringLiteral("1700000000"));
        other = root.filePath(QStringLiteral("1700000001"));
        for (const QString& folder : {take, other}) {
            QDir().mkpath(folder);
            writeMeta(folder, true);
        }
        preparation.copyText = [this](const QString& text) {
            copied.append(text);
            return true;
        };
        preparation.notify = [this](const AgentDocumentPreparation::Notice& notice) { notices.append(notice); };
        jobs.onEnd = [this](const QString& folder, const AgentDocumentEnd& end) { preparation.jobEnded(folder, end); };
        jobs.build = [finish = buildsFinish, count = buildCount](QString, AgentDocumentJob::Progress,
                                                                  support::CancellationToken cancel) -> QCoro::Task<QString> {
            const std::shared_ptr<bool> finished = finish;
            ++*count;
            while (!*finished) {
                if (cancel.isCancelled())
                    throw AgentDocumentCancelled();
                co_await QCoro::sleepFor(std::chrono::milliseconds(2));
            }
            throw AgentDocumentFailureError(AgentDocumentFailure::diskFull);
        };
    }

    static void writeMeta(const QString& folder, bool withSound)
    {
        QFile video(folder + QStringLiteral("/video-1.mov"));
        ASSERT_TRUE(video.open(QIODevice::WriteOnly));
        QJsonObject entry{{QStringLiteral("file"), QStringLiteral("video-1.mov")}, {QStringLiteral("width"), 640},
                          {QStringLiteral("height"), 360}, {QStringLiteral("duration"), 3.0}};
        entry.insert(QStringLiteral("tracks"), withSound ? QJsonArray{QStringLiteral("microphone")} : QJsonArray{});
        QFile meta(folder + QStringLiteral("/meta.json"));
        ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
        meta.write(QJsonDocument(QJsonObject{{QStringLiteral("startedAt"), QStringLiteral("2025-03-01T09:30:00Z")},
                                             {QStringLiteral("videos"), QJsonArray{entry}}})
                       .toJson());
    }
    void TearDown() override
    {
        *buildsFinish = true;
        EXPECT_TRUE(test::waitUntil([this] { return !jobs.running() && !preparation.download(); }));
    }
    std::optional<QString> page() const { return readAgentDocumentHead(take); }
};

TEST_F(AgentDocumentPreparationTest, ASpeechRecordingWaitsForTheModelOnlyWhenAllowed)
{
    EXPECT_EQ(preparation.row(take), Row{Row::Prepare{}});
    EXPECT_EQ(preparation.prepare(take, false, true), AgentDocumentStart::needsSpeechModel);
    EXPECT_FALSE(page());
    EXPECT_TRUE(copied.isEmpty());

    EXPECT_EQ(preparation.prepare(take, true, true), AgentDocumentStart::started);
    EXPECT_EQ(page(), AgentDocumentStatus::downloadingSpeechModel().pageText());
    EXPECT_EQ(copied, QStringList{QStringLiteral("'") + take + QStringLiteral("/agent/recording.md'")});
    ASSERT_TRUE(test::waitUntil([this] { return model.isDownloading(); }));
    EXPECT_EQ(preparation.row(take), (Row{Row::Downloading{0.25, true}}));
    EXPECT_EQ(preparation.row(other), (Row{Row::Unavailable{QStringLiteral("Preparing another recording")}}));
    EXPECT_EQ(preparation.prepare(take, true, false), AgentDocumentStart::notStarted);

    // The model arrives: the build starts, fails, and its page and notice follow.
    model.outcome = speech::AgentSpeechModelState::installed();
    ASSERT_TRUE(test::waitUntil([this] { return builds() == 1; }));
    EXPECT_EQ(preparation.row(take), (Row{Row::Preparing{AgentDocumentStep::reading, 0}}));
    *buildsFinish = true;
    ASSERT_TRUE(test::waitUntil([this] { return !jobs.running(); }));
    EXPECT_EQ(preparation.row(take), (Row{Row::Failed{QStringLiteral("Couldn’t prepare it: the disk is full.")}}));
    EXPECT_EQ(page(), AgentDocumentStatus::failed(AgentDocumentFailure::diskFull).pageText());
    EXPECT_EQ(notices, (QList<AgentDocumentPreparation::Notice>{
                           {QStringLiteral("Couldn’t prepare it for your agent. See ScreenGrabs"), true}}));
}

TEST_F(AgentDocumentPreparationTest, DownloadsEndCancelledFailedOrWithoutAModel)
{
    struct Case {
        const char* what;
        bool cancel;
        std::optional<speech::AgentSpeechModelState> outcome;
        AgentDocumentStatus page;
        Row row;
    };
    const std::vector<Case> cases = {
        {"cancelled", true, std::nullopt, AgentDocumentStatus::stopped(Cause::cancelled), Row{Row::Prepare{}}},
        {"failed", false, speech::AgentSpeechModelState::failed(), AgentDocumentStatus::speechModelNotDownloaded(),
         Row{Row::Failed{QStringLiteral("The speech model didn’t download.")}}},
        {"no model", false, speech::AgentSpeechModelState::notInstalled(), AgentDocumentStatus::stopped(Cause::interrupted),
         Row{Row::Prepare{}}},
    };
    for (const Case& c : cases) {
        model.set(speech::AgentSpeechModelState::notInstalled());
        model.outcome.reset();
        ASSERT_EQ(preparation.prepare(take, true, false), AgentDocumentStart::started) << c.what;
        ASSERT_TRUE(test::waitUntil([this] { return model.isDownloading(); }));
        if (c.cancel)
            preparation.cancel(take);
        else
            model.outcome = c.outcome;
        ASSERT_TRUE(test::waitUntil([this] { return !preparation.download(); })) << c.what;
        EXPECT_EQ(page(), c.page.pageText()) << c.what;
        EXPECT_EQ(preparation.row(take), c.row) << c.what;
        EXPECT_EQ(builds(), 0);
    }
}

TEST_F(AgentDocumentPreparationTest, AJoinedDownloadCannotBeCancelledHere)
{
    model.set(speech::AgentSpeechModelState::downloading(0));
    EXPECT_EQ(preparation.prepare(take, false, false), AgentDocumentStart::started);
    EXPECT_EQ(preparation.row(take), (Row{Row::Downloading{0, false}}));
    preparation.cancel(take);
    EXPECT_TRUE(preparation.download());
    model.set(speech::AgentSpeechModelState::installed());
    ASSERT_TRUE(test::waitUntil([this] { return builds() == 1; }));
    preparation.cancel(take);
    ASSERT_TRUE(test::waitUntil([this] { return !jobs.running(); }));
    EXPECT_EQ(page(), AgentDocumentStatus::stopped(Cause::cancelled).pageText());
    EXPECT_TRUE(notices.isEmpty()) << "a stopped build shows no notice";
}

TEST_F(AgentDocumentPreparationTest, RowsPutReviewAndReadyFirst)
{
    writeMeta(take, false);
    EXPECT_FALSE(AgentDocumentPreparation::needsSpeechByDefault(take));
    EXPECT_FALSE(AgentDocumentPreparation::needsSpeechByDefault(root.filePath(QStringLiteral("none"))));
    EXPECT_TRUE(AgentDocumentPreparation::needsSpeechByDefault(other));
    EXPECT_EQ(preparation.prepare(root.filePath(QStringLiteral("none")), false, false), AgentDocumentStart::notStarted);

    // A ready document on disk.
    QDir().mkpath(take + QStringLiteral("/agent"));
    QFile document(take + QStringLiteral("/agent/recording.md"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.write("<!-- vellumet-agent-document version=1 -->\n# Recording\n## Frames\n- one\n");
    document.close();
    AgentDocumentSource source;
    source.videos = AgentDocumentSource::currentVideos(AgentDocumentRecording::read(take));
    source.preparedAt = QDateTime::currentDateTimeUtc();
    QFile sourceFile(take + QStringLiteral("/agent/source.json"));
    ASSERT_TRUE(sourceFile.open(QIODevice::WriteOnly));
    sourceFile.write(source.jsonData());
    sourceFile.close();
    const QString path = take + QStringLiteral("/agent/recording.md");

    preparation.isCapturing = [] { return true; };
    EXPECT_EQ(preparation.row(take), (Row{Row::Ready{path}}));
    EXPECT_EQ(preparation.row(other), (Row{Row::Unavailable{QStringLiteral("Finish recording first")}}));
    jobs.isUnderReview = [this](const QString& folder) { return folder == take; };
    EXPECT_EQ(preparation.row(take), (Row{Row::Unavailable{QStringLiteral("Finish in the recording window first")}}));
    jobs.isUnderReview = [](const QString&) { return false; };
    preparation.isCapturing = [] { return false; };

    EXPECT_TRUE(preparation.copyDocument(take));
    EXPECT_EQ(copied.last(), QStringLiteral("'") + path + QStringLiteral("'\n<!-- vellumet-agent-document version=1 -->\n# Recording\n## Frames\n- one\n"));
    const std::optional<AgentDocumentPage> loaded = test::awaitTask(preparation.loadPage(take));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->blocks.size(), 3);
    const int revision = preparation.revision();
    EXPECT_TRUE(test::awaitTask(preparation.loadPage(take)));
    EXPECT_EQ(preparation.revision(), revision) << "loading a page never changes the revision";

    // Touching the movie makes the document stale once the cache is dropped.
    QFile video(take + QStringLiteral("/video-1.mov"));
    ASSERT_TRUE(video.open(QIODevice::Append));
    video.write("x");
    video.close();
    EXPECT_EQ(preparation.row(take), (Row{Row::Ready{path}})) << "the cache holds until dropped";
    preparation.forget(take);
    EXPECT_EQ(preparation.row(take), Row{Row::Prepare{}});
    EXPECT_FALSE(preparation.copyPath(take));
    EXPECT_FALSE(preparation.copyDocument(take));
}

TEST_F(AgentDocumentPreparationTest, CopiedPathsStayOneArgumentAndShareLocalSaysWhatHappened)
{
    EXPECT_EQ(AgentDocumentPreparation::shellQuoted(QStringLiteral("/a b/it's $HOME \"x\" `y` !z")),
              QStringLiteral("'/a b/it'\\''s $HOME \"x\" `y` !z'"));
    using Outcome = AgentDocumentPreparation::ReviewOutcome;
    using Request = AgentDocumentPreparation::ReviewRequest;
    EXPECT_FALSE(preparation.shareLocal(Outcome::discarded, Request::prepare, take, true));
    EXPECT_FALSE(preparation.shareLocal(Outcome::saved, Request::copyPath, take, true));
    EXPECT_EQ(preparation.shareLocal(Outcome::closed, Request::copyPath, take, true),
              (AgentDocumentPreparation::Notice{QStringLiteral("Couldn’t copy the path."), true}));
    model.set(speech::AgentSpeechModelState::installed());
    preparation.copyText = [](const QString&) { return false; };
    EXPECT_EQ(preparation.shareLocal(Outcome::saved, Request::prepare, take, false),
              (AgentDocumentPreparation::Notice{QStringLiteral("Preparing it for your agent. Couldn’t copy the path."), true}));
    // ScreenGrabs is named by its tab's key when it has one.
    EXPECT_EQ(preparation.shareLocal(Outcome::saved, Request::prepare, other, false),
              (AgentDocumentPreparation::Notice{QStringLiteral("Couldn’t start. Use Share Local in ScreenGrabs"), true}));
    preparation.screengrabsTabKey = [] { return QStringLiteral("Ctrl+2"); };
    EXPECT_EQ(preparation.shareLocal(Outcome::saved, Request::prepare, other, false),
              (AgentDocumentPreparation::Notice{QStringLiteral("Couldn’t start. Use Share Local in ScreenGrabs (Ctrl+2)"), true}));
    preparation.screengrabsTabKey = [] { return QString(); };
    EXPECT_EQ(preparation.shareLocal(Outcome::saved, Request::prepare, other, false),
              (AgentDocumentPreparation::Notice{QStringLiteral("Couldn’t start. Use Share Local in ScreenGrabs"), true}));
    EXPECT_EQ(AgentDocumentRow::statusText(AgentDocumentStep::chapters), QStringLiteral("Finding the chapters…"));
}

} // namespace
} // namespace vl::agentdocs
