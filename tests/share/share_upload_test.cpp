#include "share/share_upload.h"
#include "agentdocs/agent_document_recording.h"

#include "common/await_task.h"
#include "recording/engine/model/recording_metadata.h"
#include "framework/notices/notch_notice_presenting.h"
#include "common/test_support.h"
#include "share/settings/share_settings.h"
#include "share/settings/share_settings_page.h"
#include "settings/widgets/settings_label.h"
#include "settings/widgets/settings_palette.h"
#include "settings/widgets/settings_row_label.h"
#include "share/share_link_flow.h"
#include "share/share_service.h"
#include "share/share_store.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QFontInfo>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

using namespace std::chrono_literals;

namespace vl::share {
namespace {

// The share server in memory: shares by id, parts, calls by name and failures queued per call.
class MemoryShareService final : public ShareService {
public:
    bool available = true;
    qint64 partBytes = 4;
    int nextID = 1;
    std::map<QString, int> calls;
    std::map<QString, std::deque<ShareServiceError>> failures;
    std::vector<qint64> partsSent;
    std::vector<std::vector<ShareSentPart>> completions;
    std::vector<QString> inputsSent;
    std::vector<QString> deleted;
    std::map<QString, QString> status;
    std::vector<QString> documentFiles;
    int completedDocuments = 0;
    QUrl signUp;
    ShareAccount accountAnswer;
    // Document files after this many are refused as too large; negative: none is.
    int tooLargeAfter = -1;
    // When set, the list the server answers instead of the shares made here.
    std::optional<std::vector<ListedShare>> listing;

    bool isAvailable() const override { return available; }
    // The account's page online; none: the server has none.
    std::optional<QUrl> accountPageAnswer;
    std::optional<QUrl> accountPage() const override { return accountPageAnswer; }

    QCoro::Task<ShareAccount> account(support::CancellationToken) override
    {
        call("account");
        ShareAccount answer = accountAnswer;
        co_return answer;
    }
    QCoro::Task<QUrl> signUpLink(support::CancellationToken) override
    {
        call("signUpLink");
        co_return signUp;
    }
    QCoro::Task<ShareLinks> createShare(QString, qint64, std::optional<bool>, support::CancellationToken) override
    {
        call("create");
        const QString id = QStringLiteral("s%1").arg(nextID++);
        status[id] = QStringLiteral("uploading");
        co_return ShareLinks{id, QUrl(QStringLiteral("https://share.example.org/s/") + id),
                             QUrl(QStringLiteral("https://share.example.org/s/") + id + QStringLiteral(".md")), std::nullopt};
    }
    QCoro::Task<ShareVideoPlan> startVideo(QString, qint64 bytes, support::CancellationToken) override
    {
        call("video");
        co_return ShareVideoPlan{partBytes, partBytes > 0 ? (bytes + partBytes - 1) / partBytes : 0};
    }
    QCoro::Task<QString> putVideoPart(QString, qint64 number, QByteArray, support::CancellationToken) override
    {
        call("part");
        partsSent.push_back(number);
        co_return QStringLiteral("e%1").arg(number);
    }
    QCoro::Task<void> completeVideo(QString id, std::vector<ShareSentPart> parts, support::CancellationToken) override
    {
        call("complete");
        completions.push_back(parts);
        status[id] = QStringLiteral("ready");
        co_return;
    }
    QCoro::Task<void> putInput(QString, QString name, QByteArray, support::CancellationToken) override
    {
        call("input");
        inputsSent.push_back(name);
        co_return;
    }
    QCoro::Task<qint64> startDocument(QString, QString, std::vector<ShareDocumentFile>, std::optional<ShareDocumentVideo>,
                                      support::CancellationToken) override
    {
        call("document");
        co_return 1;
    }
    QCoro::Task<void> putDocumentFile(QString, qint64, QString path, QByteArray, support::CancellationToken) override
    {
        call("document-file");
        if (tooLargeAfter >= 0 && int(documentFiles.size()) >= tooLargeAfter)
            throw ShareServiceError(ShareFailure::tooLarge);
        documentFiles.push_back(path);
        co_return;
    }
    QCoro::Task<void> completeDocument(QString, qint64, support::CancellationToken) override
    {
        call("document-complete");
        ++completedDocuments;
        co_return;
    }
    QCoro::Task<std::vector<ListedShare>> listShares(support::CancellationToken) override
    {
        call("list");
        if (listing) {
            // A copy: the task's return moves what it is given.
            std::vector<ListedShare> answer = *listing;
            co_return answer;
        }
        std::vector<ListedShare> listed;
        for (const auto& [id, state] : status) {
            ListedShare share;
            share.id = id;
            share.status = state;
            listed.push_back(share);
        }
        co_return listed;
    }
    QCoro::Task<void> deleteShare(QString id, support::CancellationToken) override
    {
        call("delete");
        deleted.push_back(id);
        status.erase(id);
        co_return;
    }

private:
    void call(const char* name)
    {
        const QString key = QString::fromLatin1(name);
        ++calls[key];
        auto& queued = failures[key];
        if (!queued.empty()) {
            const ShareServiceError error = queued.front();
            queued.pop_front();
            throw error;
        }
    }
};

class ShareUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        library = dir.filePath(QStringLiteral("recordings"));
        store = std::make_unique<ShareStore>(dir.filePath(QStringLiteral("screengrabs/shares.json")),
                                             dir.filePath(QStringLiteral("screengrabs/share-uploads")));
        ShareUpload::Seams seams;
        seams.scheduler = &scheduler;
        seams.clock = &scheduler;
        seams.timeZone = QTimeZone(QByteArrayLiteral("Europe/Berlin"));
        seams.exportVideo = [this](QString folder, QString output, std::function<void(double)> progress,
                                   support::CancellationToken cancel) -> QCoro::Task<ShareVideo> {
            ++exports;
            if (exportTakes > 0ms) {
                const bool finished = co_await scheduler.sleep(exportTakes, cancel);
                if (!finished)
                    throw ShareCancelled();
            }
            const ShareUpload::ExportVideo copying = ShareUpload::copyingExport();
            co_return co_await copying(folder, output, progress, cancel);
        };
        engine = std::make_unique<ShareUpload>(*store, service, seams);
        engine->recordingsFolders = [this] { return QStringList{library}; };
        engine->onEnd = [this](const ShareRecord& record) { ended.push_back(record); };
        log = std::make_shared<support::CapturingLogSink>();
        support::Log::addSink(log);
    }
    void TearDown() override { support::Log::removeSink(log); }

    // A take folder with one display movie of `movieBytes` and the given input files.
    QString makeTake(const QString& name, double seconds, qint64 movieBytes = 10, QStringList inputs = {})
    {
        const QDir take(QDir(library).filePath(name));
        take.mkpath(QStringLiteral("."));
        recording::RecordingMetadata meta;
        meta.startedAt = QDateTime(QDate(2025, 2, 3), QTime(8, 5), Qt::UTC);
        meta.target = QStringLiteral("display");
        meta.duration = seconds;
        meta.displayCount = 1;
        recording::RecordingMetadata::Video video;
        video.file = QStringLiteral("display-1.mp4");
        video.width = 1920;
        video.height = 1080;
        video.tracks = {QStringLiteral("video")};
        video.duration = seconds;
        if (!inputs.isEmpty())
            video.input = inputs.first();
        meta.videos.append(video);
        for (int i = 1; i < inputs.size(); ++i) {
            video.file = QStringLiteral("display-%1.mp4").arg(i + 1);
            video.input = inputs[i];
            meta.videos.append(video);
        }
        meta.write(take.filePath(QStringLiteral("meta.json")));
        QFile movie(take.filePath(QStringLiteral("display-1.mp4")));
        movie.open(QIODevice::WriteOnly);
        for (qint64 i = 0; i < movieBytes; ++i)
            movie.putChar(char('0' + i % 10));
        movie.close();
        for (const QString& input : inputs) {
            QFile file(take.filePath(input));
            file.open(QIODevice::WriteOnly);
            file.write("{}");
        }
        return take.path();
    }

    // Runs virtual time and the event loop until the condition holds (worker-thread reads finish
    // in real time).
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds step = 0ms)
    {
        QDeadlineTimer deadline(30s);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            scheduler.advance(step);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    ShareOutcome shareNow(const QString& folder)
    {
        std::optional<ShareOutcome> outcome;
        auto task = [](ShareUpload* engine, QString folder, std::optional<ShareOutcome>* out) -> QCoro::Task<void> {
            *out = co_await engine->share(folder, std::nullopt);
        }(engine.get(), folder, &outcome);
        EXPECT_TRUE(runUntil([&] { return outcome.has_value(); }, 500ms));
        return outcome.value_or(ShareOutcome{std::nullopt, ShareFailure::unexpected});
    }

    bool idle() { return !engine->running() && engine->queue().isEmpty(); }

    QStringList logLines() const { return log->messages(QStringLiteral("share")); }

    QTemporaryDir dir;
    QString library;
    support::ManualScheduler scheduler;
    std::shared_ptr<MemoryShareService> service = std::make_shared<MemoryShareService>();
    std::unique_ptr<ShareStore> store;
    std::unique_ptr<ShareUpload> engine;
    std::vector<ShareRecord> ended;
    std::shared_ptr<support::CapturingLogSink> log;
    int exports = 0;
    std::chrono::milliseconds exportTakes{0};
};

TEST_F(ShareUploadTest, TwentyMinutesIsTheLongestShare)
{
    const struct {
        double seconds;
        std::optional<ShareFailure> failure;
    } cases[] = {{1200.0, std::nullopt}, {1200.001, ShareFailure::tooLong}};
    int n = 0;
    for (const auto& c : cases) {
        const ShareOutcome outcome = shareNow(makeTake(QStringLiteral("take-%1").arg(++n), c.seconds));
        EXPECT_EQ(outcome.failure, c.failure) << c.seconds;
        EXPECT_EQ(outcome.record.has_value(), !c.failure);
    }
    EXPECT_EQ(service->calls["create"], 1);
    EXPECT_EQ(shareNow(dir.filePath(QStringLiteral("nowhere"))).failure, ShareFailure::recordingMissing);
    service->available = false;
    EXPECT_EQ(shareNow(makeTake(QStringLiteral("take-x"), 5)).failure, ShareFailure::unavailable);
}

TEST_F(ShareUploadTest, ARunSendsTheVideoInPartsThenTheInputs)
{
    const QString take = makeTake(QStringLiteral("take"), 5, 10, {QStringLiteral("input-1.json")});
    const ShareOutcome outcome = shareNow(take);
    ASSERT_TRUE(outcome.record);
    EXPECT_EQ(outcome.record->title, QStringLiteral("Recording 2025-02-03 09:05"));
    ASSERT_TRUE(runUntil([&] { return idle() && !ended.empty(); }));
    const ShareRecord done = *store->record(outcome.record->id);
    EXPECT_TRUE(done.videoDone);
    EXPECT_EQ(done.inputsSent, true);
    EXPECT_EQ(done.failure, std::nullopt);
    EXPECT_EQ(done.videoBytes, 10);
    EXPECT_EQ(done.source->file, QStringLiteral("display-1.mp4"));
    EXPECT_EQ(service->partsSent, (std::vector<qint64>{1, 2, 3}));
    ASSERT_EQ(service->completions.size(), 1u);
    EXPECT_EQ(service->completions[0].size(), 3u);
    EXPECT_EQ(service->inputsSent, (std::vector<QString>{QStringLiteral("input-1.json")}));
    EXPECT_EQ(ended.size(), 1u);
    EXPECT_FALSE(QFile::exists(QDir(store->uploads()).filePath(done.id + QStringLiteral(".mp4"))));
    EXPECT_TRUE(engine->stages().empty());
    const QStringList lines = logLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("share step=video ms=0 bytes=10")));
    EXPECT_TRUE(lines.contains(QStringLiteral("share step=part ms=0 bytes=2")));
    EXPECT_TRUE(lines.contains(QStringLiteral("share step=input ms=0 bytes=2")));
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("share.example.org")));
        EXPECT_FALSE(line.contains(dir.path()));
    }
}

TEST_F(ShareUploadTest, TwoShareLinksMakeOneCreation)
{
    const QString take = makeTake(QStringLiteral("take"), 5);
    std::optional<ShareOutcome> first, second;
    auto a = [](ShareUpload* e, QString f, std::optional<ShareOutcome>* out) -> QCoro::Task<void> {
        *out = co_await e->share(f, std::nullopt);
    };
    // The first creation waits on the server's rate limit, so the second call finds it under way.
    service->failures["create"].push_back(ShareServiceError(ShareFailure::rateLimited, 2s));
    a(engine.get(), take, &first);
    a(engine.get(), take, &second);
    ASSERT_TRUE(runUntil([&] { return first && second; }, 500ms));
    ASSERT_TRUE(first->record && second->record);
    EXPECT_EQ(first->record->id, second->record->id);
    EXPECT_EQ(service->calls["create"], 2);
    EXPECT_EQ(store->records().size(), 1u);
    // Once it exists, Share Link answers the same record without the server.
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(shareNow(take).record->id, first->record->id);
    EXPECT_EQ(service->calls["create"], 2);
}

TEST_F(ShareUploadTest, RetriesWaitOneTwoAndFourSeconds)
{
    const QString take = makeTake(QStringLiteral("take"), 5);
    for (int i = 0; i < 4; ++i)
        service->failures["create"].push_back(ShareServiceError(ShareFailure::network));
    std::optional<ShareOutcome> outcome;
    [](ShareUpload* e, QString f, std::optional<ShareOutcome>* out) -> QCoro::Task<void> {
        *out = co_await e->share(f, std::nullopt);
    }(engine.get(), take, &outcome);
    const struct {
        std::chrono::milliseconds advance;
        int calls;
    } steps[] = {{0ms, 1}, {999ms, 1}, {1ms, 2}, {1999ms, 2}, {1ms, 3}, {3999ms, 3}, {1ms, 4}};
    for (const auto& s : steps) {
        scheduler.advance(s.advance);
        QCoreApplication::processEvents();
        EXPECT_EQ(service->calls["create"], s.calls) << s.advance.count();
    }
    ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->failure, ShareFailure::network);
    EXPECT_TRUE(logLines().contains(QStringLiteral("share failed step=create category=network")));

    // The server's wait above the creation's limit fails at once.
    service->failures["create"].push_back(ShareServiceError(ShareFailure::rateLimited, 30s));
    EXPECT_EQ(shareNow(take).failure, ShareFailure::rateLimited);
    EXPECT_EQ(service->calls["create"], 5);
}

TEST_F(ShareUploadTest, OnlyMissingPartsAreSent)
{
    const QString take = makeTake(QStringLiteral("take"), 5, 16);
    ShareRecord record;
    record.id = QStringLiteral("r1");
    record.url = QUrl(QStringLiteral("https://share.example.org/s/r1"));
    record.markdownURL = record.url;
    record.recording = QStringLiteral("take");
    record.title = QStringLiteral("T");
    record.createdAt = scheduler.now();
    record.source = ShareSourceVideo{QStringLiteral("display-1.mp4"), 16, scheduler.now()};
    record.videoBytes = 16;
    record.partBytes = 4;
    record.parts = {ShareSentPart{3, QStringLiteral("e3")}, ShareSentPart{1, QStringLiteral("e1")}};
    record.inputsSent = true;
    store->put(record);
    QDir().mkpath(store->uploads());
    QFile::copy(QDir(take).filePath(QStringLiteral("display-1.mp4")), QDir(store->uploads()).filePath(QStringLiteral("r1.mp4")));
    engine->enqueue(QStringLiteral("r1"), false);
    ASSERT_TRUE(runUntil([&] { return idle() && !ended.empty(); }));
    EXPECT_EQ(exports, 0);
    EXPECT_EQ(service->calls["video"], 0);
    EXPECT_EQ(service->partsSent, (std::vector<qint64>{2, 4}));
    ASSERT_EQ(service->completions.size(), 1u);
    std::vector<int> numbers;
    for (const auto& part : service->completions[0])
        numbers.push_back(part.number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(store->record(QStringLiteral("r1"))->parts.front().number, 3);
}

TEST_F(ShareUploadTest, PartSizesOutsideOneByteTo64MiBAreNotKept)
{
    for (const qint64 size : {qint64(0), ShareUpload::largestPart + 1}) {
        ended.clear();
        service->partBytes = size;
        const QString take = makeTake(QStringLiteral("take-%1").arg(size), 5);
        const auto outcome = shareNow(take);
        ASSERT_TRUE(outcome.record);
        ASSERT_TRUE(runUntil([&] { return idle() && !ended.empty(); }));
        const auto stored = store->record(outcome.record->id);
        EXPECT_EQ(stored->failure, ShareFailure::unexpected) << size;
        EXPECT_EQ(stored->partBytes, std::nullopt) << size;
    }
    // The next run asks again and goes on with a sound plan.
    service->partBytes = 4;
    ended.clear();
    engine->retry(store->records().front().id);
    ASSERT_TRUE(runUntil([&] { return idle() && !ended.empty(); }));
    EXPECT_TRUE(store->records().front().videoDone);
}

TEST_F(ShareUploadTest, ARejectedPartOfAReadyShareEndsTheVideo)
{
    const QString take = makeTake(QStringLiteral("take"), 5, 12);
    for (int i = 0; i < 4; ++i)
        service->failures["part"].push_back(ShareServiceError(ShareFailure::rejected));
    const auto outcome = shareNow(take);
    ASSERT_TRUE(outcome.record);
    service->status[outcome.record->id] = QStringLiteral("ready");
    ASSERT_TRUE(runUntil([&] { return idle() && !ended.empty(); }, 1s));
    EXPECT_EQ(service->calls["part"], 4);
    EXPECT_TRUE(service->partsSent.empty());
    EXPECT_TRUE(store->record(outcome.record->id)->videoDone);
    EXPECT_EQ(service->calls["complete"], 0);
    EXPECT_EQ(store->record(outcome.record->id)->failure, std::nullopt);
}

TEST_F(ShareUploadTest, StoppingMidRunStoresNoFailure)
{
    exportTakes = 10s;
    const QString take = makeTake(QStringLiteral("take"), 5);
    const auto outcome = shareNow(take);
    ASSERT_TRUE(outcome.record);
    ASSERT_TRUE(runUntil([&] { return exports == 1; }));
    EXPECT_EQ(engine->stages().at(outcome.record->id).kind, ShareUpload::Stage::Kind::exporting);
    std::optional<std::optional<ShareFailure>> stopped;
    [](ShareUpload* e, QString id, std::optional<std::optional<ShareFailure>>* out) -> QCoro::Task<void> {
        *out = co_await e->stopSharing(id);
    }(engine.get(), outcome.record->id, &stopped);
    ASSERT_TRUE(runUntil([&] { return stopped.has_value(); }));
    EXPECT_EQ(*stopped, std::nullopt);
    EXPECT_TRUE(store->records().empty());
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(service->deleted, (std::vector<QString>{outcome.record->id}));
    for (const QString& line : logLines())
        EXPECT_FALSE(line.startsWith(QStringLiteral("share failed"))) << line.toStdString();
    // An id without a record and not of the server's form is left alone.
    std::optional<std::optional<ShareFailure>> odd;
    [](ShareUpload* e, std::optional<std::optional<ShareFailure>>* out) -> QCoro::Task<void> {
        *out = co_await e->stopSharing(QStringLiteral("../x"));
    }(engine.get(), &odd);
    ASSERT_TRUE(runUntil([&] { return odd.has_value(); }));
    EXPECT_EQ(*odd, std::nullopt);
    EXPECT_EQ(service->calls["delete"], 1);
}

// Recording switched off: nothing waits, the running export stops, and the shares are kept whole
// for the next resume.
TEST_F(ShareUploadTest, StopAllEmptiesTheQueueAndKeepsTheShares)
{
    exportTakes = 10s;
    const auto first = shareNow(makeTake(QStringLiteral("first"), 5));
    const auto second = shareNow(makeTake(QStringLiteral("second"), 5));
    ASSERT_TRUE(first.record && second.record);
    ASSERT_TRUE(runUntil([&] { return exports == 1; }));
    EXPECT_EQ(engine->queue(), QStringList{second.record->id});
    engine->stopAll();
    ASSERT_TRUE(runUntil([&] { return !engine->running().has_value(); }));
    EXPECT_TRUE(engine->queue().isEmpty());
    scheduler.advance(60s);
    QCoreApplication::processEvents();
    EXPECT_EQ(exports, 1);
    ASSERT_EQ(store->records().size(), 2u);
    for (const ShareRecord& record : store->records()) {
        EXPECT_FALSE(record.failure.has_value()) << record.id.toStdString();
        EXPECT_FALSE(record.stopRequested) << record.id.toStdString();
    }
    EXPECT_TRUE(ended.empty());
    // The next resume takes both up again.
    engine->resumeAll();
    ASSERT_TRUE(runUntil([&] { return exports == 3; }, 1s));
}

TEST_F(ShareUploadTest, RowsOfRecordingsTable)
{
    const QDateTime now = scheduler.now();
    struct Case {
        const char* name;
        double seconds;
        bool hasRecord;
        bool stopRequested;
        bool videoDone;
        std::optional<ShareFailure> failure;
        std::optional<QDateTime> deletesAt;
        ShareRow::Kind kind;
        bool startsNewShare;
    };
    const Case cases[] = {
        {"no record, 20 minutes", 1200, false, false, false, {}, {}, ShareRow::Kind::share, true},
        {"no record, just over", 1200.001, false, false, false, {}, {}, ShareRow::Kind::tooLong, false},
        {"stopping whatever its failure", 5, true, true, true, ShareFailure::notFound, {}, ShareRow::Kind::stopping, false},
        {"done with a later failure", 5, true, false, true, ShareFailure::network, {}, ShareRow::Kind::shared, false},
        {"done but gone", 5, true, false, true, ShareFailure::notFound, {}, ShareRow::Kind::failed, true},
        {"done but too large", 5, true, false, true, ShareFailure::tooLarge, {}, ShareRow::Kind::failed, true},
        {"failed before the video", 5, true, false, false, ShareFailure::network, {}, ShareRow::Kind::failed, false},
        {"under way", 5, true, false, false, {}, now.addDays(1), ShareRow::Kind::sharing, false},
        {"expired falls back", 1300, true, false, true, {}, now, ShareRow::Kind::tooLong, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("row-%1").arg(++n);
        if (c.hasRecord) {
            ShareRecord record;
            record.id = QStringLiteral("r%1").arg(n);
            record.url = QUrl(QStringLiteral("https://share.example.org/s/r%1").arg(n));
            record.recording = name;
            record.createdAt = now;
            record.stopRequested = c.stopRequested;
            record.videoDone = c.videoDone;
            record.failure = c.failure;
            record.deletesAt = c.deletesAt;
            store->put(record);
        }
        const auto row = engine->row(QDir(library).filePath(name), c.seconds);
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(row->kind, c.kind) << c.name;
        EXPECT_EQ(row->startsNewShare(), c.startsNewShare) << c.name;
        if (c.kind == ShareRow::Kind::failed) {
            EXPECT_EQ(row->failure, c.failure) << c.name;
        }
        // Only a live share tells its deletion date.
        EXPECT_EQ(row->deletesAt(), c.kind == ShareRow::Kind::sharing ? c.deletesAt : std::nullopt) << c.name;
    }
    service->available = false;
    EXPECT_FALSE(engine->row(QDir(library).filePath(QStringLiteral("row-4")), 5));

    using Stage = ShareUpload::Stage;
    const std::pair<std::optional<Stage>, double> progress[] = {
        {Stage{Stage::Kind::exporting, 0.3}, 0.15}, {Stage{Stage::Kind::uploading, 0}, 0.5},
        {Stage{Stage::Kind::uploading, 0.4}, 0.7},  {Stage{Stage::Kind::uploading, 1.5}, 1.0},
        {Stage{Stage::Kind::document, 0}, 1.0},     {std::nullopt, 0.0},
    };
    for (const auto& [stage, expected] : progress)
        EXPECT_DOUBLE_EQ(ShareUpload::sharingProgress(stage), expected);
}

// An agent document made from the shared video: source.json, as the document job writes it, lists
// the movie by name, size and time.
void writeAgentDocument(const QString& take, const agentdocs::AgentDocumentSource::Video& video, const QString& preparedAt,
                        int frames)
{
    const QDir agent(QDir(take).filePath(QStringLiteral("agent")));
    agent.mkpath(QStringLiteral("frames"));
    const auto put = [&agent](const QString& name, const QByteArray& bytes) {
        QFile file(agent.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    put(QStringLiteral("recording.md"), "# Recording\n");
    put(QStringLiteral("notes.md"), "not shared\n");
    for (int i = 1; i <= frames; ++i)
        put(QStringLiteral("frames/%1.jpg").arg(i, 4, 10, QLatin1Char('0')), "jpg");
    agentdocs::AgentDocumentSource source;
    source.videos = {video};
    source.preparedAt = QDateTime::fromString(preparedAt, Qt::ISODate);
    put(QStringLiteral("source.json"), source.jsonData());
}

TEST_F(ShareUploadTest, TheAgentDocumentGoesWithTheVideoItWasMadeFrom)
{
    const QString take = makeTake(QStringLiteral("take"), 5);
    const auto outcome = shareNow(take);
    ASSERT_TRUE(outcome.record);
    ASSERT_TRUE(runUntil([&] { return idle() && !ended.empty(); }));
    const ShareSourceVideo shared = *store->record(outcome.record->id)->source;
    const auto source = agentdocs::AgentDocumentSource::Video::of(QDir(take).filePath(shared.file));
    // Made from another state of the video: nothing goes.
    writeAgentDocument(take, {source.file, source.size + 1, source.modified}, QStringLiteral("2025-03-01T10:00:00Z"), 2);
    engine->resume(take);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(service->calls["document"], 0);
    writeAgentDocument(take, {source.file, source.size, source.modified - 1}, QStringLiteral("2025-03-01T10:00:00Z"), 2);
    engine->resume(take);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(service->calls["document"], 0);
    EXPECT_EQ(store->record(outcome.record->id)->document, ShareRecord::Document::none);

    writeAgentDocument(take, source, QStringLiteral("2025-03-01T10:00:00Z"), 2);
    engine->resume(take);
    ASSERT_TRUE(runUntil([&] { return idle() && service->completedDocuments == 1; }));
    EXPECT_EQ(service->documentFiles, (std::vector<QString>{QStringLiteral("frames/0001.jpg"), QStringLiteral("frames/0002.jpg"),
                                                             QStringLiteral("recording.md")}));
    EXPECT_EQ(store->record(outcome.record->id)->document, ShareRecord::Document::live);
    // The same preparation is not sent twice.
    engine->resume(take);
    ASSERT_TRUE(runUntil([&] { return idle(); }));
    EXPECT_EQ(service->calls["document"], 1);

    // A new preparation refused as too large on its third file: recorded, and the share stands.
    writeAgentDocument(take, source, QStringLiteral("2025-03-02T10:00:00Z"), 4);
    service->documentFiles.clear();
    service->tooLargeAfter = 2;
    engine->resume(take);
    ASSERT_TRUE(runUntil([&] { return idle() && store->record(outcome.record->id)->document == ShareRecord::Document::tooLarge; }));
    EXPECT_EQ(service->documentFiles.size(), 2u);
    EXPECT_EQ(service->completedDocuments, 1);
    EXPECT_EQ(store->record(outcome.record->id)->failure, std::nullopt);
    EXPECT_TRUE(logLines().contains(QStringLiteral("share failed step=document-file category=tooLarge")));
}

TEST_F(ShareUploadTest, ResumeTakesTheTransientAndTheVideoDoneFailures)
{
    makeTake(QStringLiteral("take"), 5);
    const struct {
        const char* id;
        std::optional<ShareFailure> failure;
        bool videoDone;
        bool resumed;
    } cases[] = {
        {"a", std::nullopt, false, true},
        {"b", ShareFailure::network, false, true},
        {"c", ShareFailure::rejected, true, true},
        {"d", ShareFailure::rejected, false, false},
        {"e", ShareFailure::notFound, true, false},
        {"f", ShareFailure::tooLarge, true, false},
        {"g", ShareFailure::tooSlow, false, true},
        {"h", ShareFailure::serverClosed, false, true},
    };
    for (const auto& c : cases) {
        ShareRecord record;
        record.id = QString::fromLatin1(c.id);
        record.url = QUrl(QStringLiteral("https://share.example.org/s/") + record.id);
        record.markdownURL = record.url;
        record.recording = QStringLiteral("take");
        record.createdAt = scheduler.now();
        record.failure = c.failure;
        record.videoDone = c.videoDone;
        store->put(record);
    }
    engine->resume(QDir(library).filePath(QStringLiteral("take")));
    QStringList expected;
    for (const auto& c : cases) {
        if (c.resumed)
            expected << QString::fromLatin1(c.id);
    }
    QStringList seen = engine->queue();
    if (engine->running())
        seen.prepend(*engine->running());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected);
}

TEST_F(ShareUploadTest, TheLaunchSweepKeepsOnlyVideosStillToSend)
{
    auto addRecord = [&](const QString& id, bool videoDone) {
        ShareRecord record;
        record.id = id;
        record.url = QUrl(QStringLiteral("https://share.example.org/s/") + id);
        record.markdownURL = record.url;
        record.recording = QStringLiteral("gone");
        record.createdAt = scheduler.now();
        record.videoDone = videoDone;
        record.failure = ShareFailure::tooLong;
        store->put(record);
    };
    addRecord(QStringLiteral("todo"), false);
    addRecord(QStringLiteral("done"), true);
    const QDir uploads(store->uploads());
    uploads.mkpath(QStringLiteral(".todo.partial"));
    for (const char* name : {"todo.mp4", "done.mp4", "notes.txt"}) {
        QFile file(uploads.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
    }
    engine->resumeAll();
    EXPECT_EQ(uploads.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"todo.mp4"});
}

// Notices as the notch shows them; waiting ones are held until the notch is released.
class RecordingNotices final : public app::NotchNoticePresenting, public app::NotchWaiting {
public:
    std::optional<qint64> notify(const QString& message, const QString& systemImage, const QColor&,
                                 const std::optional<QString>&, std::optional<double>) override
    {
        shown.append(systemImage == QStringLiteral("checkmark.circle.fill") ? message : QStringLiteral("! ") + message);
        return shown.size();
    }
    void waitForNotch(const QString& source, Run run) override
    {
        if (claimed)
            waiting[source] = run;
        else
            run(0);
    }
    void release()
    {
        claimed = false;
        auto runs = std::move(waiting);
        waiting.clear();
        for (auto& [source, run] : runs)
            run(1);
    }
    bool claimed = false;
    QStringList shown;
    std::map<QString, Run> waiting;
};

class ShareLinkFlowTest : public ShareUploadTest {
protected:
    void SetUp() override
    {
        ShareUploadTest::SetUp();
        ShareLinkFlow::Seams seams;
        seams.copyText = [this](const QString& text) {
            clipboard = text;
            return true;
        };
        flow = std::make_unique<ShareLinkFlow>(*engine, &notices, &notices, seams);
    }
    void shareLink(const QString& folder)
    {
        bool done = false;
        [](ShareLinkFlow* f, QString folder, bool* out) -> QCoro::Task<void> {
            co_await f->share(folder, false);
            *out = true;
        }(flow.get(), folder, &done);
        EXPECT_TRUE(runUntil([&] { return done; }, 500ms));
    }

    RecordingNotices notices;
    QString clipboard;
    std::unique_ptr<ShareLinkFlow> flow;
};

TEST_F(ShareLinkFlowTest, ShareLinkCopiesAtOnceAndTellsTheEndWhenTheNotchIsFree)
{
    const QString take = makeTake(QStringLiteral("take"), 5);
    notices.claimed = true;
    shareLink(take);
    ASSERT_EQ(store->records().size(), 1u);
    const ShareRecord record = store->records().front();
    EXPECT_EQ(clipboard, record.url.toString());
    ASSERT_TRUE(runUntil([&] { return idle() && store->records().front().videoDone; }));
    EXPECT_EQ(notices.shown, QStringList{QStringLiteral("Link copied. Uploading…")});
    notices.release();
    EXPECT_EQ(notices.shown.last(), QStringLiteral("Shared. Anyone with the link can watch it."));

    // Again on the same recording: the same link, nothing new.
    clipboard.clear();
    shareLink(take);
    EXPECT_EQ(clipboard, record.url.toString());
    EXPECT_EQ(notices.shown.last(), QStringLiteral("Link copied"));
    EXPECT_EQ(service->calls["create"], 1);
}

TEST_F(ShareLinkFlowTest, ARenewedLinkIsCopiedEvenWhenItsNoticeIsReplaced)
{
    const QString take = makeTake(QStringLiteral("take"), 5, 10, {QStringLiteral("input-1.json")});
    service->failures["create"].push_back(ShareServiceError(ShareFailure::network, 0s));
    service->failures["create"].push_back(ShareServiceError(ShareFailure::network, 0s));
    service->failures["create"].push_back(ShareServiceError(ShareFailure::network, 0s));
    service->failures["create"].push_back(ShareServiceError(ShareFailure::network, 0s));
    shareLink(take);
    EXPECT_EQ(notices.shown.last(), QStringLiteral("! Couldn’t share: there’s no connection."));
    EXPECT_TRUE(store->records().empty());

    shareLink(take);
    // The flow holds the engine's end hook: the stored record tells the end.
    ASSERT_TRUE(runUntil([&] { return idle() && !store->records().empty() && store->records().front().videoDone; }));
    const QString first = store->records().front().id;
    // The server lost the share: Retry Sharing renews it under a new link.
    service->failures["input"].push_back(ShareServiceError(ShareFailure::notFound));
    ShareRecord record = *store->record(first);
    record.inputsSent.reset();
    store->put(record);
    notices.claimed = true;
    flow->retry(record);
    ASSERT_TRUE(runUntil([&] { return idle() && !store->record(first) && store->records().front().videoDone; }));
    ASSERT_EQ(store->records().size(), 1u);
    const ShareRecord renewed = store->records().front();
    EXPECT_NE(renewed.id, first);
    EXPECT_EQ(renewed.createdAt, record.createdAt);
    // The new link is on the clipboard while its notice still waits for the notch.
    EXPECT_EQ(clipboard, renewed.url.toString());
    EXPECT_EQ(notices.waiting.count(ShareLinkFlow::noticeKey), 1u);
    notices.release();
    EXPECT_EQ(notices.shown.last(), QStringLiteral("New link copied. Uploading…"));
}

// The server wants an account first: the sign-up page opens, and coming back within ten minutes
// runs Share Link again once the server knows this computer.
TEST_F(ShareLinkFlowTest, AnAccountRequiredShareWaitsForSignIn)
{
    const QString take = makeTake(QStringLiteral("take"), 5);
    const QUrl signUp(QStringLiteral("https://share.example.org/sign-up/?code=0f1e2d3c4b5a69788796a5b4c3d2e1f0"));
    QDateTime clock = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    QList<QUrl> opened;
    bool opens = true;
    ShareLinkFlow::Seams seams;
    seams.copyText = [this](const QString& text) {
        clipboard = text;
        return true;
    };
    seams.openURL = [&](const QUrl& address) {
        opened.append(address);
        return opens;
    };
    seams.now = [&] { return clock; };
    flow = std::make_unique<ShareLinkFlow>(*engine, &notices, &notices, seams);
    const auto shareAndWait = [&] {
        service->signUp = signUp;
        service->failures["create"].push_back(ShareServiceError(ShareFailure::accountRequired));
        shareLink(take);
    };
    // The code the server's page shows for that address (SHA-256 of the one-time code, six digits).
    const QString askToSignIn = QStringLiteral("Sign in on your share server’s page if it shows 029 763, then come back to share.");

    shareAndWait();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), signUp);
    EXPECT_EQ(notices.shown.last(), askToSignIn);
    EXPECT_TRUE(flow->isWaitingForSignIn());
    EXPECT_TRUE(store->records().empty());

    // Back, not signed in: asked to Share Link again; the command is used up.
    service->accountAnswer.isSignedIn = false;
    flow->resumeWaitingShare();
    ASSERT_TRUE(runUntil([&] { return notices.shown.last() == QStringLiteral("Share Link again once you’ve signed in."); }));
    EXPECT_FALSE(flow->isWaitingForSignIn());

    // Back after the window, signed in: nothing happens.
    shareAndWait();
    service->accountAnswer.isSignedIn = true;
    clock = clock.addSecs(600);
    const int creations = service->calls["create"];
    const qsizetype noticesBefore = notices.shown.size();
    flow->resumeWaitingShare();
    QCoreApplication::processEvents();
    EXPECT_EQ(service->calls["create"], creations);
    EXPECT_EQ(notices.shown.size(), noticesBefore);

    // Back within the window, signed in: the share is made and its link copied.
    shareAndWait();
    clock = clock.addSecs(599);
    flow->resumeWaitingShare();
    ASSERT_TRUE(runUntil([&] { return !store->records().empty(); }));
    ASSERT_TRUE(runUntil([&] { return clipboard == store->records().front().url.toString(); }));
    EXPECT_EQ(service->calls["create"], creations + 2);

    // No sign-up page: its failure shows and nothing waits.
    struct Case {
        const char* name;
        std::optional<ShareFailure> linkFailure;
        bool opens;
        QString notice;
    };
    const Case cases[] = {
        {"too many links", ShareFailure::rateLimited, true,
         QStringLiteral("! Too many sign-in links in the last hour. Try again in a few minutes.")},
        {"no such page", ShareFailure::notFound, true,
         QStringLiteral("! Couldn’t open your share server: ") + reason(ShareFailure::unavailable) + u'.'},
        {"page does not open", std::nullopt, false, QStringLiteral("! Couldn’t open the link.")},
    };
    const QString other = makeTake(QStringLiteral("other"), 5);
    for (const Case& c : cases) {
        if (c.linkFailure)
            service->failures["signUpLink"].push_back(ShareServiceError(*c.linkFailure));
        opens = c.opens;
        service->signUp = signUp;
        service->failures["create"].push_back(ShareServiceError(ShareFailure::accountRequired));
        shareLink(other);
        EXPECT_EQ(notices.shown.last(), c.notice) << c.name;
        EXPECT_FALSE(flow->isWaitingForSignIn()) << c.name;
    }
}

TEST(ShareLinkFlowTextTest, EndNotices)
{
    ShareRecord record;
    // ScreenGrabs is named by its tab's key when it has one.
    const struct {
        std::optional<ShareFailure> failure;
        bool videoDone;
        QString tabKey;
        QString text;
    } cases[] = {
        {std::nullopt, true, QStringLiteral("Ctrl+2"), QStringLiteral("Shared. Anyone with the link can watch it.")},
        {ShareFailure::storageFull, true, QStringLiteral("Ctrl+2"), QStringLiteral("Shared, but its agent document couldn’t upload: your Share Link storage is full.")},
        {ShareFailure::storageFull, false, QStringLiteral("Ctrl+2"), QStringLiteral("Share Link storage is full. Free some up in Settings › ScreenGrabs › Sharing.")},
        {ShareFailure::notFound, true, QStringLiteral("Ctrl+2"), QStringLiteral("Couldn’t share: the share is gone, and Retry makes a new link. Use Retry Sharing in ScreenGrabs (Ctrl+2)")},
        {ShareFailure::network, false, QStringLiteral("Ctrl+5"), QStringLiteral("Couldn’t share: there’s no connection. Use Retry Sharing in ScreenGrabs (Ctrl+5)")},
        {ShareFailure::network, false, QString(), QStringLiteral("Couldn’t share: there’s no connection. Use Retry Sharing in ScreenGrabs")},
        {ShareFailure::tooSlow, false, QStringLiteral("Ctrl+2"), QStringLiteral("Couldn’t share: the connection is too slow. Use Retry Sharing in ScreenGrabs (Ctrl+2)")},
        {ShareFailure::serverClosed, false, QStringLiteral("Ctrl+2"), QStringLiteral("Couldn’t share: the server closed the connection. Use Retry Sharing in ScreenGrabs (Ctrl+2)")},
    };
    for (const auto& c : cases) {
        record.failure = c.failure;
        record.videoDone = c.videoDone;
        EXPECT_EQ(ShareLinkFlow::endText(record, c.tabKey), c.text);
    }
}

class ShareSettingsTest : public ShareLinkFlowTest {
protected:
    void SetUp() override
    {
        ShareLinkFlowTest::SetUp();
        settings = std::make_unique<ShareSettings>(*flow);
    }
    ShareRecord settingsRecord(const QString& id, int minute)
    {
        ShareRecord record;
        record.id = id;
        record.url = QUrl(QStringLiteral("https://share.example.org/s/") + id);
        record.markdownURL = record.url;
        record.recording = QStringLiteral("gone");
        record.createdAt = QDateTime(QDate(2024, 1, 1), QTime(0, minute), Qt::UTC);
        return record;
    }
    // A link whose video is wholly uploaded.
    ShareRecord liveRecord()
    {
        ShareRecord live = settingsRecord(QStringLiteral("live"), 7);
        live.title = QStringLiteral("Recording 2024-01-01 00:07");
        live.videoDone = true;
        live.videoBytes = 48'300'000;
        return live;
    }
    ListedShare listedShare(const QString& id, int minute, const QString& status)
    {
        ListedShare share;
        share.id = id;
        share.url = QUrl(QStringLiteral("https://share.example.org/s/") + id);
        share.markdownURL = share.url;
        share.title = id;
        share.createdAt = QDateTime(QDate(2024, 1, 1), QTime(0, minute), Qt::UTC);
        share.status = status;
        return share;
    }
    template <class T>
    void finish(QCoro::Task<T>&& task)
    {
        bool done = false;
        [](QCoro::Task<T> inner, bool* out) -> QCoro::Task<void> {
            co_await std::move(inner);
            *out = true;
        }(std::move(task), &done);
        // Virtual seconds pass so that retry waits end too.
        ASSERT_TRUE(runUntil([&] { return done; }, 1s));
    }
    std::unique_ptr<ShareSettings> settings;
};

TEST_F(ShareSettingsTest, LinksMergeTheRecordsWithTheServersList)
{
    using State = ShareSettings::Link::State;
    ShareRecord lost = settingsRecord(QStringLiteral("lost"), 10);
    lost.videoDone = true;
    lost.failure = ShareFailure::notFound;
    ShareRecord docFailed = settingsRecord(QStringLiteral("doc"), 9);
    docFailed.videoDone = true;
    docFailed.failure = ShareFailure::network;
    ShareRecord stopping = settingsRecord(QStringLiteral("stopping"), 8);
    stopping.videoDone = true;
    stopping.stopRequested = true;
    stopping.failure = ShareFailure::network;
    ShareRecord expired = settingsRecord(QStringLiteral("expired"), 7);
    expired.deletesAt = scheduler.now();
    ShareRecord fresh = settingsRecord(QStringLiteral("fresh"), 5);
    for (const ShareRecord& r : {fresh, stopping, docFailed, lost})
        store->put(r);
    service->listing = std::vector<ListedShare>{
        listedShare(QStringLiteral("expired"), 7, QStringLiteral("ready")),
        listedShare(QStringLiteral("other"), 5, QStringLiteral("ready")),
        listedShare(QStringLiteral("elsewhere"), 3, QStringLiteral("uploading")),
    };
    finish(settings->refresh());
    // A record at its deletion date hides itself and the listed share of its id.
    store->put(expired);

    const auto links = settings->links();
    QStringList ids;
    for (const auto& link : links)
        ids << link.id;
    EXPECT_EQ(ids, (QStringList{"lost", "doc", "stopping", "fresh", "other", "elsewhere"}));
    const std::map<QString, std::tuple<State, std::optional<ShareFailure>, bool>> expected{
        {QStringLiteral("lost"), {State::failed, ShareFailure::notFound, false}},
        {QStringLiteral("doc"), {State::live, std::nullopt, true}},
        {QStringLiteral("stopping"), {State::stopping, ShareFailure::network, true}},
        {QStringLiteral("fresh"), {State::uploading, std::nullopt, false}},
        {QStringLiteral("other"), {State::live, std::nullopt, false}},
        {QStringLiteral("elsewhere"), {State::uploadingElsewhere, std::nullopt, false}},
    };
    for (const auto& link : links) {
        const auto it = expected.find(link.id);
        if (it == expected.end())
            continue;
        EXPECT_EQ(link.state, std::get<0>(it->second)) << link.id.toStdString();
        EXPECT_EQ(link.failure, std::get<1>(it->second)) << link.id.toStdString();
        EXPECT_EQ(link.documentFailed, std::get<2>(it->second)) << link.id.toStdString();
    }
}

TEST_F(ShareSettingsTest, RefreshKeepsTheListWhenTheAccountFails)
{
    service->failures["account"].push_back(ShareServiceError(ShareFailure::network));
    service->listing = std::vector<ListedShare>{listedShare(QStringLiteral("a"), 1, QStringLiteral("ready"))};
    finish(settings->refresh());
    EXPECT_EQ(settings->account().kind, ShareSettings::Account::Kind::failed);
    EXPECT_EQ(settings->account().failure, ShareFailure::network);
    EXPECT_EQ(settings->listed().size(), 1u);

    service->available = false;
    ShareSettings unavailable(*flow);
    finish(unavailable.refresh());
    EXPECT_EQ(unavailable.account().kind, ShareSettings::Account::Kind::checking);
}

TEST_F(ShareSettingsTest, SignInPagesAndTheirFailures)
{
    EXPECT_EQ(ShareSettings::signInAddress(QUrl(QStringLiteral("https://share.example.org:8443/sign-up/x?t=1"))),
              QUrl(QStringLiteral("https://share.example.org:8443/login/?t=1")));
    QList<QUrl> opened;
    ShareLinkFlow::Seams seams;
    seams.openURL = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    ShareLinkFlow opening(*engine, nullptr, nullptr, seams);
    ShareSettings pages(opening);
    service->signUp = QUrl(QStringLiteral("https://share.example.org/sign-up/abc"));
    finish(pages.openSignIn());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://share.example.org/login/"))});
    EXPECT_EQ(pages.pageFailure(), std::nullopt);
    // The code the server's page shows for its one-time code, which the Sharing page shows too.
    EXPECT_EQ(pages.signInCode(), QString());
    service->signUp = QUrl(QStringLiteral("https://share.example.org/sign-up/?code=0f1e2d3c4b5a69788796a5b4c3d2e1f0"));
    finish(pages.openSignIn());
    EXPECT_EQ(pages.signInCode(), QStringLiteral("029 763"));
    const struct {
        ShareFailure thrown;
        ShareFailure shown;
    } cases[] = {{ShareFailure::notFound, ShareFailure::unavailable}, {ShareFailure::rateLimited, ShareFailure::rateLimited}};
    for (const auto& c : cases) {
        service->failures["signUpLink"].push_back(ShareServiceError(c.thrown));
        finish(pages.openSignUp());
        EXPECT_EQ(pages.pageFailure(), c.shown);
        EXPECT_FALSE(pages.isOpening());
    }
}

TEST_F(ShareSettingsTest, AStopThatFailsElsewhereShowsUntilTheNextListing)
{
    service->listing = std::vector<ListedShare>{listedShare(QStringLiteral("far"), 1, QStringLiteral("ready"))};
    finish(settings->refresh());
    ASSERT_EQ(settings->links().size(), 1u);
    for (int i = 0; i < 4; ++i)
        service->failures["delete"].push_back(ShareServiceError(ShareFailure::network));
    finish(settings->stop(settings->links().front()));
    ASSERT_EQ(settings->links().size(), 1u);
    EXPECT_EQ(settings->links().front().state, ShareSettings::Link::State::stopping);
    EXPECT_EQ(settings->links().front().failure, ShareFailure::network);
    finish(settings->refresh());
    ASSERT_EQ(settings->links().size(), 1u);
    EXPECT_EQ(settings->links().front().state, ShareSettings::Link::State::live);
    finish(settings->stop(settings->links().front()));
    EXPECT_TRUE(settings->links().empty());
}

class ShareSettingsPageTest : public ShareSettingsTest {
protected:
    std::unique_ptr<ShareSettingsContent> makePage()
    {
        auto page = std::make_unique<ShareSettingsContent>(*settings, *flow, [this] { return serverText; },
                                                           [this](const QString& text) { serverText = text; });
        page->resize(640, 560);
        return page;
    }
    void shoot(QWidget& page, const QString& name)
    {
        page.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(page.grab().save(vl::test::screenshotPath(QStringLiteral("share_settings_") + name)));
    }
    QStringList texts(QWidget& page)
    {
        QStringList list;
        for (auto* label : page.findChildren<QLabel*>())
            list << label->text();
        return list;
    }
    QString serverText = QStringLiteral("https://share.example.org");
};

TEST_F(ShareSettingsPageTest, TheGroupsInTheirStates)
{
    service->available = false;
    {
        serverText.clear();
        auto page = makePage();
        shoot(*page, QStringLiteral("no_server"));
        EXPECT_TRUE(page->findChild<QLineEdit*>(QStringLiteral("settings.sharing.server")));
        EXPECT_TRUE(texts(*page).contains(QStringLiteral("Share Link sends recordings to a share server of your own. Type its address to use it.")));
        page->findChild<QLineEdit*>(QStringLiteral("settings.sharing.server"))->setText(QStringLiteral("https://mine.example.org"));
        Q_EMIT page->findChild<QLineEdit*>(QStringLiteral("settings.sharing.server"))->editingFinished();
        EXPECT_EQ(serverText, QStringLiteral("https://mine.example.org"));
    }
    service->available = true;
    service->listing = std::vector<ListedShare>{};
    finish(settings->refresh());
    {
        auto page = makePage();
        shoot(*page, QStringLiteral("signed_out"));
        EXPECT_TRUE(page->findChild<QAbstractButton*>(QStringLiteral("settings.sharing.signIn")));
        // Without the tab's key the note names none; with it, the key ScreenGrabs' tab has now.
        EXPECT_TRUE(texts(*page).contains(QStringLiteral("Nothing shared yet. Use Share Link on a recording in ScreenGrabs.")));
        page->setScreengrabsTabKey([] { return QStringLiteral("Ctrl+2"); });
        EXPECT_TRUE(texts(*page).contains(QStringLiteral("Nothing shared yet. Use Share Link on a recording in ScreenGrabs (Ctrl+2).")));
        EXPECT_TRUE(texts(*page).contains(QStringLiteral("0 kB used")));
    }
    service->signUp = QUrl(QStringLiteral("https://share.example.org/sign-up/?code=0f1e2d3c4b5a69788796a5b4c3d2e1f0"));
    finish(settings->openSignIn());
    {
        auto page = makePage();
        shoot(*page, QStringLiteral("signing_in"));
        auto* code = page->findChild<QWidget*>(QStringLiteral("settings.sharing.signInCode"));
        ASSERT_TRUE(code);
        EXPECT_EQ(code->accessibleName(), QStringLiteral("Sign in only if your share server’s page shows 029 763."));
        // The digits stand out as on the server's page: bold, larger than the notes, selectable.
        auto* digits = page->findChild<QLabel*>(QStringLiteral("settings.sharing.signInCode.digits"));
        ASSERT_TRUE(digits);
        EXPECT_EQ(digits->text(), QStringLiteral("029 763"));
        EXPECT_GE(digits->font().weight(), QFont::Bold);
        EXPECT_GT(QFontInfo(digits->font()).pixelSize(), 1.5 * QFontInfo(settings::systemFont(11)).pixelSize());
        EXPECT_TRUE(digits->textInteractionFlags() & Qt::TextSelectableByMouse);
        EXPECT_TRUE(digits->isVisible());
    }

    // Signed in, full, and a link in every state.
    ShareRecord uploading = settingsRecord(QStringLiteral("up"), 9);
    uploading.title = QStringLiteral("Recording 2024-01-01 00:09");
    ShareRecord failed = settingsRecord(QStringLiteral("bad"), 8);
    failed.title = QStringLiteral("Recording 2024-01-01 00:08");
    failed.failure = ShareFailure::network;
    ShareRecord live = liveRecord();
    live.document = ShareRecord::Document::live;
    ShareRecord stoppingFailed = settingsRecord(QStringLiteral("stop"), 6);
    stoppingFailed.title = QStringLiteral("Recording 2024-01-01 00:06");
    stoppingFailed.stopRequested = true;
    stoppingFailed.failure = ShareFailure::network;
    for (const ShareRecord& r : {stoppingFailed, live, failed, uploading})
        store->put(r);
    ListedShare elsewhere = listedShare(QStringLiteral("far"), 5, QStringLiteral("uploading"));
    elsewhere.title = QStringLiteral("Recording made elsewhere");
    service->listing = std::vector<ListedShare>{elsewhere};
    service->accountAnswer = ShareAccount{2'000'000'000, 2'000'000'000, true};
    finish(settings->refresh());
    auto page = makePage();
    shoot(*page, QStringLiteral("links_full"));
    const QStringList shown = texts(*page);
    for (const QString& text : {QStringLiteral("2 GB of 2 GB used"), QStringLiteral("Full. Stop sharing a recording under Shared links to free its space."),
                                QStringLiteral("Uploading 0%"), QStringLiteral("Couldn’t share: there’s no connection."),
                                QStringLiteral("Couldn’t stop sharing: there’s no connection."),
                                QStringLiteral("Uploading on another computer")})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    EXPECT_FALSE(page->findChild<QAbstractButton*>(QStringLiteral("settings.sharing.signIn")));
    bool liveDetail = false;
    for (const QString& text : shown)
        liveDetail = liveDetail || (text.contains(QStringLiteral("48 MB")) && text.contains(QStringLiteral("with agent document")));
    EXPECT_TRUE(liveDetail);

    // The stop question, then its answer.
    page->findChild<QAbstractButton*>(QStringLiteral("settings.sharing.link.stop"))->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(page->stopping(), QStringLiteral("live"));
    shoot(*page, QStringLiteral("stop_question"));
    page->answerStop(true);
    ASSERT_TRUE(runUntil([&] { return !store->record(QStringLiteral("live")); }, 1s));
    EXPECT_EQ(service->deleted.back(), QStringLiteral("live"));
}

// Stopping a link frees its space: the Storage row shows the server's new figure at once, without
// the page being opened again.
TEST_F(ShareSettingsPageTest, StorageFollowsAStoppedLink)
{
    service->available = true;
    store->put(liveRecord());
    service->listing = std::vector<ListedShare>{};
    service->accountAnswer = ShareAccount{2'200'000, 1'000'000'000, true};
    finish(settings->refresh());
    auto page = makePage();
    page->show();
    QCoreApplication::processEvents();
    const auto storage = [&] {
        auto* label = page->findChild<QLabel*>(QStringLiteral("settings.sharing.account"));
        return label ? label->text() : QString();
    };
    ASSERT_EQ(storage(), QStringLiteral("2.2 MB of 1 GB used"));
    service->accountAnswer = ShareAccount{0, 1'000'000'000, true};
    page->findChild<QAbstractButton*>(QStringLiteral("settings.sharing.link.stop"))->click();
    QCoreApplication::processEvents();
    page->answerStop(true);
    ASSERT_TRUE(runUntil([&] { return !store->record(QStringLiteral("live")); }, 1s));
    EXPECT_TRUE(runUntil([&] { return storage() == QStringLiteral("0 kB of 1 GB used"); }, 1s)) << storage().toStdString();
    shoot(*page, QStringLiteral("storage_after_stop"));
}

TEST_F(ShareSettingsPageTest, TheFooterLinksToTheAccountPageOnline)
{
    service->available = true;
    service->listing = std::vector<ListedShare>{};
    store->put(liveRecord());
    finish(settings->refresh());
    {
        // A server without an account page: no link.
        auto page = makePage();
        page->show();
        auto* online = page->findChild<QLabel*>(QStringLiteral("settings.sharing.online"));
        EXPECT_TRUE(!online || online->isHidden());
    }
    service->accountPageAnswer = QUrl(QStringLiteral("https://share.example.org:8443/account/"));
    QList<QUrl> opened;
    ShareLinkFlow::Seams seams;
    seams.openURL = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    ShareLinkFlow opening(*engine, nullptr, nullptr, seams);
    auto page = std::make_unique<ShareSettingsContent>(*settings, opening, [this] { return serverText; },
                                                       [this](const QString& text) { serverText = text; });
    page->resize(640, 560);
    shoot(*page, QStringLiteral("online"));
    auto* online = page->findChild<QLabel*>(QStringLiteral("settings.sharing.online"));
    ASSERT_TRUE(online);
    EXPECT_FALSE(online->isHidden());
    EXPECT_EQ(online->accessibleName(), QStringLiteral("See them online at share.example.org:8443/account/"))
        << "the port the link keeps";
    EXPECT_TRUE(online->text().contains(QStringLiteral(">See them online at share.example.org:8443/account/<")))
        << online->text().toStdString();
    EXPECT_EQ(online->font(), settings::systemFont(11)) << "as the notes above it";
    Q_EMIT online->linkActivated(QStringLiteral("https://share.example.org:8443/account/"));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://share.example.org:8443/account/"))});
}

TEST_F(ShareSettingsPageTest, TheStopQuestionScrollsIntoViewWithTheKeyboardOnCancel)
{
    service->available = true;
    ShareRecord live = liveRecord();
    store->put(live);
    service->listing = std::vector<ListedShare>{};
    service->accountAnswer = ShareAccount{1'000'000'000, 48'300'000, true};
    finish(settings->refresh());
    // The page in a short scrolling window, its link's row the last thing in view, as a user
    // scrolls until the row shows.
    QScrollArea area;
    area.setWidgetResizable(true);
    ShareSettingsContent* page = makePage().release();
    area.setWidget(page);
    area.resize(640, 260);
    area.show();
    QCoreApplication::processEvents();
    auto* stop = page->findChild<QAbstractButton*>(QStringLiteral("settings.sharing.link.stop"));
    ASSERT_TRUE(stop);
    area.ensureWidgetVisible(stop, 0, 0);
    QCoreApplication::processEvents();
    const auto inView = [&](const QWidget* widget) {
        return widget && widget->isVisible()
            && area.viewport()->rect().contains(QRect(widget->mapTo(area.viewport(), QPoint()), widget->size()));
    };
    ASSERT_TRUE(inView(stop));
    stop->click();
    const auto answer = [&](const char* name) { return page->findChild<QAbstractButton*>(QString::fromLatin1(name)); };
    ASSERT_TRUE(runUntil([&] { return inView(answer("settings.sharing.stopConfirm")) && inView(answer("settings.sharing.stopCancel")); }))
        << "the question's buttons are outside the view";
    EXPECT_EQ(area.focusWidget(), answer("settings.sharing.stopCancel"));
    shoot(area, QStringLiteral("stop_question_scrolled"));
}


// Each server answer (the account, then the links) and each step of an upload brings the page up to
// the model. A row the answer leaves as it was keeps its widgets: a button pressed before the
// answer and released after it still clicks, and only the rows the answer changed are made anew.
TEST_F(ShareSettingsPageTest, AnswersKeepTheRowsTheyLeaveAsTheyWere)
{
    service->available = true;
    ShareRecord live = liveRecord();
    ShareRecord uploading = settingsRecord(QStringLiteral("up"), 9);
    uploading.title = QStringLiteral("Recording 2024-01-01 00:09");
    for (const ShareRecord& r : {live, uploading})
        store->put(r);
    ListedShare far = listedShare(QStringLiteral("far"), 5, QStringLiteral("ready"));
    far.title = QStringLiteral("Recording made elsewhere");
    service->listing = std::vector<ListedShare>{far};
    service->accountAnswer = ShareAccount{48'300'000, 1'000'000'000, true};
    finish(settings->refresh());
    auto page = makePage();
    page->show();
    QCoreApplication::processEvents();

    // A link's button by the link's id.
    const auto button = [&](const QString& id, const char* name) -> QAbstractButton* {
        for (QWidget* row : page->findChildren<QWidget*>(QStringLiteral("settings.sharing.link"))) {
            if (row->property("shareID").toString() == id)
                return row->findChild<QAbstractButton*>(QString::fromLatin1(name));
        }
        return nullptr;
    };
    // The links' rows from the top of the page down.
    const auto shownIDs = [&] {
        QList<QWidget*> rows = page->findChildren<QWidget*>(QStringLiteral("settings.sharing.link"));
        std::sort(rows.begin(), rows.end(), [&](QWidget* a, QWidget* b) {
            return a->mapTo(page.get(), QPoint()).y() < b->mapTo(page.get(), QPoint()).y();
        });
        QStringList ids;
        for (QWidget* row : rows)
            ids << row->property("shareID").toString();
        return ids;
    };
    struct Kept {
        QString id;
        const char* name;
    };
    const std::vector<Kept> buttons{{QStringLiteral("live"), "settings.sharing.link.copy"},
                                    {QStringLiteral("live"), "settings.sharing.link.stop"},
                                    {QStringLiteral("far"), "settings.sharing.link.copy"},
                                    {QStringLiteral("far"), "settings.sharing.link.stop"},
                                    {QStringLiteral("up"), "settings.sharing.link.cancel"}};
    const struct {
        const char* answer;
        std::function<void()> arrive;
        // The link whose row the answer changed (its buttons are made anew), if any.
        QString changed;
        // A text the page shows after the answer.
        QString shows;
    } cases[] = {
        {"the same account and links again", [&] { finish(settings->refresh()); }, {}, QStringLiteral("48 MB of 1 GB used")},
        {"more storage used",
         [&] {
             service->accountAnswer.usedBytes = 96'000'000;
             finish(settings->refresh());
         },
         {}, QStringLiteral("96 MB of 1 GB used")},
        {"a record's size known",
         [&] {
             live.videoBytes = 50'000'000;
             store->put(live);
         },
         {}, QStringLiteral("50 MB")},
        {"a new link listed",
         [&] {
             ListedShare fresh = listedShare(QStringLiteral("new"), 8, QStringLiteral("ready"));
             fresh.title = QStringLiteral("Recording made later");
             service->listing->push_back(fresh);
             finish(settings->refresh());
         },
         {}, QStringLiteral("Recording made later")},
        {"a listed link uploading again",
         [&] {
             service->listing->front().status = QStringLiteral("uploading");
             finish(settings->refresh());
         },
         QStringLiteral("far"), QStringLiteral("Uploading on another computer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        std::vector<QPointer<QAbstractButton>> before;
        for (const Kept& kept : buttons)
            before.emplace_back(button(kept.id, kept.name));
        QPointer<QLineEdit> server = page->findChild<QLineEdit*>(QStringLiteral("settings.sharing.server"));
        c.arrive();
        QCoreApplication::processEvents();
        EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("settings.sharing.server")), server.data());
        for (size_t i = 0; i < buttons.size(); ++i) {
            if (!before[i])
                continue;
            if (buttons[i].id == c.changed)
                EXPECT_NE(button(buttons[i].id, buttons[i].name), before[i].data())
                    << buttons[i].name << " of " << buttons[i].id.toStdString() << " is kept";
            else
                EXPECT_EQ(button(buttons[i].id, buttons[i].name), before[i].data())
                    << buttons[i].name << " of " << buttons[i].id.toStdString() << " is made anew";
        }
        bool shown = false;
        for (const QString& text : texts(*page))
            shown = shown || text.contains(c.shows);
        EXPECT_TRUE(shown) << c.shows.toStdString();
    }
    // Newest first, one row each.
    EXPECT_EQ(shownIDs(), (QStringList{"up", "new", "live", "far"}));

    // A press before an answer and its release after it: the click acts.
    QPointer<QAbstractButton> copy = button(QStringLiteral("live"), "settings.sharing.link.copy");
    ASSERT_TRUE(copy);
    QTest::mousePress(copy, Qt::LeftButton);
    finish(settings->refresh());
    ASSERT_TRUE(copy) << "the answer took the pressed button away";
    QTest::mouseRelease(copy, Qt::LeftButton);
    EXPECT_EQ(clipboard, live.url.toString());

    QPointer<QAbstractButton> cancel = button(QStringLiteral("up"), "settings.sharing.link.cancel");
    ASSERT_TRUE(cancel);
    QTest::mousePress(cancel, Qt::LeftButton);
    store->put(uploading);
    QCoreApplication::processEvents();
    ASSERT_TRUE(cancel) << "the upload's step took the pressed button away";
    QTest::mouseRelease(cancel, Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return !store->record(QStringLiteral("up")); }, 1s));
    EXPECT_FALSE(shownIDs().contains(QStringLiteral("up")));

    QPointer<QAbstractButton> stop = button(QStringLiteral("live"), "settings.sharing.link.stop");
    ASSERT_TRUE(stop);
    QTest::mousePress(stop, Qt::LeftButton);
    finish(settings->refresh());
    ASSERT_TRUE(stop) << "the answer took the pressed button away";
    QTest::mouseRelease(stop, Qt::LeftButton);
    EXPECT_EQ(page->stopping(), QStringLiteral("live"));
    // The question comes under its link and stays through the next answer, its buttons kept.
    QPointer<QAbstractButton> keep = page->findChild<QAbstractButton*>(QStringLiteral("settings.sharing.stopCancel"));
    ASSERT_TRUE(keep);
    finish(settings->refresh());
    EXPECT_EQ(page->findChild<QAbstractButton*>(QStringLiteral("settings.sharing.stopCancel")), keep.data());
    keep->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->stopping());
    EXPECT_FALSE(page->findChild<QAbstractButton*>(QStringLiteral("settings.sharing.stopCancel")));
    EXPECT_EQ(button(QStringLiteral("live"), "settings.sharing.link.stop"), stop.data());
}

// Typing in the Server row goes on through an answer that comes meanwhile.
TEST_F(ShareSettingsPageTest, TheServerBeingTypedStaysThroughAnAnswer)
{
    service->available = true;
    service->listing = std::vector<ListedShare>{};
    finish(settings->refresh());
    auto page = makePage();
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto* server = page->findChild<QLineEdit*>(QStringLiteral("settings.sharing.server"));
    ASSERT_TRUE(server);
    server->setFocus();
    server->end(false);
    QTest::keyClicks(server, QStringLiteral("/mine"));
    service->accountAnswer = ShareAccount{5'000'000, 1'000'000'000, true};
    finish(settings->refresh());
    EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("settings.sharing.server")), server);
    EXPECT_EQ(server->text(), QStringLiteral("https://share.example.org/mine"));
    EXPECT_EQ(serverText, QStringLiteral("https://share.example.org"));
    Q_EMIT server->editingFinished();
    EXPECT_EQ(serverText, QStringLiteral("https://share.example.org/mine"));
}

} // namespace
} // namespace vl::share
