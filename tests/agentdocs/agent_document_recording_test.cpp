#include "agentdocs/agent_document_recording.h"
#include "agentdocs/agent_document_vocabulary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace vl::agentdocs {
namespace {

using platform::RecordingAudioSource;

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QJsonObject video(const QString& file, double duration = 12.5)
{
    return QJsonObject{{QStringLiteral("file"), file},
                       {QStringLiteral("width"), 1920},
                       {QStringLiteral("height"), 1080},
                       {QStringLiteral("duration"), duration}};
}

class RecordingReaderTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    QString take;
    void SetUp() override
    {
        take = root.filePath(QStringLiteral("1700000000"));
        writeBytes(take + QStringLiteral("/video-1.mov"), "movie one");
        writeBytes(take + QStringLiteral("/video-2.mov"), "movie two");
    }
    void writeMeta(const QJsonArray& videos, QJsonObject extra = {})
    {
        extra.insert(QStringLiteral("startedAt"), extra.value(QStringLiteral("startedAt")).toString(QStringLiteral("2025-03-01T09:30:00Z")));
        extra.insert(QStringLiteral("videos"), videos);
        writeBytes(take + QStringLiteral("/meta.json"), QJsonDocument(extra).toJson());
    }
    bool reads()
    {
        try {
            AgentDocumentRecording::read(take);
            return true;
        } catch (const AgentDocumentFailureError& error) {
            EXPECT_EQ(error.failure(), AgentDocumentFailure::recordingMissing);
            return false;
        }
    }
};

TEST_F(RecordingReaderTest, UnreadableTakesAreAllRecordingMissing)
{
    struct Case {
        const char* what;
        QJsonArray videos;
        const char* startedAt;
    };
    const std::vector<Case> cases = {
        {"no videos", {}, "2025-03-01T09:30:00Z"},
        {"a deleted first video", {video(QStringLiteral("video-9.mov")), video(QStringLiteral("video-2.mov"))}, "2025-03-01T09:30:00Z"},
        {"an empty name", {video(QString())}, "2025-03-01T09:30:00Z"},
        {"a dot", {video(QStringLiteral("."))}, "2025-03-01T09:30:00Z"},
        {"two dots", {video(QStringLiteral(".."))}, "2025-03-01T09:30:00Z"},
        {"a path up", {video(QStringLiteral("../x.mov"))}, "2025-03-01T09:30:00Z"},
        {"a path down", {video(QStringLiteral("a/b.mov"))}, "2025-03-01T09:30:00Z"},
        {"fractional seconds", {video(QStringLiteral("video-1.mov"))}, "2025-03-01T09:30:00.250Z"},
        {"a readable take", {video(QStringLiteral("video-1.mov"))}, "2025-03-01T09:30:00Z"},
    };
    for (const Case& c : cases) {
        writeMeta(c.videos, QJsonObject{{QStringLiteral("startedAt"), QString::fromUtf8(c.startedAt)}});
        EXPECT_EQ(reads(), std::string(c.what) == "a readable take") << c.what;
    }
    QFile::remove(take + QStringLiteral("/meta.json"));
    EXPECT_FALSE(reads());
}

TEST_F(RecordingReaderTest, DisplaysCarryTheirTracksMixdownsAndInputs)
{
    writeBytes(take + QStringLiteral("/input-1.json"), "{}");
    writeBytes(take + QStringLiteral("/keys-2.json"), "{}");
    QJsonObject first = video(QStringLiteral("video-1.mov"));
    first.insert(QStringLiteral("tracks"), QJsonArray{QStringLiteral("systemAudio"), QStringLiteral("camera"), QStringLiteral("microphone")});
    first.insert(QStringLiteral("mixdown"), QStringLiteral("video-1-mixdown.mp4"));
    first.insert(QStringLiteral("input"), QStringLiteral("input-1.json"));
    QJsonObject second = video(QStringLiteral("video-2.mov"));
    second.insert(QStringLiteral("tracks"), QJsonArray{});
    second.insert(QStringLiteral("input"), QStringLiteral("keys-2.json"));
    writeMeta({first, second}, QJsonObject{{QStringLiteral("target"), QStringLiteral("everyDisplay")},
                                           {QStringLiteral("review"),
                                            QJsonObject{{QStringLiteral("context"),
                                                         QJsonObject{{QStringLiteral("appName"), QStringLiteral("Editor")},
                                                                     {QStringLiteral("domain"), QStringLiteral("example.org")}}}}}});
    const AgentDocumentRecording recording = AgentDocumentRecording::read(take);
    ASSERT_EQ(recording.displays.size(), 2);
    const auto& one = recording.displays.at(0);
    EXPECT_EQ(one.video.audioTracks, (QList<RecordingAudioSource>{RecordingAudioSource::systemAudio, RecordingAudioSource::microphone}));
    EXPECT_TRUE(one.tracksAreLabelled);
    EXPECT_FALSE(one.video.mixdown) << "a mixdown that is not there is dropped";
    EXPECT_EQ(one.input, take + QStringLiteral("/input-1.json"));
    const auto& two = recording.displays.at(1);
    EXPECT_TRUE(two.video.audioTracks.isEmpty());
    EXPECT_TRUE(two.tracksAreLabelled);
    EXPECT_FALSE(two.input) << "only the expected input name counts";
    EXPECT_TRUE(recording.wholeDisplays);
    EXPECT_EQ(recording.appName, QStringLiteral("Editor"));
    EXPECT_EQ(recording.domain, QStringLiteral("example.org"));
    EXPECT_EQ(recording.startedAt, QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC));

    for (const char* target : {"window", "area", "somethingElse"}) {
        writeMeta({video(QStringLiteral("video-1.mov"))}, QJsonObject{{QStringLiteral("target"), QString::fromUtf8(target)}});
        EXPECT_FALSE(AgentDocumentRecording::read(take).wholeDisplays) << target;
        EXPECT_FALSE(AgentDocumentRecording::read(take).displays.first().tracksAreLabelled);
    }
}

TEST_F(RecordingReaderTest, TheMainDisplayIsTheLongestReadableLowestNumberFirst)
{
    struct Case {
        double first;
        double second;
        bool firstLeft;
        bool secondLeft;
        std::optional<int> main;
        double duration;
    };
    const std::vector<Case> cases = {
        {12.5, 12.5, false, false, 1, 12.5},
        {12.5, 12.6, false, false, 2, 12.6},
        {12.5, 30.0, false, true, 1, 12.5},
        {12.5, 12.6, true, true, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        QJsonObject first = video(QStringLiteral("video-1.mov"), c.first);
        first.insert(QStringLiteral("leftAsRecorded"), c.firstLeft);
        QJsonObject second = video(QStringLiteral("video-2.mov"), c.second);
        second.insert(QStringLiteral("leftAsRecorded"), c.secondLeft);
        writeMeta({first, second});
        const AgentDocumentRecording recording = AgentDocumentRecording::read(take);
        const auto main = recording.mainDisplay();
        EXPECT_EQ(main ? std::optional<int>(main->number) : std::nullopt, c.main);
        EXPECT_EQ(recording.duration(), c.duration);
    }
}

TEST_F(RecordingReaderTest, TheSourceKeepsExactTimesAndTheStateFollowsTheVideos)
{
    writeMeta({video(QStringLiteral("video-1.mov")), video(QStringLiteral("video-2.mov"))});
    // A modification time whose fraction a decimal text must carry exactly.
    const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(take + QStringLiteral("/video-1.mov")).constData(), times, 0), 0);

    EXPECT_EQ(AgentDocumentState::read(take).kind, AgentDocumentState::Kind::notPrepared);
    AgentDocumentSource source;
    source.videos = AgentDocumentSource::currentVideos(AgentDocumentRecording::read(take));
    source.preparedAt = QDateTime(QDate(2025, 3, 1), QTime(10, 0, 5), Qt::UTC);
    ASSERT_EQ(source.videos.size(), 2);
    EXPECT_EQ(source.videos.first().modified, 1700000000.0 + 123456789 / 1e9);
    EXPECT_EQ(source.videos.first().size, 9);
    const QByteArray json = source.jsonData();
    EXPECT_TRUE(json.contains("\"preparedAt\": \"2025-03-01T10:00:05Z\"")) << json.constData();
    EXPECT_EQ(AgentDocumentSource::decoded(json), source);

    writeBytes(take + QStringLiteral("/agent/source.json"), json);
    EXPECT_EQ(AgentDocumentState::read(take).kind, AgentDocumentState::Kind::notPrepared) << "no recording.md";
    writeBytes(take + QStringLiteral("/agent/recording.md"), "document");
    EXPECT_EQ(AgentDocumentState::read(take), (AgentDocumentState{AgentDocumentState::Kind::ready, take + QStringLiteral("/agent/recording.md")}));

    AgentDocumentSource later = source;
    later.version = 2;
    writeBytes(take + QStringLiteral("/agent/source.json"), later.jsonData());
    EXPECT_EQ(AgentDocumentState::read(take).kind, AgentDocumentState::Kind::ready);

    // Touching a video, reordering the videos or a fractional date.
    const timespec touched[2] = {{1700000001, 0}, {1700000001, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(take + QStringLiteral("/video-2.mov")).constData(), touched, 0), 0);
    EXPECT_EQ(AgentDocumentState::read(take).kind, AgentDocumentState::Kind::stale);
    source.videos = AgentDocumentSource::currentVideos(AgentDocumentRecording::read(take));
    writeBytes(take + QStringLiteral("/agent/source.json"), source.jsonData());
    EXPECT_EQ(AgentDocumentState::read(take).kind, AgentDocumentState::Kind::ready);
    writeMeta({video(QStringLiteral("video-2.mov")), video(QStringLiteral("video-1.mov"))});
    EXPECT_EQ(AgentDocumentState::read(take).kind, AgentDocumentState::Kind::stale);
    QByteArray fractional = source.jsonData();
    fractional.replace("10:00:05Z", "10:00:05.250Z");
    writeBytes(take + QStringLiteral("/agent/source.json"), fractional);
    EXPECT_EQ(AgentDocumentState::read(take).kind, AgentDocumentState::Kind::notPrepared);
}

} // namespace
} // namespace vl::agentdocs
