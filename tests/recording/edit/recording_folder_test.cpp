#include "foundation/file_manager.h"
#include "recording/edit/recording_folder.h"
#include "recording/engine/model/take_folder.h"
#include "take_folder_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using vl::recording::RecordingFolder;
using vl::recording::RecordingMovieFacts;
using vl::recording::testing::makeTake;
using vl::recording::testing::readBytes;
using vl::recording::testing::writeBytes;

namespace {
const QString scanStart = QStringLiteral("2025-03-04T09:15:02Z");

QStringList scannedNames(const QList<RecordingFolder>& found)
{
    QStringList names;
    for (const auto& f : found)
        names.append(f.folder.section(QLatin1Char('/'), -1));
    return names;
}
} // namespace

TEST(RecordingFolderTest, TakeNames)
{
    for (const char* good : {"1741079702", "1741079702-2", "0", "0-3", "17410797020"})
        EXPECT_TRUE(RecordingFolder::isTakeName(QString::fromLatin1(good))) << good;
    for (const char* bad : {"174107970", "0741079702", "1741079702-", "-2", "1741079702-2-3", "1741079702-a",
                            "1741079702.mov", ""})
        EXPECT_FALSE(RecordingFolder::isTakeName(QString::fromLatin1(bad))) << bad;
}

TEST(RecordingFolderTest, ScanKeepsTakeFoldersInNameOrder)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    makeTake(root, QStringLiteral("1741079802"), scanStart);
    makeTake(root, QStringLiteral("1741079702-2"), scanStart);
    makeTake(root, QStringLiteral("1741079702"), scanStart);
    makeTake(root, QStringLiteral("17410797020"), scanStart);
    makeTake(root, QStringLiteral("9741079702"), scanStart);
    makeTake(root, QStringLiteral(".1741079703"), scanStart);  // hidden
    writeBytes(root + QStringLiteral("/1741079704"), "a file");  // not a folder
    QDir().mkpath(root + QStringLiteral("/1741079705"));         // no meta.json, no movie
    writeBytes(root + QStringLiteral("/1741079706/meta.json"), R"({"videos": []})"); // no startedAt
    writeBytes(root + QStringLiteral("/1741079707/meta.json"),
               QStringLiteral(R"({"startedAt": "%1", "kind": "screenshot", "videos": [{"file": "v.mov"}]})")
                   .arg(scanStart)
                   .toUtf8());
    writeBytes(root + QStringLiteral("/1741079708/meta.json"), QStringLiteral(R"({"startedAt": "%1"})").arg(scanStart).toUtf8());

    // A meta.json over the 64 MiB read cap (sparse) counts as unreadable: passed over, never rebuilt.
    makeTake(root, QStringLiteral("1741079709"), scanStart);
    ASSERT_TRUE(QFile::resize(root + QStringLiteral("/1741079709/meta.json"), vl::foundation::FileManager::maximumDataFileSize + 1));

    EXPECT_EQ(scannedNames(RecordingFolder::scan(root)),
              (QStringList{"1741079702", "1741079702-2", "17410797020", "1741079707", "1741079708", "1741079802",
                           "9741079702"}));
    EXPECT_EQ(scannedNames(RecordingFolder::takeFolders({root})),
              (QStringList{"1741079702", "1741079702-2", "17410797020", "1741079802", "9741079702"}));
    EXPECT_TRUE(RecordingFolder::scan(root + QStringLiteral("/nothing")).isEmpty());
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/1741079709/meta.json")).size(), vl::foundation::FileManager::maximumDataFileSize + 1);
}

TEST(RecordingFolderTest, UnindexedComparesResolvedFolders)
{
    QTemporaryDir dir;
    const QString takes = dir.path() + QStringLiteral("/takes");
    const QString first = makeTake(takes, QStringLiteral("1741079702"), scanStart);
    makeTake(takes, QStringLiteral("1741079703"), scanStart);
    const QString linked = dir.path() + QStringLiteral("/linked");
    QDir().mkpath(linked);
    ASSERT_TRUE(QFile::link(first, linked + QStringLiteral("/1741079799")));
    ASSERT_TRUE(QFile::link(takes + QStringLiteral("/1741079703"), linked + QStringLiteral("/1741079798")));

    const auto found = RecordingFolder::takeFolders({takes, linked});
    ASSERT_EQ(found.size(), 4);
    // The link to the listed folder goes; of two folders that resolve alike only the first stays.
    EXPECT_EQ(scannedNames(RecordingFolder::unindexed(found, {first})), (QStringList{"1741079703"}));
}

TEST(RecordingFolderTest, InterruptedTakeIsDescribedFromItsMovies)
{
    QTemporaryDir dir;
    const QString take = dir.path() + QStringLiteral("/1741079702");
    writeBytes(take + QStringLiteral("/video-1.mov"), "movie one");
    writeBytes(take + QStringLiteral("/video-1-mixdown.mp4"), "mixdown");
    writeBytes(take + QStringLiteral("/video-2.mov"), "movie two");
    writeBytes(take + QStringLiteral("/video-3.mov"), "broken");
    vl::recording::RecordingScanOptions options;
    // Just written: no waiting for the files to settle.
    options.now = QDateTime::currentDateTimeUtc();
    options.probe = [](const QString& file) -> std::optional<RecordingMovieFacts> {
        if (file.endsWith(QStringLiteral("video-1.mov")))
            return RecordingMovieFacts{7.5, QSize(1920, 1080), 2};
        if (file.endsWith(QStringLiteral("video-2.mov")))
            return RecordingMovieFacts{6.25, QSize(1280, 720), 0};
        return std::nullopt;
    };
    // Without a probe, or while a running take holds the folder, it is left out and left alone.
    EXPECT_TRUE(RecordingFolder::scan(dir.path()).isEmpty());
    {
        const vl::recording::TakeFolderClaim claim(take);
        ASSERT_TRUE(claim.holds());
        EXPECT_TRUE(RecordingFolder::scan(dir.path(), options).isEmpty());
    }
    EXPECT_FALSE(QFile::exists(take + QStringLiteral("/meta.json")));

    const auto found = RecordingFolder::takeFolders({dir.path()}, options);
    ASSERT_EQ(found.size(), 1);
    const auto& s = found[0].structure;
    EXPECT_EQ(s.startedAt, QDateTime::fromSecsSinceEpoch(1741079702, Qt::UTC));
    EXPECT_EQ(s.duration, 7.5);
    EXPECT_EQ(s.displayCount, 2);
    ASSERT_EQ(s.videos->size(), 2);
    // The mixdown does not decode (cut short): it is not adopted, and goes.
    EXPECT_FALSE((*s.videos)[0].mixdown.has_value());
    EXPECT_FALSE(QFile::exists(take + QStringLiteral("/video-1-mixdown.mp4")));
    const QJsonObject meta = QJsonDocument::fromJson(readBytes(take + QStringLiteral("/meta.json"))).object();
    EXPECT_TRUE(meta.value(QStringLiteral("interrupted")).toBool());
    EXPECT_EQ(meta.value(QStringLiteral("startedAt")).toString(), QStringLiteral("2025-03-04T09:15:02Z"));
    // Read back as any take is.
    EXPECT_EQ(RecordingFolder::scan(dir.path())[0].structure, s);
}

TEST(RecordingFolderTest, ScreenshotFilesByNameRule)
{
    QTemporaryDir dir;
    for (const char* name : {"screenshot-2.png", "screenshot-1.PNG", "Screenshot-3.png", "screenshot-4.jpg", "other.png"})
        writeBytes(dir.path() + QLatin1Char('/') + QString::fromLatin1(name), "x");
    EXPECT_EQ(RecordingFolder::screenshotFiles(dir.path()),
              (QStringList{dir.path() + QStringLiteral("/screenshot-1.PNG"), dir.path() + QStringLiteral("/screenshot-2.png")}));
}
