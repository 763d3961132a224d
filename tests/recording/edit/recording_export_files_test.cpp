#include "foundation/file_error.h"
#include "recording/edit/recording_export_failure.h"
#include "recording/edit/recording_export_files.h"
#include "support/log.h"
#include "take_folder_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

using vl::foundation::FileManager;
using vl::recording::MarkedFile;
using vl::recording::RecordingCapture;
using vl::recording::RecordingExportFailure;
using vl::recording::RecordingExportRecovery;
using vl::recording::RecordingVideo;
using vl::recording::markedPath;
using vl::recording::testing::makeTake;
using vl::recording::testing::readBytes;
using vl::recording::testing::sortedEntries;
using vl::recording::testing::writeBytes;
namespace files = vl::recording::RecordingExportFiles;

namespace {
const QString swapStart = QStringLiteral("2025-03-04T09:15:02Z");

// The system's file calls, with renames that fail when the test says so.
class SwapFailingFiles final : public FileManager {
public:
    std::function<int(const QString&, const QString&)> renameFails;
    int rename(const QString& from, const QString& to) override
    {
        if (renameFails)
            if (const int error = renameFails(from, to))
                return error;
        return FileManager::rename(from, to);
    }
};

QJsonObject metaObject(const QString& take)
{
    return QJsonDocument::fromJson(readBytes(take + QStringLiteral("/meta.json"))).object();
}
} // namespace

TEST(RecordingExportFilesTest, MarkedNames)
{
    EXPECT_EQ(markedPath(QStringLiteral("/t/1/video-1.mov"), QStringLiteral("editing")), QStringLiteral("/t/1/.video-1.editing.mov"));
    EXPECT_EQ(markedPath(QStringLiteral("/t/1/video-1-mixdown.mp4"), QStringLiteral("original")),
              QStringLiteral("/t/1/.video-1-mixdown.original.mp4"));
    EXPECT_EQ(MarkedFile::parse(QStringLiteral(".video-1.editing.mov")),
              (MarkedFile{QStringLiteral(".video-1.editing.mov"), QStringLiteral("editing"), QStringLiteral("video-1.mov")}));
    EXPECT_TRUE(MarkedFile::parse(QStringLiteral(".video-1-mixdown.original.mp4")).has_value());
    EXPECT_TRUE(MarkedFile::parse(QStringLiteral(".input-1.editing.json")).has_value());
    for (const char* bad : {".meta.editing.json", ".video-1.editing.tar.gz", "video-1.editing.mov", ".video-1.other.mov",
                            ".video-1.editing."})
        EXPECT_FALSE(MarkedFile::parse(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(RecordingExportFilesTest, RecoveryTable)
{
    struct Case {
        QStringList files;
        RecordingExportRecovery expected;
        QStringList after;
        QByteArray movie;
    };
    const Case cases[] = {
        {{"video-1.mov", ".video-1.original.mov"}, {1, 0}, {"meta.json", "video-1.mov"}, "new"},
        {{".video-1.original.mov"}, {0, 1}, {"meta.json", "video-1.mov"}, "old"},
        {{"video-1.mov", ".video-1.original.mov", ".video-1-mixdown.editing.mp4"}, {1, 1}, {"meta.json", "video-1.mov"}, "old"},
        {{".video-1.editing.mov", ".input-1.editing.json"}, {2, 0}, {"meta.json"}, ""},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        const QString take = dir.path() + QStringLiteral("/1741079702");
        writeBytes(take + QStringLiteral("/meta.json"), "{}");
        for (const auto& f : c.files)
            writeBytes(take + QLatin1Char('/') + f, f.contains(QStringLiteral("original")) ? "old" : "new");
        FileManager& fm = FileManager::standard();
        EXPECT_EQ(files::recoverInterruptedExports(dir.path(), fm), c.expected) << c.files.join(',').toStdString();
        EXPECT_EQ(sortedEntries(take), c.after) << c.files.join(',').toStdString();
        EXPECT_EQ(readBytes(take + QStringLiteral("/video-1.mov")), c.movie);
    }
}

TEST(RecordingExportFilesTest, RecoveryOfSeveralFoldersLogsTheTotals)
{
    QTemporaryDir dir;
    for (const char* parent : {"a", "b"}) {
        const QString take = dir.path() + QLatin1Char('/') + QString::fromLatin1(parent) + QStringLiteral("/1741079702");
        writeBytes(take + QStringLiteral("/meta.json"), "{}");
        writeBytes(take + QStringLiteral("/video-1.mov"), "new");
        writeBytes(take + QStringLiteral("/.video-1.original.mov"), "old");
        writeBytes(take + QStringLiteral("/.video-1-mixdown.editing.mp4"), "new");
    }
    vl::support::ScopedLogCapture log;
    const auto total = files::recoverAllInterruptedExports({dir.path() + QStringLiteral("/a"), dir.path() + QStringLiteral("/b")},
                                                           FileManager::standard());
    EXPECT_EQ(total, (RecordingExportRecovery{2, 2}));
    EXPECT_TRUE(log.messages(QStringLiteral("screencast")).contains(QStringLiteral("screencast export recovery removed=2 restored=2")));
    vl::support::ScopedLogCapture quiet;
    files::recoverAllInterruptedExports({dir.path() + QStringLiteral("/a")}, FileManager::standard());
    EXPECT_TRUE(quiet.messages().isEmpty());
}

TEST(RecordingExportFilesTest, RecoveryPassesOverWhatIsNoTakeFolder)
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/recordings");
    const auto marked = [](const QString& folder) { writeBytes(folder + QStringLiteral("/.video-1.editing.mov"), "x"); };
    marked(root + QStringLiteral("/0741079702")); // leading zero
    writeBytes(root + QStringLiteral("/0741079702/meta.json"), "{}");
    marked(root + QStringLiteral("/1741079703"));                                   // no meta.json
    writeBytes(root + QStringLiteral("/1741079704"), "a plain file");              // no folder
    writeBytes(root + QStringLiteral("/1741079705/meta.json"), "{}");
    marked(root + QStringLiteral("/1741079705/sub"));                               // too deep
    // A link named like a take, aimed at a folder elsewhere that holds marked files and meta.json.
    const QString elsewhere = dir.path() + QStringLiteral("/elsewhere");
    writeBytes(elsewhere + QStringLiteral("/meta.json"), "{}");
    writeBytes(elsewhere + QStringLiteral("/video-1.mov"), "keep");
    writeBytes(elsewhere + QStringLiteral("/.video-1.original.mov"), "keep too");
    ASSERT_TRUE(QFile::link(elsewhere, root + QStringLiteral("/1741079706")));

    EXPECT_EQ(files::recoverInterruptedExports(root, FileManager::standard()), (RecordingExportRecovery{0, 0}));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/0741079702/.video-1.editing.mov")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/1741079703/.video-1.editing.mov")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/1741079705/sub/.video-1.editing.mov")));
    EXPECT_EQ(readBytes(elsewhere + QStringLiteral("/.video-1.original.mov")), "keep too");
    EXPECT_EQ(files::recoverInterruptedExports(dir.path() + QStringLiteral("/none"), FileManager::standard()),
              (RecordingExportRecovery{0, 0}));
}

TEST(RecordingExportFilesTest, SwapMovesInAndRollsBack)
{
    const auto prepare = [](const QString& take) {
        makeTake(QFileInfo(take).path(), QFileInfo(take).fileName(), swapStart, 2);
        writeBytes(markedPath(take + QStringLiteral("/video-1.mov"), QStringLiteral("editing")), "new 1");
        writeBytes(markedPath(take + QStringLiteral("/video-2.mov"), QStringLiteral("editing")), "new 2");
        return vl::recording::RecordingSwapList{
            {take + QStringLiteral("/video-1.mov"), markedPath(take + QStringLiteral("/video-1.mov"), QStringLiteral("editing"))},
            {take + QStringLiteral("/video-2.mov"), markedPath(take + QStringLiteral("/video-2.mov"), QStringLiteral("editing"))}};
    };
    {
        QTemporaryDir dir;
        const QString take = dir.path() + QStringLiteral("/1741079702");
        const auto pairs = prepare(take);
        writeBytes(markedPath(take + QStringLiteral("/video-1.mov"), QStringLiteral("original")), "stale");
        SwapFailingFiles fm;
        EXPECT_NO_THROW(files::replaceOriginals({}, fm));
        files::replaceOriginals(pairs, fm);
        EXPECT_EQ(sortedEntries(take), (QStringList{"meta.json", "video-1.mov", "video-2.mov"}));
        EXPECT_EQ(readBytes(take + QStringLiteral("/video-2.mov")), "new 2");
    }
    struct Failure {
        const char* name;
        std::function<int(const QString&, const QString&)> fails;
    };
    const Failure failures[] = {
        {"set aside second", [](const QString& from, const QString& to) {
             return from.endsWith(QStringLiteral("/video-2.mov")) && to.contains(QStringLiteral("original")) ? EIO : 0;
         }},
        {"place second", [](const QString& from, const QString&) {
             return from.endsWith(QStringLiteral(".video-2.editing.mov")) ? ENOSPC : 0;
         }},
    };
    for (const auto& f : failures) {
        QTemporaryDir dir;
        const QString take = dir.path() + QStringLiteral("/1741079702");
        const auto pairs = prepare(take);
        SwapFailingFiles fm;
        fm.renameFails = f.fails;
        try {
            files::replaceOriginals(pairs, fm);
            ADD_FAILURE() << f.name;
        } catch (const std::exception& error) {
            EXPECT_EQ(vl::recording::classifyExportError(error),
                      QString::fromLatin1(f.name).startsWith(QStringLiteral("place")) ? RecordingExportFailure::diskFull
                                                                                       : RecordingExportFailure::failed);
        }
        EXPECT_EQ(readBytes(take + QStringLiteral("/video-1.mov")), "old movie 1") << f.name;
        EXPECT_EQ(readBytes(take + QStringLiteral("/video-2.mov")), "old movie 2") << f.name;
        EXPECT_FALSE(QFile::exists(markedPath(take + QStringLiteral("/video-1.mov"), QStringLiteral("original"))));
    }
}

TEST(RecordingExportFilesTest, RemovesEditingFiles)
{
    QTemporaryDir dir;
    const QString take = makeTake(dir.path(), QStringLiteral("1741079702"), swapStart, 1, true);
    for (const char* name : {".video-1.editing.mov", ".video-1-mixdown.editing.mp4", ".input-1.editing.json"})
        writeBytes(take + QLatin1Char('/') + QString::fromLatin1(name), "x");
    RecordingCapture capture{take, {RecordingVideo{take + QStringLiteral("/video-1.mov"), take + QStringLiteral("/video-1-mixdown.mp4")}}};
    files::removeEditingFiles(capture, FileManager::standard());
    EXPECT_EQ(sortedEntries(take), (QStringList{"meta.json", "video-1-mixdown.mp4", "video-1.mov"}));
}

TEST(RecordingExportFilesTest, MarksUnmarksAndRewritesMetadata)
{
    QTemporaryDir dir;
    const QString take = makeTake(dir.path(), QStringLiteral("1741079702"), swapStart, 2);
    const QString meta = take + QStringLiteral("/meta.json");
    FileManager& fm = FileManager::standard();
    EXPECT_EQ(files::markLeftAsRecorded({0, 5}, meta, fm), (QList<int>{0}));
    EXPECT_TRUE(metaObject(take)[QStringLiteral("videos")][0][QStringLiteral("leftAsRecorded")].toBool());
    const QByteArray marked = readBytes(meta);
    EXPECT_TRUE(files::markLeftAsRecorded({0}, meta, fm).isEmpty());
    EXPECT_EQ(readBytes(meta), marked);
    EXPECT_TRUE(files::markLeftAsRecorded({}, meta, fm).isEmpty());

    files::unmarkLeftAsRecorded({0}, meta, fm);
    const QJsonObject unmarked = metaObject(take);
    EXPECT_FALSE(unmarked[QStringLiteral("videos")][0].toObject().contains(QStringLiteral("leftAsRecorded")));
    EXPECT_EQ(unmarked[QStringLiteral("videos")][0][QStringLiteral("input")].toString(), QStringLiteral("input-1.json"));
    EXPECT_FALSE(readBytes(meta).contains("\\/"));

    writeBytes(take + QStringLiteral("/input-1.json"), "{}");
    RecordingCapture capture{take, {}, 5};
    RecordingVideo first{take + QStringLiteral("/video-1.mov"), {}, 1536, 864,
                         {vl::recording::RecordingAudioSource::microphone, vl::recording::RecordingAudioSource::systemAudio}, 5};
    RecordingVideo second{take + QStringLiteral("/video-2.mov"), {}, 640, 360, {}, 4};
    capture.videos = {first, second, second};
    files::rewriteMetadata(capture, fm);
    const QJsonObject rewritten = metaObject(take);
    EXPECT_EQ(rewritten[QStringLiteral("duration")].toDouble(), 5);
    const QJsonArray videos = rewritten[QStringLiteral("videos")].toArray();
    ASSERT_EQ(videos.size(), 2);
    EXPECT_EQ(videos[0][QStringLiteral("width")].toInt(), 1536);
    EXPECT_EQ(videos[0][QStringLiteral("tracks")].toArray(), (QJsonArray{"video", "microphone", "systemAudio"}));
    EXPECT_EQ(videos[0][QStringLiteral("input")].toString(), QStringLiteral("input-1.json"));
    EXPECT_EQ(videos[1][QStringLiteral("tracks")].toArray(), (QJsonArray{"video"}));
    EXPECT_FALSE(videos[1].toObject().contains(QStringLiteral("input")));
    EXPECT_EQ(videos[1][QStringLiteral("file")].toString(), QStringLiteral("video-2.mov"));

    writeBytes(meta, R"({"videos": 3})");
    try {
        files::markLeftAsRecorded({0}, meta, fm);
        ADD_FAILURE();
    } catch (const vl::recording::RecordingExportError& error) {
        EXPECT_EQ(error.failure(), RecordingExportFailure::failed);
    }
}

TEST(RecordingExportFailureTest, Classification)
{
    using vl::foundation::FileError;
    using vl::foundation::PlatformError;
    EXPECT_EQ(vl::recording::classifyExportError(FileError::posix(ENOSPC)), RecordingExportFailure::diskFull);
    EXPECT_EQ(vl::recording::classifyExportError(FileError::posix(EDQUOT)), RecordingExportFailure::diskFull);
    EXPECT_EQ(vl::recording::classifyExportError(FileError::writeUnknown(ENOSPC)), RecordingExportFailure::diskFull);
    EXPECT_EQ(vl::recording::classifyExportError(FileError::posix(EIO)), RecordingExportFailure::failed);
    EXPECT_EQ(vl::recording::classifyExportError(std::runtime_error("x")), RecordingExportFailure::failed);
    EXPECT_EQ(vl::recording::classifyExportError(vl::recording::RecordingExportError(RecordingExportFailure::recordingMissing)),
              RecordingExportFailure::recordingMissing);
    EXPECT_EQ(vl::recording::exportFailureFromString(u"diskFull"), RecordingExportFailure::diskFull);
    EXPECT_FALSE(vl::recording::exportFailureFromString(u"full").has_value());

    vl::recording::RecordingExportCancellation cancellation;
    EXPECT_FALSE(cancellation.isCancelled());
    cancellation.cancel();
    EXPECT_TRUE(cancellation.isCancelled());
}
