#include "recording/engine/model/recording_metadata.h"
#include "recording/engine/model/take_folder.h"

#include "support/coding.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vl::recording::RecordingAudioSource;
using vl::recording::RecordingCapture;
using vl::recording::RecordingDisplayEnd;
using vl::recording::RecordingFailure;
using vl::recording::RecordingMetadata;
using vl::recording::RecordingTarget;
using vl::recording::RecordingVideo;

QDateTime takeTime(qint64 seconds, int ms = 0)
{
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000 + ms, Qt::UTC);
}

void touchFile(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

TEST(TakeFolder, NamesFromTheStartSecondWithCounters)
{
    QTemporaryDir dir;
    const QString captures = dir.filePath("captures/nested");
    const QDateTime t = takeTime(1765800000, 900);
    EXPECT_EQ(vl::recording::makeTakeFolder(captures, t), captures + "/1765800000");
    EXPECT_EQ(vl::recording::makeTakeFolder(captures, t), captures + "/1765800000-2");
    // A file in the way counts as taken.
    touchFile(captures + "/1765800000-3");
    EXPECT_EQ(vl::recording::makeTakeFolder(captures, t), captures + "/1765800000-4");
    // A clock before September 2001.
    EXPECT_EQ(vl::recording::makeTakeFolder(captures, takeTime(999999999)), captures + "/0");
    EXPECT_EQ(vl::recording::makeTakeFolder(captures, takeTime(5)), captures + "/0-2");
    EXPECT_EQ(vl::recording::takeFolderBaseName(takeTime(1000000000)), "1000000000");
    EXPECT_EQ(vl::recording::takeFolderBaseName(QDateTime()), "0");
    EXPECT_TRUE(QFileInfo(captures + "/1765800000-2").isDir());

    // A file where the captures folder must be.
    touchFile(dir.filePath("blocked"));
    try {
        vl::recording::makeTakeFolder(dir.filePath("blocked"), t);
        ADD_FAILURE() << "made a folder under a file";
    } catch (const vl::recording::RecordingFailureError& error) {
        EXPECT_EQ(error.failure(), RecordingFailure::folderUnavailable);
    }
}

TEST(TakeFolder, RecognisesTakeFolderNames)
{
    struct Case {
        QString name;
        bool take;
    };
    const Case cases[] = {
        {"1765800000", true},      {"1765800000-2", true}, {"12345678901", true}, {"0", true},
        {"0-2", true},             {"0-15", true},         {"123456789", false},  {"0123456789", false},
        {"1765800000-", false},    {"-2", false},          {"1765800000-2-3", false}, {"1765800000-a", false},
        {"176580000x", false},     {"", false},            {"00", false},
        {QString::fromUtf8("١٧٦٥٨٠٠٠٠٠"), false}, // Arabic-Indic digits
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::recording::isTakeFolderName(c.name), c.take) << c.name.toStdString();
}

TEST(TakeFolder, FileNamesAndRemovalNeverFollowLinks)
{
    EXPECT_EQ(vl::recording::movieFileName(3), "video-3.mov");
    EXPECT_EQ(vl::recording::mixdownFileName(1), "video-1-mixdown.mp4");
    EXPECT_EQ(vl::recording::inputFileName("video-3.mov"), "input-3.json");

    QTemporaryDir dir;
    QDir(dir.path()).mkpath("outside/keep");
    touchFile(dir.filePath("outside/keep/precious.txt"));
    touchFile(dir.filePath("outside/precious.txt"));
    QDir(dir.path()).mkpath("take/sub");
    touchFile(dir.filePath("take/video-1.mov"));
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("take/link-to-folder")));
    ASSERT_TRUE(QFile::link(dir.filePath("outside/precious.txt"), dir.filePath("take/sub/link-to-file")));
    EXPECT_TRUE(vl::recording::removeWithoutFollowingLinks(dir.filePath("take")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("take")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("outside/keep/precious.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("outside/precious.txt")));

    // A take folder that is itself a link: the link goes, the folder it names stays.
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("linked-take")));
    EXPECT_TRUE(vl::recording::removeWithoutFollowingLinks(dir.filePath("linked-take")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("outside/keep/precious.txt")));
    EXPECT_TRUE(vl::recording::removeWithoutFollowingLinks(dir.filePath("missing")));
}

RecordingVideo metadataVideo(int n, QList<RecordingAudioSource> tracks, bool mixdown, bool input, double duration)
{
    RecordingVideo video;
    video.file = "/captures/1765800000/video-" + QString::number(n) + ".mov";
    if (mixdown)
        video.mixdown = "/captures/1765800000/video-" + QString::number(n) + "-mixdown.mp4";
    if (input)
        video.input = "/captures/1765800000/input-" + QString::number(n) + ".json";
    video.pixelWidth = 1280;
    video.pixelHeight = 720;
    video.audioTracks = tracks;
    video.duration = duration;
    return video;
}

TEST(TakeMetadata, OneDisplayWithBothSources)
{
    RecordingCapture capture;
    capture.folder = "/captures/1765800000";
    capture.videos = {metadataVideo(1, {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}, true, true, 4.25)};
    capture.duration = 4.25;
    const auto metadata = RecordingMetadata::fromCapture(capture, RecordingTarget::forDisplay(1), takeTime(1765800000));
    const QJsonObject json = metadata.toJson().toObject();
    EXPECT_EQ(json.keys(), (QStringList{"displayCount", "duration", "startedAt", "target", "version", "videos"}));
    EXPECT_EQ(json["startedAt"].toString(), "2025-12-15T12:00:00Z");
    EXPECT_EQ(json["displayCount"].toInt(), 1);
    EXPECT_EQ(json["target"].toString(), "display");
    const QJsonObject video = json["videos"].toArray()[0].toObject();
    EXPECT_EQ(video.keys(), (QStringList{"duration", "file", "height", "input", "mixdown", "tracks", "width"}));
    EXPECT_EQ(video["file"].toString(), "video-1.mov");
    EXPECT_EQ(video["mixdown"].toString(), "video-1-mixdown.mp4");
    EXPECT_EQ(video["input"].toString(), "input-1.json");
    EXPECT_EQ(video["tracks"].toArray(), (QJsonArray{"video", "microphone", "systemAudio"}));
    EXPECT_EQ(video["duration"].toDouble(), 4.25);

    // Written pretty with sorted keys, read back equal, and a second write replaces it whole.
    QTemporaryDir dir;
    const QString file = dir.filePath("meta.json");
    metadata.write(file);
    EXPECT_EQ(RecordingMetadata::read(file), metadata);
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    raw.close();
    EXPECT_TRUE(text.contains('\n'));
    EXPECT_LT(text.indexOf("displayCount"), text.indexOf("videos"));
    RecordingMetadata shorter = metadata;
    shorter.videos[0].mixdown.reset();
    shorter.write(file);
    EXPECT_EQ(RecordingMetadata::read(file), shorter);
}

TEST(TakeMetadata, ThreeDisplaysWithEarlyEndsAndWriterFailure)
{
    RecordingCapture capture;
    capture.folder = "/captures/1765800000";
    capture.videos = {metadataVideo(1, {}, false, false, 5.0), metadataVideo(3, {RecordingAudioSource::microphone}, false, false, 2.5)};
    capture.duration = 5.0;
    capture.endedEarly = RecordingFailure::writerFailed;
    capture.displaysEndedEarly = {{1, RecordingFailure::stoppedByMacOS, std::nullopt},
                                  {2, RecordingFailure::captureFailed, "/captures/1765800000/video-3.mov"}};
    const auto metadata = RecordingMetadata::fromCapture(capture, RecordingTarget::forEveryDisplay(), takeTime(1765800000));
    const QJsonObject json = metadata.toJson().toObject();
    EXPECT_EQ(json["displayCount"].toInt(), 3);
    EXPECT_EQ(json["target"].toString(), "everyDisplay");
    EXPECT_EQ(json["endedEarly"].toString(), "writerFailed");
    const QJsonArray ends = json["displaysEndedEarly"].toArray();
    ASSERT_EQ(ends.size(), 2);
    EXPECT_EQ(ends[0].toObject(), (QJsonObject{{"display", 2}, {"reason", "stoppedByMacOS"}}));
    EXPECT_EQ(ends[1].toObject(), (QJsonObject{{"display", 3}, {"reason", "captureFailed"}, {"file", "video-3.mov"}}));
    const QJsonObject first = json["videos"].toArray()[0].toObject();
    EXPECT_EQ(first["tracks"].toArray(), QJsonArray{"video"});
    EXPECT_FALSE(first.contains("mixdown"));
    EXPECT_FALSE(first.contains("input"));
}

TEST(TakeMetadata, DecodingNeedsTheRequiredKeysAndKeepsTheReview)
{
    const QByteArray good = R"({"version": 1, "startedAt": "2025-12-15T12:00:00Z", "target": "window", "duration": 2,
        "displayCount": 1, "videos": [{"file": "video-1.mov", "width": 2, "height": 2, "tracks": ["video"], "duration": 2,
        "edited": true}], "review": {"context": {"app": "x"}}, "unknown": 5})";
    const auto metadata = RecordingMetadata::decode(vl::support::Decoder(vl::support::parseJson(good)));
    EXPECT_EQ(metadata.target, "window");
    ASSERT_TRUE(metadata.review);
    EXPECT_TRUE(metadata.review->contains("context"));
    EXPECT_EQ(metadata.toJson().toObject()["review"].toObject(), *metadata.review);

    const QByteArray missingWidth = R"({"version": 1, "startedAt": "2025-12-15T12:00:00Z", "target": "window", "duration": 2,
        "displayCount": 1, "videos": [{"file": "video-1.mov", "height": 2, "tracks": ["video"], "duration": 2}]})";
    EXPECT_THROW(RecordingMetadata::decode(vl::support::Decoder(vl::support::parseJson(missingWidth))), vl::support::DecodingError);

    RecordingMetadata broken = metadata;
    broken.duration = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(broken.toJson(), vl::support::EncodingError);
}

} // namespace
