#include "capabilities/screengrabs/history/screenshot_index.h"

#include "common/test_support.h"
#include "core/image_file.h"
#include "foundation/file_manager.h"
#include "platform/files/linux/inotify_folder_events.h"
#include "support/log.h"
#include "support/clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

// The clipboard history's screenshot side as the index sees it.
class IndexTestClipboard final : public core::ScreenshotClipboard {
public:
    bool sawChange(const QDateTime&) override { return false; }
    void addScreenshot(const core::ScreenshotRecord& record, bool copies) override { added.push_back({record, copies}); }
    bool copyImageFile(const QString& path) override
    {
        copiedFiles << path;
        return true;
    }
    QStringList removeScreenshots(const QStringList& paths) override
    {
        removed = paths;
        return holdsUnreadable ? paths : QStringList();
    }
    std::vector<core::ScreenshotRecord> screenCaptureRecords() const override { return records; }
    int removeEntries(const QString& folder, const QSet<QString>& names) override
    {
        removeFolder = folder;
        int count = 0;
        for (const auto& record : records)
            count += names.contains(QFileInfo(record.file.toLocalFile()).fileName()) ? 1 : 0;
        return count;
    }

    std::vector<std::pair<core::ScreenshotRecord, bool>> added;
    QStringList copiedFiles;
    QStringList removed;
    bool holdsUnreadable = false;
    std::vector<core::ScreenshotRecord> records;
    QString removeFolder;
};

void writeIndexTestFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString indexTestFingerprint(const QByteArray& bytes)
{
    return core::ImageFile::fingerprint(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
}

class IndexTestClock final : public support::Clock {
public:
    QDateTime now() const override { return m_now; }
    std::chrono::milliseconds elapsed() const override { return {}; }
    void setNow(QDateTime now) { m_now = std::move(now); }

private:
    QDateTime m_now{QDate(2026, 3, 7), QTime(9, 5, 31), Qt::UTC};
};

class ScreenshotIndexTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    IndexTestClock clock;
    QStringList trashed;
    QStringList refusedByTrash;

    QString path(const QString& relative) const { return dir.path() + u'/' + relative; }
    QString folder() const { return path("screengrabs/screenshots"); }
    std::unique_ptr<ScreenshotIndex> makeIndex()
    {
        ScreenshotIndex::Environment environment;
        environment.folder = folder();
        environment.clock = &clock;
        environment.trash = foundation::AppTrash([this](const QString& item, foundation::OwnTrashPlacement) {
            if (refusedByTrash.contains(item))
                throw foundation::TrashUnavailable();
            trashed << item;
            QFile::remove(item);
        });
        return std::make_unique<ScreenshotIndex>(std::move(environment));
    }
    QByteArray indexFile() const
    {
        QFile file(path("screengrabs/screenshots.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(ScreenshotIndexTest, AddingPlacesTheFileAndWritesTheSortedEntry)
{
    const QByteArray png = test::solidPng(4, 4, Qt::red);
    writeIndexTestFile(path("Desktop/Shot.png"), png);
    auto index = makeIndex();
    const auto added = index->add(path("Desktop/Shot.png"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->path, folder() + "/Shot.png");
    EXPECT_EQ(added->entry.pasteboardType, "public.png");
    EXPECT_EQ(added->entry.fingerprint, indexTestFingerprint(png));
    // Written a moment later, off the main thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QJsonDocument::fromJson(indexFile()).array().size() == 1; }, 20000));
    const QJsonArray array = QJsonDocument::fromJson(indexFile()).array();
    ASSERT_EQ(array.size(), 1);
    EXPECT_EQ(array[0].toObject().keys(),
              (QStringList{"capturedAt", "file", "fingerprint", "id", "pasteboardType"}));
    EXPECT_EQ(array[0].toObject()["capturedAt"].toDouble(), 794567131.0);
    EXPECT_EQ(array[0].toObject()["id"].toString(), added->entry.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_TRUE(QFile::exists(path("Desktop/Shot.png"))) << "the source stays";
}

// Screenshots added one after the other, as a few hundred moved into the watched folder are: the
// index file is written for all of them at once, not once for each (each write of the whole file
// with its flush to disk cost the main thread more the longer the index grew). What the folder
// reports tells each write: the file is replaced by a new one each time.
TEST_F(ScreenshotIndexTest, ScreenshotsAddedInARowAreWrittenTogetherNotOneByOne)
{
    constexpr int count = 200;
    QDir().mkpath(path(QStringLiteral("Desktop")));
    for (int i = 0; i < count; ++i) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(QColor::fromRgb(QRandomGenerator::global()->generate()));
        image.setPixel(0, 0, qRgb(i % 256, i / 256, 7));
        image.save(path(QStringLiteral("Desktop/Shot %1.png").arg(i)));
    }
    auto index = makeIndex();
    QDir().mkpath(QFileInfo(index->indexPath()).path());
    platform::InotifyFolderEvents events;
    ASSERT_TRUE(events.watch({QFileInfo(index->indexPath()).path()}).isEmpty());
    int writes = 0;
    QObject::connect(&events, &platform::FolderEvents::named, [&](const QString&, const QString& name) {
        writes += name == QFileInfo(index->indexPath()).fileName() ? 1 : 0;
    });
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(index->add(path(QStringLiteral("Desktop/Shot %1.png").arg(i)))) << i;
    ASSERT_TRUE(QTest::qWaitFor([&] { return QJsonDocument::fromJson(indexFile()).array().size() == count; }, 20000));
    // The events of the last write have come in once the folder reports a file made after it.
    writeIndexTestFile(QFileInfo(index->indexPath()).path() + QStringLiteral("/marker.png"), "x");
    bool markerSeen = false;
    QObject::connect(&events, &platform::FolderEvents::named, [&](const QString&, const QString& name) {
        markerSeen = markerSeen || name == QStringLiteral("marker.png");
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return markerSeen; }, 20000));
    EXPECT_GE(writes, 1);
    EXPECT_LE(writes, 10) << "the index was written " << writes << " times for " << count << " screenshots";
}

TEST_F(ScreenshotIndexTest, NamesCountOnAndEqualFilesAreNotCopiedTwice)
{
    writeIndexTestFile(path("a/Shot.png"), test::solidPng(4, 4, Qt::red));
    writeIndexTestFile(path("b/Shot.png"), test::solidPng(4, 4, Qt::blue));
    writeIndexTestFile(path("c/Shot.png"), test::solidPng(4, 4, Qt::red));
    writeIndexTestFile(path("d/Shot"), test::solidPng(4, 4, Qt::green));
    auto index = makeIndex();
    EXPECT_EQ(index->add(path("a/Shot.png"))->entry.file, "Shot.png");
    EXPECT_EQ(index->add(path("b/Shot.png"))->entry.file, "Shot 2.png");
    EXPECT_EQ(index->add(path("c/Shot.png")), std::nullopt) << "the same contents are listed already";
    EXPECT_EQ(index->placeFile(path("d/Shot")), folder() + "/Shot");
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 3);
}

TEST_F(ScreenshotIndexTest, ACaptureInTheFolderIsAddedUnderItsOwnName)
{
    writeIndexTestFile(folder() + "/Screenshot 1.png", test::solidPng(2, 2, Qt::red));
    auto index = makeIndex();
    EXPECT_EQ(index->add(folder() + "/Screenshot 1.png")->path, folder() + "/Screenshot 1.png");
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"Screenshot 1.png"});
}

TEST_F(ScreenshotIndexTest, FilesThatAreNoImagesOfTheRightSizeAreRefused)
{
    writeIndexTestFile(path("x/empty.png"), "");
    writeIndexTestFile(path("x/notes.txt"), "text");
    QFile big(path("x/big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(52'428'801));
    big.close();
    auto index = makeIndex();
    for (const QString name : {"empty.png", "notes.txt", "big.png"})
        EXPECT_EQ(index->add(path("x/" + name)), std::nullopt) << name.toStdString();
}

TEST_F(ScreenshotIndexTest, TheThousandthTakenNameGivesUp)
{
    writeIndexTestFile(path("src/Shot.png"), "new");
    QDir().mkpath(folder());
    for (int n = 1; n <= 1000; ++n)
        writeIndexTestFile(folder() + (n == 1 ? QStringLiteral("/Shot.png") : QStringLiteral("/Shot %1.png").arg(n)),
                           QByteArray::number(n));
    auto index = makeIndex();
    EXPECT_EQ(index->placeFile(path("src/Shot.png")), std::nullopt);
}

TEST_F(ScreenshotIndexTest, UpdatesKeepNewestFirstAndAddGoesToTheFront)
{
    auto index = makeIndex();
    const auto item = [&](const QString& file, int day) {
        ScreenshotIndexEntry entry{QUuid::createUuid(), file, QDateTime(QDate(2026, 1, day), QTime(0, 0), Qt::UTC), {}, {}, {}};
        return IndexedScreenshot{entry, folder() + u'/' + file};
    };
    index->updateScreenshots(item("b", 2));
    index->updateScreenshots(item("c", 1));
    index->updateScreenshots(item("a", 3));
    index->updateScreenshots(item("b2", 2));
    QStringList order;
    for (const auto& s : index->screenshots())
        order << s.entry.file;
    EXPECT_EQ(order, (QStringList{"a", "b", "b2", "c"}));
    writeIndexTestFile(path("old/Old.png"), test::solidPng(2, 2, Qt::black));
    clock.setNow(QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
    index->add(path("old/Old.png"));
    EXPECT_EQ(index->screenshots().front().entry.file, "Old.png");
}

TEST_F(ScreenshotIndexTest, MalformedAndUnsafeEntriesAreSkippedAtLoad)
{
    const QByteArray file = R"([
        {"id":"5A1C6E2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B","file":"Gone.png","capturedAt":10},
        {"id":"not a uuid","file":"Bad.png","capturedAt":10},
        {"id":"6A1C6E2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B","file":"..","capturedAt":10},
        {"id":"7A1C6E2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B","file":"../../etc/passwd","capturedAt":10},
        {"id":"8A1C6E2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B","file":"/","capturedAt":10},
        {"id":"9A1C6E2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B","file":"Kept.png","capturedAt":11,"other":1}
    ])";
    writeIndexTestFile(path("screengrabs/screenshots.json"), file);
    auto index = makeIndex();
    ASSERT_EQ(index->screenshots().size(), 2u);
    EXPECT_EQ(index->screenshots()[0].entry.file, "Gone.png");
    EXPECT_TRUE(index->screenshotNamed(folder() + "/Gone.png")) << "an entry whose file is gone stays listed";
    EXPECT_FALSE(index->screenshotNamed(folder() + "/sub/Gone.png"));
    EXPECT_TRUE(index->isWritable());
}

TEST_F(ScreenshotIndexTest, ALaterBuildsFileIsReadOnly)
{
    writeIndexTestFile(path("screengrabs/screenshots.json"),
                       R"({"version":2,"contents":[{"id":"5A1C6E2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B","file":"A.png","capturedAt":1}]})");
    writeIndexTestFile(path("src/B.png"), test::solidPng(2, 2, Qt::red));
    auto index = makeIndex();
    EXPECT_FALSE(index->isWritable());
    ASSERT_EQ(index->screenshots().size(), 1u);
    EXPECT_EQ(index->add(path("src/B.png")), std::nullopt);
    EXPECT_EQ(index->moveToTrash(index->screenshots()), index->screenshots());
    EXPECT_THROW(index->save(), foundation::JSONFileStoreError);
    IndexTestClipboard clipboard;
    EXPECT_TRUE(index->clear(clipboard).isEmpty());
    ScreenshotIndexMigration expected;
    expected.readOnly = true;
    EXPECT_EQ(index->migrate(clipboard), expected);
}

TEST_F(ScreenshotIndexTest, TrashKeepsWhatTheTrashRefusesInItsPlace)
{
    for (const QString name : {"A", "B", "C"})
        writeIndexTestFile(path("src/" + name + ".png"), test::solidPng(2, 2, QColor(name == "A" ? Qt::red : name == "B" ? Qt::green : Qt::blue)));
    auto index = makeIndex();
    for (const QString name : {"A", "B", "C"})
        index->add(path("src/" + name + ".png"));
    QFile::remove(folder() + "/A.png"); // deleted from outside: counts as moved
    refusedByTrash << folder() + "/B.png";
    const auto all = index->screenshots();
    const auto failed = index->moveToTrash(all);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].entry.file, "B.png");
    ASSERT_EQ(index->screenshots().size(), 1u);
    EXPECT_EQ(QJsonDocument::fromJson(indexFile()).array().size(), 1);
    EXPECT_EQ(trashed, QStringList{folder() + "/C.png"});
}

TEST_F(ScreenshotIndexTest, ClearLeavesWhatTheClipboardHistoryStillHolds)
{
    writeIndexTestFile(path("src/A.png"), test::solidPng(2, 2, Qt::red));
    auto index = makeIndex();
    index->add(path("src/A.png"));
    IndexTestClipboard clipboard;
    clipboard.holdsUnreadable = true;
    EXPECT_TRUE(index->clear(clipboard).isEmpty());
    EXPECT_EQ(index->screenshots().size(), 1u);
    clipboard.holdsUnreadable = false;
    EXPECT_EQ(index->clear(clipboard), QStringList{folder() + "/A.png"});
    EXPECT_TRUE(index->screenshots().empty());
}

TEST_F(ScreenshotIndexTest, RecordLookupByFingerprintGivesTheIndexedFile)
{
    const QByteArray png = test::solidPng(3, 3, Qt::yellow);
    writeIndexTestFile(path("src/A.png"), png);
    auto index = makeIndex();
    const auto added = index->add(path("src/A.png"));
    const auto record = index->screenshotRecord(indexTestFingerprint(png));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->file.toLocalFile(), added->path);
    EXPECT_EQ(record->id, added->entry.id);
    EXPECT_FALSE(index->screenshotRecord("image:00"));
    EXPECT_EQ(index->screenshotForFile(path("src/A.png"))->entry.id, added->entry.id) << "by content";
}

TEST_F(ScreenshotIndexTest, FirstLaunchWritesAndLogsNothing)
{
    support::ScopedLogCapture logs;
    auto index = makeIndex();
    IndexTestClipboard clipboard;
    EXPECT_EQ(index->migrate(clipboard), ScreenshotIndexMigration{});
    EXPECT_FALSE(QFile::exists(path("screengrabs/screenshots.json")));
    EXPECT_TRUE(logs.messages("screengrabs-history").isEmpty());
}

TEST_F(ScreenshotIndexTest, MigrationTakesAdoptsAndDrops)
{
    support::ScopedLogCapture logs;
    const QByteArray outside = test::solidPng(5, 5, Qt::green);
    writeIndexTestFile(folder() + "/Taken.png", test::solidPng(5, 5, Qt::red));
    writeIndexTestFile(folder() + "/Adopted.png", test::solidPng(5, 5, Qt::blue));
    writeIndexTestFile(folder() + "/Excluded.png", outside);
    writeIndexTestFile(folder() + "/.hidden.png", test::solidPng(5, 5, Qt::gray));
    writeIndexTestFile(folder() + "/sub/Deep.png", test::solidPng(5, 5, Qt::gray));
    writeIndexTestFile(folder() + "/zero.png", "");
    writeIndexTestFile(folder() + "/notes.txt", "x");
    auto index = makeIndex();
    IndexTestClipboard clipboard;
    const QUuid id = QUuid::createUuid();
    clipboard.records.push_back({id, QUrl::fromLocalFile(folder() + "/Taken.png"),
                                 QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC), QString("public.png"),
                                 QString("image:aa"), QString("Terminal")});
    clipboard.records.push_back({QUuid::createUuid(), QUrl::fromLocalFile(path("media/x.png")),
                                 QDateTime(QDate(2025, 1, 2), QTime(0, 0), Qt::UTC), QString("public.png"),
                                 indexTestFingerprint(outside), {}});
    const auto outcome = index->migrate(clipboard);
    EXPECT_EQ(outcome.taken, 1);
    EXPECT_EQ(outcome.adopted, 1);
    EXPECT_EQ(outcome.dropped, 1) << "the taken screenshot's clipboard entry goes";
    EXPECT_EQ(clipboard.removeFolder, folder());
    QStringList files;
    for (const auto& item : index->screenshots())
        files << item.entry.file;
    files.sort();
    EXPECT_EQ(files, (QStringList{"Adopted.png", "Taken.png"}));
    const auto taken = index->screenshotNamed(folder() + "/Taken.png");
    EXPECT_EQ(taken->entry.id, id);
    EXPECT_EQ(taken->entry.sourceAppName, "Terminal");
    const QStringList lines = logs.messages("screengrabs-history");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("screenshot index migration taken=1 adopted=1 dropped=1 unlisted=false readOnly=false ms="))
        << lines[0].toStdString();
}

TEST_F(ScreenshotIndexTest, AFailedSaveIsLoggedBeforeTheSummary)
{
    support::ScopedLogCapture logs;
    writeIndexTestFile(folder() + "/Adopted.png", test::solidPng(5, 5, Qt::blue));
    auto index = makeIndex();
    // A folder standing where the index file must be written.
    QDir().mkpath(path("screengrabs/screenshots.json/x"));
    IndexTestClipboard clipboard;
    const auto outcome = index->migrate(clipboard);
    EXPECT_EQ(outcome.failedStage, ScreenshotIndexMigration::Stage::save);
    EXPECT_NE(outcome.code, 0);
    const QStringList lines = logs.messages("screengrabs-history");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("screenshot index migration failed stage=save code="));
    EXPECT_EQ(index->screenshots().size(), 1u) << "the adopted entry stays in memory";
}

} // namespace
} // namespace vl::screengrabs
