// The history service over real files in a temporary folder and a simulated clipboard that
// other programs copy to: what a poll records, dedup, the limit, the image size boundary, our own
// writes kept out, concealed copies skipped, read-only files, clearing and the screenshot side.
#include "capabilities/clipboard/clipboard_history_service.h"

#include "platform/pasteboard/simulated_pasteboard.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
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
        environment.reader.frontmost = [this] { return front; };
        environment.reader.uptime = [this] { return double(scheduler.elapsed().count()) / 1000.0; };
        service = std::make_unique<ClipboardHistoryService>(std::move(environment));
    }

    QString historyPath() const { return dir.filePath(QStringLiteral("clipboard_history/clipboard-history.json")); }
    QString mediaFolder() const { return dir.filePath(QStringLiteral("clipboard_history/media")); }
    QStringList mediaFiles() const { return QDir(mediaFolder()).entryList(QDir::Files); }

    void copy(const PasteboardItem& item)
    {
        pasteboard.copyFromOtherApplication(item);
        scheduler.advance(ClipboardHistoryService::pollInterval);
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
    std::unique_ptr<ClipboardHistoryService> service;
};

} // namespace

TEST_F(ClipboardHistoryServiceTest, RecordsCopiesAfterStartAndNotWhatWasThereBefore)
{
    pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("before")));
    service->start();
    scheduler.advance(1s);
    EXPECT_TRUE(service->entries().empty());
    copyText(QStringLiteral("hello"));
    ASSERT_EQ(texts(), QStringList{QStringLiteral("hello")});
    const ClipboardEntry& entry = service->entries().front();
    EXPECT_EQ(entry.fingerprint, QStringLiteral("text:hello"));
    EXPECT_EQ(entry.sourceApp->name, QStringLiteral("Editor"));
    EXPECT_LE(entry.capturedAt, scheduler.now());
    EXPECT_GT(entry.capturedAt, scheduler.now().addMSecs(-450));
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
    scheduler.advance(ClipboardHistoryService::pollInterval);
    EXPECT_TRUE(service->entries().empty());

    // The user copies before the next poll: the newer contents are recorded, ours are not.
    pasteboard.write(PasteboardItem::text(QStringLiteral("pasted again")));
    service->ignoreCurrentContents();
    pasteboard.copyFromOtherApplication(PasteboardItem::text(QStringLiteral("the user's")));
    scheduler.advance(ClipboardHistoryService::pollInterval);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("the user's")});

    // Writing an entry back is not recorded again either.
    copyText(QStringLiteral("other"));
    ASSERT_TRUE(service->writeToPasteboard(service->entries().back(), true));
    scheduler.advance(ClipboardHistoryService::pollInterval);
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
    if (file.open(QIODevice::ReadOnly))
        EXPECT_FALSE(file.readAll().contains("hunter2"));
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
