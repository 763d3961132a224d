// The history service over real files in a temporary folder and a simulated clipboard that
// other programs copy to: what a poll records, dedup, the limit, the image size boundary, our own
// writes kept out, concealed copies skipped, read-only files, clearing and the screenshot side.
#include "capabilities/clipboard/clipboard_history_service.h"

#include "platform/pasteboard/simulated_pasteboard.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using vl::clipboard::ClipboardEntry;
using vl::clipboard::ClipboardHistoryService;
using vl::clipboard::ClipboardSourceApp;
using vl::platform::PasteboardItem;

namespace {

class ClipboardHistoryServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        make();
    }

    void make()
    {
        service.reset();
        ClipboardHistoryService::Environment environment;
        environment.pasteboard = &pasteboard;
        environment.scheduler = &scheduler;
        environment.clock = &scheduler;
        environment.storagePath = historyPath();
        environment.mediaFolder = mediaFolder();
        environment.reader.frontmost = [this] {
            ++frontReads;
            return front;
        };
        environment.reader.uptime = [this] { return double(scheduler.elapsed().count()) / 1000.0; };
        service = std::make_unique<ClipboardHistoryService>(std::move(environment));
    }

    QString historyPath() const { return dir.filePath(QStringLiteral("clipboard_history/clipboard-history.json")); }
    QString mediaFolder() const { return dir.filePath(QStringLiteral("clipboard_history/media")); }
    QStringList mediaFiles() const { return QDir(mediaFolder()).entryList(QDir::Files); }

    void copy(const PasteboardItem& item)
    {
        pasteboard.copyFromOtherApplication(item);
        scheduler.advance(450ms);
    }
    void copyText(const QString& text) { copy(PasteboardItem::text(text)); }
    void copyImage(const QByteArray& png)
    {
        PasteboardItem item;
        item.setData(QStringLiteral("image/png"), png);
        copy(item);
    }

    QStringList texts() const
    {
        QStringList all;
        for (const ClipboardEntry& entry : service->entries())
            all.push_back(entry.isImage() ? QStringLiteral("[image]") : entry.text);
        return all;
    }

    QTemporaryDir dir;
    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedPasteboard pasteboard;
    std::optional<ClipboardSourceApp> front = ClipboardSourceApp{QStringLiteral("org.example.Editor"),
                                                                 QStringLiteral("Editor")};
    int frontReads = 0;
    std::unique_ptr<ClipboardHistoryService> service;
};

// Collects the log lines of one category while it lives.
class CollectedLog final : public vl::support::LogSink {
public:
    explicit CollectedLog(QString category) : m_category(std::move(category)) {}
    void write(const vl::support::LogRecord& record) override
    {
        if (record.category == m_category)
            lines.push_back(record.message);
    }
    QStringList lines;

private:
    QString m_category;
};

struct InstalledLog {
    InstalledLog() { vl::support::Log::addSink(log); }
    ~InstalledLog() { vl::support::Log::removeSink(log); }
    std::shared_ptr<CollectedLog> log = std::make_shared<CollectedLog>(QStringLiteral("clipboard-history"));
};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST_F(ClipboardHistoryServiceTest, NothingRunsWhileTheClipboardIsStillAndACopyIsReadAtItsNotice)
{
    service->start();
    scheduler.advance(1h);
    EXPECT_EQ(frontReads, 0) << "an idle history asks nothing of the desktop";
    pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("at once")));
    // The notice, not a timer, makes the read: it runs on the next turn, with no time passing.
    scheduler.advance(0ms);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("at once")});
    EXPECT_EQ(frontReads, 1);
    // Our own write, suppressed, is neither read nor does it ask for the front application.
    pasteboard.write(PasteboardItem::text(QStringLiteral("ours")));
    service->setSuppressedChangeCount(pasteboard.changeCount());
    scheduler.advance(1h);
    EXPECT_EQ(frontReads, 1);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("at once")});
}

TEST_F(ClipboardHistoryServiceTest, ACopyMadeWhileASlowReadRunsIsReadWhenItEnds)
{
    service->start();
    pasteboard.holdReads(true);
    copyText(QStringLiteral("first"));
    EXPECT_TRUE(service->isReading()) << "the read waits for the clipboard's owner; the tick has returned";
    copyText(QStringLiteral("second"));
    EXPECT_EQ(pasteboard.answerHeldReads(), 1) << "one read at a time";
    EXPECT_TRUE(texts().isEmpty()) << "a read overtaken by a change records nothing";
    // The change that came during the read is read again, once.
    EXPECT_EQ(pasteboard.answerHeldReads(), 1);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("second")});
    EXPECT_EQ(pasteboard.answerHeldReads(), 0);
    EXPECT_FALSE(service->isReading());

    // Our own write during a read: the read may have found our contents, and records nothing.
    copyText(QStringLiteral("third"));
    ASSERT_TRUE(service->isReading());
    pasteboard.write(PasteboardItem::text(QStringLiteral("pasted by us")));
    service->setSuppressedChangeCount(pasteboard.changeCount());
    scheduler.advance(450ms);
    EXPECT_EQ(pasteboard.answerHeldReads(), 1);
    EXPECT_EQ(pasteboard.answerHeldReads(), 0);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("second")});
}

TEST_F(ClipboardHistoryServiceTest, TheOwnerOfTheContentsIsTheSourceWhateverWindowIsInFront)
{
    service->start();
    vl::platform::RunningApplication xclip;
    xclip.pid = 4242;
    xclip.name = QStringLiteral("xclip");
    xclip.executableName = QStringLiteral("xclip");
    pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("from a script")), xclip);
    scheduler.advance(450ms);
    ASSERT_EQ(texts(), QStringList{QStringLiteral("from a script")});
    EXPECT_EQ(service->entries().front().sourceApp, (ClipboardSourceApp{std::nullopt, QStringLiteral("xclip")}));
    // Without an owner the front application stands in.
    copyText(QStringLiteral("from the editor"));
    EXPECT_EQ(service->entries().front().sourceApp->name, QStringLiteral("Editor"));
}

TEST_F(ClipboardHistoryServiceTest, ATextOverTheLimitIsRefusedWithALogLineAndTheHistoryStillLoads)
{
    InstalledLog installed;
    service->start();
    copyText(QStringLiteral("small"));
    const QString huge(40 << 20, QLatin1Char('x'));
    copyText(huge);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("small")});
    ASSERT_EQ(installed.log->lines.size(), 1);
    EXPECT_TRUE(installed.log->lines.front().contains(QStringLiteral("not recorded"))) << installed.log->lines.front().toStdString();

    // At the limit a text is kept, once: the file is about its size, not twice it.
    const QString largest(int(ClipboardHistoryService::largestText), QLatin1Char('y'));
    copyText(largest);
    ASSERT_EQ(texts().front(), largest);
    EXPECT_LT(QFileInfo(historyPath()).size(), ClipboardHistoryService::largestText + 4096);
    // One byte more, as the file would write it (a quote takes two), is refused.
    QString escaped = largest;
    escaped[0] = QLatin1Char('"');
    copyText(escaped);
    EXPECT_EQ(texts().front(), largest);
    EXPECT_EQ(installed.log->lines.size(), 2);

    make();
    EXPECT_TRUE(service->isWritable());
    EXPECT_EQ(texts(), (QStringList{largest, QStringLiteral("small")}));
}

TEST_F(ClipboardHistoryServiceTest, AtStartStaleTemporaryFilesAndOrphanedMediaAreSweptAndNamedMediaKept)
{
    service->start();
    copyImage("kept image");
    ASSERT_EQ(mediaFiles().size(), 1);
    const QString kept = *service->entries().front().mediaPath;
    const QDir media(mediaFolder());
    const QString orphan = media.filePath(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.png"));
    const QString staleTemporary = media.filePath(QStringLiteral(".A.png.6F9619FF-8B86-D011-B42D-00C04FC964F1.tmp"));
    const QString freshTemporary = media.filePath(QStringLiteral(".B.png.6F9619FF-8B86-D011-B42D-00C04FC964F2.tmp"));
    writeFile(orphan, "left by a crash");
    writeFile(staleTemporary, "half written");
    writeFile(freshTemporary, "being written");
    {
        QFile old(staleTemporary);
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }
    make();
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_FALSE(QFile::exists(orphan));
    EXPECT_FALSE(QFile::exists(staleTemporary));
    EXPECT_TRUE(QFile::exists(freshTemporary)) << "a write may still be under way";
}

TEST_F(ClipboardHistoryServiceTest, AHistoryThisBuildCannotReadKeepsEveryMediaFile)
{
    writeFile(historyPath(), R"({"version":7,"contents":[]})");
    const QString unknown = QDir(mediaFolder()).filePath(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.png"));
    writeFile(unknown, "named by a later build");
    make();
    EXPECT_FALSE(service->isWritable());
    EXPECT_TRUE(QFile::exists(unknown));
}

TEST_F(ClipboardHistoryServiceTest, RecordsCopiesAfterStartAndNotWhatWasThereBefore)
{
    pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("before")));
    service->start();
    scheduler.advance(1s);
    EXPECT_TRUE(service->entries().empty());
    copyText(QStringLiteral("hello"));
    ASSERT_EQ(texts(), QStringList{QStringLiteral("hello")});
    const ClipboardEntry& entry = service->entries().front();
    EXPECT_EQ(entry.historyKey(), QStringLiteral("text:hello"));
    EXPECT_EQ(entry.fingerprint, std::nullopt) << "a text is stored once";
    EXPECT_EQ(entry.sourceApp->name, QStringLiteral("Editor"));
    // Captured at the copy's notice, not at a later tick.
    EXPECT_EQ(entry.capturedAt, scheduler.now().addMSecs(-450));
    // What was written survives a new service over the same file.
    make();
    EXPECT_EQ(texts(), QStringList{QStringLiteral("hello")});
}

TEST_F(ClipboardHistoryServiceTest, DeduplicatesRepeatedAndOlderCopies)
{
    service->start();
    copyText(QStringLiteral("A"));
    const ClipboardEntry first = service->entries().front();
    copyText(QStringLiteral("A"));
    ASSERT_EQ(service->entries().size(), 1u);
    EXPECT_EQ(service->entries().front(), first);
    copyText(QStringLiteral("B"));
    copyText(QStringLiteral("A"));
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_NE(service->entries().front().id, first.id);
    // White space is kept as copied.
    copyText(QStringLiteral("  "));
    EXPECT_EQ(texts().front(), QStringLiteral("  "));
}

TEST_F(ClipboardHistoryServiceTest, TheFiftyFirstEntryEvictsTheOldestAndItsMedia)
{
    service->start();
    copyImage(QByteArray("oldest image"));
    ASSERT_EQ(mediaFiles().size(), 1);
    for (int i = 1; i < 50; ++i)
        copyText(QStringLiteral("text %1").arg(i));
    ASSERT_EQ(service->entries().size(), 50u);
    EXPECT_EQ(texts().last(), QStringLiteral("[image]"));
    copyText(QStringLiteral("text 50"));
    EXPECT_EQ(service->entries().size(), 50u);
    EXPECT_EQ(texts().last(), QStringLiteral("text 1"));
    EXPECT_TRUE(mediaFiles().isEmpty());
}

TEST_F(ClipboardHistoryServiceTest, ImageSizeBoundary)
{
    service->start();
    QByteArray largest(ClipboardHistoryService::largestImage, 'x');
    copyImage(largest);
    ASSERT_EQ(service->entries().size(), 1u);
    const ClipboardEntry image = service->entries().front();
    EXPECT_EQ(image.mediaPasteboardType, QStringLiteral("public.png"));
    EXPECT_EQ(image.mediaPath, QDir(mediaFolder()).filePath(vl::support::uuidText(image.id) + QStringLiteral(".png")));
    EXPECT_EQ(QFileInfo(*image.mediaPath).size(), ClipboardHistoryService::largestImage);
    EXPECT_EQ(image.fingerprint,
              QStringLiteral("image:")
                  + QString::fromLatin1(QCryptographicHash::hash(largest, QCryptographicHash::Sha256).toHex()));
    largest.append('y');
    copyImage(largest);
    EXPECT_EQ(service->entries().size(), 1u);
    EXPECT_EQ(mediaFiles().size(), 1);
}

TEST_F(ClipboardHistoryServiceTest, CopiedFilesRecordOnlyImagesAndNeverTheirNames)
{
    const QString pdf = dir.filePath(QStringLiteral("Report.pdf"));
    const QString png = dir.filePath(QStringLiteral("Invoice.png"));
    for (const QString& path : {pdf, png}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content of " + path.toUtf8());
    }
    service->start();
    PasteboardItem files = PasteboardItem::text(pdf);
    files.setData(QStringLiteral("text/uri-list"), QUrl::fromLocalFile(pdf).toEncoded() + "\r\n");
    copy(files);
    EXPECT_TRUE(service->entries().empty());
    files.setData(QStringLiteral("text/uri-list"),
                  QUrl::fromLocalFile(pdf).toEncoded() + "\r\n" + QUrl::fromLocalFile(png).toEncoded() + "\r\n");
    copy(files);
    ASSERT_EQ(service->entries().size(), 1u);
    EXPECT_EQ(service->entries().front().sourcePath, png);
    EXPECT_EQ(service->entries().front().displayName(), QStringLiteral("Invoice"));
}

TEST_F(ClipboardHistoryServiceTest, OwnWritesAreNotRecordedButALaterCopyIs)
{
    service->start();
    pasteboard.write(PasteboardItem::text(QStringLiteral("pasted by us")));
    service->setSuppressedChangeCount(pasteboard.changeCount());
    scheduler.advance(450ms);
    EXPECT_TRUE(service->entries().empty());

    // The user copies before the next poll: the newer contents are recorded, ours are not.
    pasteboard.write(PasteboardItem::text(QStringLiteral("pasted again")));
    service->ignoreCurrentContents();
    pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("the user's")));
    scheduler.advance(450ms);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("the user's")});

    // Writing an entry back is not recorded again either.
    copyText(QStringLiteral("other"));
    ASSERT_TRUE(service->writeToPasteboard(service->entries().back(), true));
    scheduler.advance(450ms);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("other"), QStringLiteral("the user's")}));
    EXPECT_EQ(pasteboard.contents()->string(), QStringLiteral("the user's"));
}

TEST_F(ClipboardHistoryServiceTest, ConcealedAndTransientCopiesAreNeverRecorded)
{
    service->start();
    PasteboardItem hinted = PasteboardItem::text(QStringLiteral("hunter2"));
    hinted.setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    copy(hinted);
    copy(PasteboardItem::concealedText(QStringLiteral("s3cret")));
    PasteboardItem transient = PasteboardItem::text(QStringLiteral("blink"));
    transient.setData(QStringLiteral("org.nspasteboard.TransientType"), {});
    copy(transient);
    EXPECT_TRUE(service->entries().empty());
    QFile file(historyPath());
    if (file.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(file.readAll().contains("hunter2"));
    }
}

TEST_F(ClipboardHistoryServiceTest, AnUnreadableFileIsReadOnlyUntilCleared)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(historyPath()).absolutePath()));
    {
        QFile file(historyPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"version":7,"contents":[]})");
    }
    make();
    EXPECT_FALSE(service->isWritable());
    service->start();
    copyText(QStringLiteral("lost"));
    EXPECT_TRUE(service->entries().empty());
    EXPECT_EQ(service->removeScreenshots({QStringLiteral("/a.png")}).size(), service->holdsItemsItCantRead() ? 1 : 0);
    service->clear();
    EXPECT_TRUE(service->isWritable());
    EXPECT_FALSE(service->holdsItemsItCantRead());
    copyText(QStringLiteral("kept"));
    EXPECT_EQ(texts(), QStringList{QStringLiteral("kept")});
}

TEST_F(ClipboardHistoryServiceTest, ClearKeepsUnindexedScreenCapturesHiddenAndDeletesOtherMedia)
{
    const QString shot = dir.filePath(QStringLiteral("Screenshot 1.png"));
    {
        QFile file(shot);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("screenshot bytes");
    }
    service->start();
    vl::core::ScreenshotRecord record{QUuid::createUuid(), QUrl::fromLocalFile(shot), scheduler.now(), {}, {}, {}};
    service->addScreenshot(record, false);
    copyImage("copied image");
    copyText(QStringLiteral("text"));
    ASSERT_EQ(service->entries().size(), 3u);
    QFile stray(QDir(mediaFolder()).filePath(QStringLiteral("stray.png")));
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    service->clear();
    ASSERT_EQ(service->entries().size(), 1u);
    EXPECT_TRUE(service->entries().front().isHiddenFromClipboardTab);
    EXPECT_TRUE(mediaFiles().isEmpty());
    EXPECT_TRUE(QFile::exists(shot));

    // Copying the screenshot's image again brings the entry back to the top, un-hidden.
    copyImage("screenshot bytes");
    ASSERT_EQ(service->entries().size(), 1u);
    EXPECT_FALSE(service->entries().front().isHiddenFromClipboardTab);
    EXPECT_TRUE(mediaFiles().isEmpty());
}

TEST_F(ClipboardHistoryServiceTest, SawChangeAndWriteBackOfAnImage)
{
    service->start();
    const QDateTime before = scheduler.now();
    EXPECT_FALSE(service->sawChange(before.addSecs(1)));
    pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("x")));
    EXPECT_TRUE(service->sawChange(before));
    copyImage("png bytes");
    const ClipboardEntry image = service->entries().front();
    pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("y")));
    ASSERT_TRUE(service->writeToPasteboard(image, false));
    EXPECT_EQ(pasteboard.contents()->data(QStringLiteral("image/png")), QByteArray("png bytes"));
    QFile::remove(*image.mediaPath);
    EXPECT_FALSE(service->writeToPasteboard(image, false));
}

TEST_F(ClipboardHistoryServiceTest, StoppingEndsPollingAndDeletingRemovesMedia)
{
    service->start();
    copyImage("one");
    service->deleteEntry(service->entries().front());
    EXPECT_TRUE(service->entries().empty());
    EXPECT_TRUE(mediaFiles().isEmpty());
    service->stop();
    copyText(QStringLiteral("while off"));
    EXPECT_TRUE(service->entries().empty());
}

TEST_F(ClipboardHistoryServiceTest, ABackgroundWriterRecordsTheImageOnceTheFileIsWritten)
{
    std::vector<std::function<void()>> pending;
    service.reset();
    ClipboardHistoryService::Environment environment;
    environment.pasteboard = &pasteboard;
    environment.scheduler = &scheduler;
    environment.clock = &scheduler;
    environment.storagePath = historyPath();
    environment.mediaFolder = mediaFolder();
    environment.imageWriter = [&pending](QByteArray bytes, QString path, vl::foundation::FileManager*,
                                         std::function<void(bool, QString)> done) {
        pending.push_back([bytes, path, done] {
            QFile file(path);
            const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
            done(written, written ? QString() : QStringLiteral("failed"));
        });
    };
    service = std::make_unique<ClipboardHistoryService>(std::move(environment));
    service->start();
    copyImage("large");
    EXPECT_TRUE(service->entries().empty());
    EXPECT_EQ(service->pendingImageWrites(), 1);
    pending.front()();
    ASSERT_EQ(service->entries().size(), 1u);
    EXPECT_TRUE(QFile::exists(*service->entries().front().mediaPath));
}
