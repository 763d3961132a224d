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
#include <QLocale>
#include <QMutex>
#include <QTemporaryDir>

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
    void makeHistory()
    {
        ScreengrabHistory::Environment environment;
        environment.screenshots = index.get();
        environment.clipboard = &clipboard;
        environment.copiesToClipboard = [this] { return copiesSetting; };
        environment.copies.emplace([this] { return copiesFolder(); }, foundation::FileManager::standard());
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

TEST_F(ScreengrabHistoryTest, ReviewOutcomesCopyNothingAndGiveTheirNotices)
{
    writeHistoryTestFile(path("takes/1767225600/video-1.mov"), "movie");
    const QString take = path("takes/1767225600");
    history->recordingCaptured(take);
    EXPECT_TRUE(history->awaitingCopy().contains(take));
    history->announceReviewOutcome({RecordingReviewOutcome::Kind::saved, take, {}}, false, {});
    EXPECT_EQ(notices.shown, QStringList{"Recording saved | checkmark.circle.fill"});
    EXPECT_TRUE(QDir(copiesFolder()).isEmpty()) << "a reviewed take is copied nowhere";
    EXPECT_FALSE(history->awaitingCopy().contains(take));
    notices.shown.clear();
    history->recordingCaptured(take);
    history->stopAwaitingCopy(take);
    history->announceReviewOutcome({RecordingReviewOutcome::Kind::saved, take, {}}, false, {});
    EXPECT_EQ(notices.shown, QStringList{"Recording saved | checkmark.circle.fill"});
    notices.shown.clear();
    history->recordingCaptured(take);
    history->announceReviewOutcome({RecordingReviewOutcome::Kind::discarded, take, {}}, false, {});
    EXPECT_TRUE(notices.shown.isEmpty());
    EXPECT_FALSE(history->awaitingCopy().contains(take));
    history->announceReviewOutcome({RecordingReviewOutcome::Kind::copied, take, {}}, true, {});
    EXPECT_TRUE(notices.shown.isEmpty()) << "quiet on success";
    history->announceReviewOutcome({RecordingReviewOutcome::Kind::saveFailed, take, RecordingReviewFailure::diskFull}, true, {});
    EXPECT_EQ(notices.shown, QStringList{"Couldn’t save the recording: the disk is full. | exclamationmark.triangle.fill"});
}

// A take kept while recording was off: its movie (one file) lands among the screenshots under
// the title the tab gives it, a second take of the same second beside it.
TEST_F(ScreengrabHistoryTest, ATakeStoredWithoutAReviewLeavesOneMovieWithItsTitle)
{
    const QString take = path("takes/1767225600");
    writeHistoryTestFile(take + "/video-1.mov", "movie");
    writeHistoryTestFile(take + "/video-1-mixdown.mp4", "mixed");
    writeHistoryTestFile(take + "/input-1.json", "{}");
    const QDateTime startedAt = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    const QString title = "Screen Recording " + QLocale::c().toString(startedAt.toLocalTime(), "yyyy-MM-dd 'at' HH.mm.ss");
    const auto copy = history->storeCapture(take, {take + "/video-1-mixdown.mp4"}, startedAt);
    EXPECT_EQ(copy.value_or(QString()), copiesFolder() + "/" + title + ".mp4");
    EXPECT_EQ(QDir(copiesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{title + ".mp4"});
    QFile copied(copiesFolder() + "/" + title + ".mp4");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), "mixed");
    EXPECT_EQ(history->storeCapture(take, {take + "/video-1-mixdown.mp4"}, startedAt).value_or(QString()),
              copiesFolder() + "/" + title + " 2.mp4");
    EXPECT_EQ(history->storeCapture(take, {take + "/video-1.mov"}, startedAt).value_or(QString()),
              copiesFolder() + "/" + title + ".mov");
}

} // namespace
} // namespace vl::screengrabs
