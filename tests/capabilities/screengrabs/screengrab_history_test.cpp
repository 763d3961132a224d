#include "capabilities/screengrabs/capture/screen_capture_marks.h"
#include "capabilities/screengrabs/history/screengrab_history.h"
#include "capabilities/screengrabs/watcher/screenshot_service.h"

#include "common/test_support.h"
#include "framework/notices/notch_notice_presenting.h"
#include "platform/files/folder_events.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

class HistoryTestClipboard final : public core::ScreenshotClipboard {
public:
    bool sawChange(const QDateTime& date) override
    {
        asked = date;
        return changedSince;
    }
    QDateTime asked;
    void addScreenshot(const core::ScreenshotRecord& record, bool copies) override
    {
        added << QFileInfo(record.file.toLocalFile()).fileName();
        if (copies)
            copied << QFileInfo(record.file.toLocalFile()).fileName();
    }
    bool copyImageFile(const QString& path) override
    {
        copiedFiles << path;
        return true;
    }
    QStringList removeScreenshots(const QStringList&) override { return {}; }
    std::vector<core::ScreenshotRecord> screenCaptureRecords() const override { return {}; }
    int removeEntries(const QString&, const QSet<QString>&) override { return 0; }

    bool changedSince = false;
    QStringList added;
    QStringList copied;
    QStringList copiedFiles;
};

class HistoryTestNotices final : public app::NotchNoticePresenting {
public:
    std::optional<qint64> notify(const QString& message, const QString& systemImage, const QColor&,
                                 const std::optional<QString>&, std::optional<double>) override
    {
        shown << message + " | " + systemImage;
        return 1;
    }
    QStringList shown;
};

void writeHistoryTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class ScreengrabHistoryTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    HistoryTestClipboard clipboard;
    HistoryTestNotices notices;
    bool copiesSetting = true;
    bool opensSetting = false;
    QStringList marked;
    QStringList unmarked;
    QMutex markLock;
    std::unique_ptr<ScreenshotIndex> index;
    std::unique_ptr<ScreengrabHistory> history;
    support::ManualScheduler scheduler;
    platform::SimulatedFolderEvents events;
    std::unique_ptr<ScreenshotService> service;

    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }
    QString copiesFolder() const { return path("Pictures/Screenshots"); }

    void SetUp() override
    {
        QDir().mkpath(copiesFolder());
        ScreenshotIndex::Environment indexEnvironment;
        indexEnvironment.folder = path("data/screengrabs/screenshots");
        index = std::make_unique<ScreenshotIndex>(std::move(indexEnvironment));
        makeHistory();
        ScreenshotService::Environment serviceEnvironment;
        serviceEnvironment.location = [this] { return path("Pictures"); };
        serviceEnvironment.events = &events;
        serviceEnvironment.scheduler = &scheduler;
        service = std::make_unique<ScreenshotService>(std::move(serviceEnvironment));
        service->start();
    }
    void makeHistory(foundation::FileManager& files = foundation::FileManager::standard())
    {
        ScreengrabHistory::Environment environment;
        environment.screenshots = index.get();
        environment.clipboard = &clipboard;
        environment.copiesToClipboard = [this] { return copiesSetting; };
        environment.copies.emplace([this] { return copiesFolder(); }, files);
        environment.notices = &notices;
        environment.opensWithVellumet = [this] { return opensSetting; };
        environment.marker = {[this](const QUrl& url) {
                                  QMutexLocker lock(&markLock);
                                  marked << url.toLocalFile();
                              },
                              [this](const QUrl& url) {
                                  QMutexLocker lock(&markLock);
                                  unmarked << url.toLocalFile();
                              }};
        history = std::make_unique<ScreengrabHistory>(std::move(environment));
    }
    QString capture(const QString& name, QColor colour)
    {
        const QString file = path("data/screengrabs/screenshots/" + name);
        writeHistoryTestFile(file, test::solidPng(4, 4, colour));
        markAsScreenCapture(file);
        return file;
    }
};

TEST_F(ScreengrabHistoryTest, AThreeDisplayCaptureListsTheMainDisplayNewestAndOffersOnlyIt)
{
    const QStringList files = {capture("S.png", Qt::red), capture("S (2).png", Qt::green), capture("S (3).png", Qt::blue)};
    QStringList delivered;
    history->adoptScreenshots(files, service.get(), false, files + QStringList{path("data/screengrabs/screenshots/S (4).png")},
                              [&](const QStringList& got) { delivered = got; });
    EXPECT_EQ(delivered, files);
    EXPECT_EQ(index->screenshots().front().entry.file, "S.png");
    EXPECT_EQ(clipboard.copied, QStringList{"S.png"});
    EXPECT_EQ(clipboard.added.size(), 3);
    // Tagged copies in the desktop's folder, announced to the watcher.
    for (const QString name : {"S.png", "S (2).png", "S (3).png"}) {
        EXPECT_TRUE(hasScreenshotCopyTag(copiesFolder() + u'/' + name)) << name.toStdString();
        EXPECT_TRUE(service->isSkipping(copiesFolder() + u'/' + name));
    }
}

TEST_F(ScreengrabHistoryTest, WithTheEditorNothingGoesOnTheClipboardAtCapture)
{
    history->adoptScreenshots({capture("E.png", Qt::red)}, service.get(), true, {}, {});
    EXPECT_TRUE(clipboard.copied.isEmpty());
    EXPECT_EQ(clipboard.added, QStringList{"E.png"});
}

TEST_F(ScreengrabHistoryTest, ClipboardDecision)
{
    struct Case {
        bool setting;
        bool changedSince;
        bool copied;
    };
    int n = 0;
    for (const Case c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        copiesSetting = c.setting;
        clipboard.changedSince = c.changedSince;
        clipboard.copied.clear();
        const QString name = QStringLiteral("C%1.png").arg(n);
        writeHistoryTestFile(path("Pictures/" + name), test::solidPng(3, 3, QColor(n * 40, 0, 0)));
        EXPECT_TRUE(history->addScreenshot(path("Pictures/" + name), true));
        EXPECT_EQ(clipboard.copied.size(), c.copied ? 1 : 0) << n;
        // Asked about the moment the file was saved, also where the file system keeps no birth time.
        EXPECT_LT(std::abs(clipboard.asked.secsTo(QDateTime::currentDateTimeUtc())), 120) << n;
        ++n;
    }
}

TEST_F(ScreengrabHistoryTest, AReadOnlyIndexStillPutsTheImageOnTheClipboard)
{
    writeHistoryTestFile(path("data/screengrabs/screenshots.json"), R"({"version":9,"contents":[]})");
    ScreenshotIndex::Environment environment;
    environment.folder = path("data/screengrabs/screenshots");
    index = std::make_unique<ScreenshotIndex>(std::move(environment));
    makeHistory();
    writeHistoryTestFile(path("Pictures/R.png"), test::solidPng(3, 3, Qt::red));
    EXPECT_FALSE(history->addScreenshot(path("Pictures/R.png"), true));
    EXPECT_EQ(clipboard.copiedFiles, QStringList{path("Pictures/R.png")});
    EXPECT_TRUE(clipboard.added.isEmpty());
}

TEST_F(ScreengrabHistoryTest, UndeliveredAnnouncedFilesAreNoLongerSkipped)
{
    const QString second = copiesFolder() + "/Two.png";
    service->skipFiles({second});
    history->adoptScreenshots({capture("One.png", Qt::red)}, service.get(), false, {copiesFolder() + "/One.png", second}, {});
    EXPECT_FALSE(service->isSkipping(second));
}

TEST_F(ScreengrabHistoryTest, MarksFollowTheSettingAndRemarkingTouchesOnlyTaggedCopies)
{
    opensSetting = true;
    history->adoptScreenshots({capture("M.png", Qt::red)}, service.get(), false, {}, {});
    EXPECT_TRUE(marked.contains(copiesFolder() + "/M.png"));
    EXPECT_TRUE(marked.contains(path("data/screengrabs/screenshots/M.png")));
    // The user edited the copy: no longer a tagged copy.
    history->adoptScreenshots({capture("N.png", Qt::blue)}, service.get(), false, {}, {});
    writeHistoryTestFile(copiesFolder() + "/N.png", "edited");
    history->remark(false).waitForFinished();
    QStringList expected = {path("data/screengrabs/screenshots/N.png"), path("data/screengrabs/screenshots/M.png"),
                            copiesFolder() + "/M.png"};
    QStringList got = unmarked;
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
}

// A take's folder as the recorder leaves it: the movie with its two sounds, their mixdown, the
// input track and the record.
QString writeTake(const QString& folder)
{
    writeHistoryTestFile(folder + "/video-1.mov", "movie with two sounds");
    writeHistoryTestFile(folder + "/video-1-mixdown.mp4", "mixed");
    writeHistoryTestFile(folder + "/input-1.json", R"({"clicks":[]})");
    writeHistoryTestFile(folder + "/meta.json", R"({"version":1})");
    return folder;
}

// What a copy of a take's folder gave, once the main thread has taken its end in.
std::optional<QString> historyCopyOf(std::optional<ScreengrabHistory::FolderCopy> copying)
{
    if (!copying)
        return std::nullopt;
    if (!test::waitUntil([&] { return copying->isFinished(); }, std::chrono::seconds(30))) {
        ADD_FAILURE() << "the copy never ended";
        return std::nullopt;
    }
    return copying->result();
}

// The files of a folder and their bytes, by name.
QMap<QString, QByteArray> folderContents(const QString& folder)
{
    QMap<QString, QByteArray> contents;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile file(folder + u'/' + name);
        contents.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)"));
    }
    return contents;
}

TEST_F(ScreengrabHistoryTest, AReviewThatKeepsTheTakeCopiesItsFolderAndNamesWhereItWent)
{
    using Kind = RecordingReviewOutcome::Kind;
    struct Case {
        Kind kind;
        std::optional<RecordingReviewFailure> failure;
        bool copies;
        QString notice;
    };
    const std::vector<Case> cases{
        {Kind::saved, std::nullopt, true, "Recording saved to Screenshots | checkmark.circle.fill"},
        {Kind::copied, std::nullopt, true, "Recording copied | checkmark.circle.fill"},
        {Kind::saveFailed, RecordingReviewFailure::diskFull, true,
         "Couldn’t save the recording: the disk is full. | exclamationmark.triangle.fill"},
        {Kind::discarded, std::nullopt, false, ""},
        {Kind::closed, std::nullopt, false, ""},
        {Kind::movedToTrash, std::nullopt, false, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const QString name = QString::number(1767225600 + n);
        const QString take = writeTake(path("takes/" + name));
        history->recordingCaptured(take);
        EXPECT_TRUE(history->awaitingCopy().contains(take));
        notices.shown.clear();
        history->announceReviewOutcome({c.kind, take, c.failure}, false, {});
        EXPECT_FALSE(history->awaitingCopy().contains(take)) << "the review is over";
        if (!c.notice.isEmpty()) {
            ASSERT_TRUE(test::waitUntil([&] { return !notices.shown.isEmpty(); }, std::chrono::seconds(30)))
                << "no notice once the copy was done";
        }
        EXPECT_EQ(notices.shown, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        EXPECT_FALSE(history->isCopying(take));
        if (c.copies)
            EXPECT_EQ(folderContents(copiesFolder() + "/" + name), folderContents(take)) << "the whole folder, as it is";
        else
            EXPECT_FALSE(QFileInfo::exists(copiesFolder() + "/" + name));
        ++n;
    }
    // A second copy of a take never replaces the first: its start time with the next number.
    const QString take = path("takes/1767225600");
    history->recordingCaptured(take);
    EXPECT_EQ(historyCopyOf(history->copyReviewedRecording({Kind::saved, take, {}})), copiesFolder() + "/1767225600-2");
    EXPECT_EQ(folderContents(copiesFolder() + "/1767225600"), folderContents(take));
    // A take that waits for no copy (its review ran without a window) is not copied.
    history->recordingCaptured(take);
    history->stopAwaitingCopy(take);
    notices.shown.clear();
    history->announceReviewOutcome({Kind::saved, take, {}}, false, {});
    EXPECT_EQ(notices.shown, QStringList{"Recording saved | checkmark.circle.fill"});
    EXPECT_FALSE(QFileInfo::exists(copiesFolder() + "/1767225600-3"));
    // Quiet on success: no notice for a kept take, but a failure's warning shows anyway.
    history->recordingCaptured(take);
    notices.shown.clear();
    history->announceReviewOutcome({Kind::copied, take, {}}, true, {});
    ASSERT_TRUE(test::waitUntil([&] { return !history->isCopying(take); }, std::chrono::seconds(30)));
    QCoreApplication::processEvents();
    EXPECT_TRUE(notices.shown.isEmpty());
    EXPECT_TRUE(QFileInfo(copiesFolder() + "/1767225600-3").isDir()) << "a quiet review still leaves its copy";
    history->announceReviewOutcome({Kind::saveFailed, take, RecordingReviewFailure::copyFailed}, true, {});
    EXPECT_EQ(notices.shown, QStringList{"Couldn’t copy the recording. | exclamationmark.triangle.fill"});
}

// The system's file calls, but the last step of a copy (its exclusive rename into place) notes
// whether the main thread made it and, off the main thread, waits until the test opens the gate.
class HistoryGatedRenames final : public foundation::FileManager {
public:
    int renameExclusively(const QString& from, const QString& to) override
    {
        const bool onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        {
            const std::lock_guard lock(m_mutex);
            m_fromMain.append(onMain);
        }
        entered.release();
        // Bounded: a gate the test never opens cannot hold the run.
        if (!onMain && !open)
            static_cast<void>(gate.tryAcquire(1, 30000));
        return FileManager::renameExclusively(from, to);
    }
    QList<bool> fromMain() const
    {
        const std::lock_guard lock(m_mutex);
        return m_fromMain;
    }

    QSemaphore gate;
    QSemaphore entered;
    // Once set, renames go through without waiting.
    std::atomic<bool> open = false;

private:
    mutable std::mutex m_mutex;
    QList<bool> m_fromMain;
};

TEST_F(ScreengrabHistoryTest, ATakesFolderIsCopiedOffTheMainThreadAndItsNoticeWaitsForTheCopy)
{
    using Kind = RecordingReviewOutcome::Kind;
    HistoryGatedRenames files;
    makeHistory(files);
    const QString take = writeTake(path("takes/1767225600"));
    history->recordingCaptured(take);

    // The review keeps the take: the call returns while the folder is being copied.
    history->announceReviewOutcome({Kind::saved, take, {}}, false, {});
    EXPECT_TRUE(history->isCopying(take)) << "the take is in use until its copy is done";
    ASSERT_TRUE(files.entered.tryAcquire(1, 30000)) << "the copy never came to its rename";
    EXPECT_EQ(files.fromMain(), QList<bool>{false}) << "the main thread copied the folder";
    QCoreApplication::processEvents();
    EXPECT_TRUE(notices.shown.isEmpty()) << "the notice came before the copy was in place";
    EXPECT_FALSE(QFileInfo::exists(copiesFolder() + "/1767225600"));
    files.gate.release();
    ASSERT_TRUE(test::waitUntil([&] { return !notices.shown.isEmpty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(notices.shown, QStringList{"Recording saved to Screenshots | checkmark.circle.fill"});
    EXPECT_FALSE(history->isCopying(take));
    EXPECT_EQ(folderContents(copiesFolder() + "/1767225600"), folderContents(take));

    // Kept without a review: the same, without a notice (its first name is taken, so it is
    // renamed twice).
    ScreengrabHistory::FolderCopy stored = history->storeCapture(take);
    ASSERT_TRUE(files.entered.tryAcquire(1, 30000)) << "the copy never came to its rename";
    EXPECT_FALSE(stored.isFinished());
    EXPECT_TRUE(history->isCopying(take));
    files.open = true;
    files.gate.release();
    EXPECT_EQ(historyCopyOf(stored), copiesFolder() + "/1767225600-2");
    EXPECT_EQ(files.fromMain(), (QList<bool>{false, false, false})) << "the main thread copied the folder";
    EXPECT_FALSE(history->isCopying(take));
    EXPECT_EQ(notices.shown.size(), 1);
}

TEST_F(ScreengrabHistoryTest, ATakeStoredWithoutAReviewCopiesItsWholeFolder)
{
    // Cut short by a quit: no mixdown yet, the movie keeps its two sounds apart.
    const QString take = path("takes/1767225600");
    writeHistoryTestFile(take + "/video-1.mov", "movie with two sounds");
    writeHistoryTestFile(take + "/input-1.json", R"({"clicks":[]})");
    writeHistoryTestFile(take + "/meta.json", R"({"version":1})");
    EXPECT_EQ(historyCopyOf(history->storeCapture(take)), copiesFolder() + "/1767225600");
    EXPECT_EQ(folderContents(copiesFolder() + "/1767225600"), folderContents(take));
    EXPECT_EQ(QDir(copiesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"1767225600"})
        << "the folder only, no movie of its own beside it";
    EXPECT_TRUE(history->awaitingCopy().isEmpty());
    EXPECT_EQ(historyCopyOf(history->storeCapture(take)), copiesFolder() + "/1767225600-2");
    // A take gone from its place gives no copy.
    EXPECT_EQ(historyCopyOf(history->storeCapture(path("takes/1767225601"))), std::nullopt);
}

TEST_F(ScreengrabHistoryTest, TheFolderWatcherTakesNoCopyOfATakeForAScreenshot)
{
    // The watcher of the folder where the desktop saves screenshots, feeding this history.
    service->stop();
    ScreenshotService::Environment environment;
    environment.location = [this] { return path("Pictures"); };
    environment.events = &events;
    environment.scheduler = &scheduler;
    environment.ingest = [this](const ScreenshotDirectoryEntry& entry) { return history->addScreenshot(entry.path, true); };
    service = std::make_unique<ScreenshotService>(std::move(environment));
    service->start();
    ASSERT_EQ(service->status().kind, ScreenshotStatus::Kind::watching);

    // A take whose folder holds a picture named as a desktop's screenshot tool names its files.
    const QString take = writeTake(path("takes/1767225600"));
    writeHistoryTestFile(take + "/Screenshot from 2026-01-01 10-00-00.png", test::solidPng(4, 4, Qt::red));
    const auto copy = historyCopyOf(history->storeCapture(take));
    ASSERT_TRUE(copy);
    for (const QString& name : QDir(*copy).entryList(QDir::Files))
        events.announce(*copy, name);
    events.announce(copiesFolder(), QFileInfo(*copy).fileName());
    // Then a screenshot of the desktop's tool, which the watcher takes in.
    writeHistoryTestFile(copiesFolder() + "/Screenshot from 2026-01-01 10-00-01.png", test::solidPng(4, 4, Qt::blue));
    events.announce(copiesFolder(), "Screenshot from 2026-01-01 10-00-01.png");
    for (int i = 0; i < 6 && index->screenshots().empty(); ++i)
        scheduler.advance(std::chrono::milliseconds(500));
    ASSERT_EQ(index->screenshots().size(), 1u);
    EXPECT_TRUE(index->screenshots().front().entry.file.contains("10-00-01")) << index->screenshots().front().entry.file.toStdString();
    EXPECT_EQ(clipboard.added.size(), 1);
}

} // namespace
} // namespace vl::screengrabs
