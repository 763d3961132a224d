#include "share/share_document_files.h"

#include "common/await_task.h"
#include "foundation/file_error.h"
#include "recording/engine/model/recording_metadata.h"
#include "share/share_failure.h"
#include "share/share_take.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::share {
namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void writeSizedFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
}

struct TakeDisplaySpec {
    int width;
    int height;
    std::optional<QString> input;
};

void writeTakeMeta(const QString& folder, const std::vector<TakeDisplaySpec>& displays, std::optional<int> main = {})
{
    recording::RecordingMetadata meta;
    meta.startedAt = QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC);
    meta.target = QStringLiteral("display");
    meta.duration = 12.5;
    meta.displayCount = int(displays.size());
    int n = 0;
    for (const auto& d : displays) {
        recording::RecordingMetadata::Video video;
        video.file = QStringLiteral("display-%1.mp4").arg(++n);
        video.width = d.width;
        video.height = d.height;
        video.tracks = {QStringLiteral("video")};
        video.duration = 12.5;
        video.input = d.input;
        meta.videos.append(video);
    }
    if (main)
        meta.review = QJsonObject{{QStringLiteral("mainDisplay"), *main}};
    QDir().mkpath(folder);
    meta.write(QDir(folder).filePath(QStringLiteral("meta.json")));
}

QStringList pathsOf(const std::vector<ShareDocumentFiles::File>& files)
{
    QStringList paths;
    for (const auto& f : files)
        paths << f.path;
    return paths;
}

TEST(ShareDocumentFilesTest, AgentFilesAreTheAllowedOnesInByteOrder)
{
    QTemporaryDir dir;
    const QDir agent(dir.filePath(QStringLiteral("agent")));
    for (const char* name : {"recording.md", "frames.md", "asks.md", "transcript.txt", "recording.json", "frames/0001.jpg",
                             "frames/0001.txt", "notes.md", "frames/shot 1.jpg", "frames/a_b.jpg", "frames/0001.JPG",
                             "frames/0001.png", "frames/.jpg", "frames/sub/0002.jpg", "frames/A-9.txt", ".hidden"})
        writeBytes(agent.filePath(QString::fromLatin1(name)), "x");
    writeBytes(agent.filePath(QStringLiteral("frames/") + QString(65, u'a') + QStringLiteral(".jpg")), "x");
    writeBytes(agent.filePath(QStringLiteral("frames/") + QString(64, u'b') + QStringLiteral(".jpg")), "x");
    // A top-level name that is a folder, and one that is a link to a file, are not files to send.
    QDir().rmdir(agent.filePath(QStringLiteral("transcript.txt")));
    QFile::remove(agent.filePath(QStringLiteral("transcript.txt")));
    QFile::link(agent.filePath(QStringLiteral("notes.md")), agent.filePath(QStringLiteral("transcript.txt")));
    QFile::remove(agent.filePath(QStringLiteral("asks.md")));
    agent.mkpath(QStringLiteral("asks.md"));

    const auto files = ShareDocumentFiles::agentFiles(agent.path());
    EXPECT_EQ(pathsOf(files), (QStringList{"frames.md", "frames/0001.jpg", "frames/0001.txt", "frames/A-9.txt",
                                           QStringLiteral("frames/") + QString(64, u'b') + QStringLiteral(".jpg"),
                                           "recording.json", "recording.md"}));
    EXPECT_EQ(files.front().bytes, 1);
    EXPECT_EQ(files.front().location, agent.filePath(QStringLiteral("frames.md")));
    EXPECT_TRUE(ShareDocumentFiles::agentFiles(dir.filePath(QStringLiteral("missing"))).empty());
}

TEST(ShareDocumentFilesTest, InputFilesAreNamedSizedAndSorted)
{
    QTemporaryDir dir;
    const QDir take(dir.path());
    const QString names[] = {"input-0.json", "input-01.json", "input-100.json", "inputs-1.json", "input-2.json",
                             "input-10.json", "input-3.json", "input-4.json", "input-5.json"};
    std::vector<TakeDisplaySpec> displays;
    for (const QString& name : names)
        displays.push_back({1920, 1080, QStringLiteral("sub/../") + name});
    displays.push_back({1920, 1080, QStringLiteral("input-2.json")});
    writeTakeMeta(take.path(), displays);
    for (const QString& name : names)
        writeBytes(take.filePath(name), "{}");
    writeSizedFile(take.filePath(QStringLiteral("input-3.json")), 0);
    writeSizedFile(take.filePath(QStringLiteral("input-4.json")), ShareDocumentFiles::inputLimit + 1);
    writeSizedFile(take.filePath(QStringLiteral("input-5.json")), ShareDocumentFiles::inputLimit);

    EXPECT_EQ(pathsOf(ShareDocumentFiles::inputFiles(take.path())),
              (QStringList{"input-10.json", "input-2.json", "input-5.json"}));
    EXPECT_TRUE(ShareDocumentFiles::inputFiles(dir.filePath(QStringLiteral("nothing"))).empty());
}

TEST(ShareDocumentFilesTest, TheVideoIsDescribedAsItIsSent)
{
    const struct {
        std::vector<TakeDisplaySpec> displays;
        std::optional<int> main;
        std::optional<ShareDocumentVideo> expected;
    } cases[] = {
        {{{1, 1, {}}}, {}, ShareDocumentVideo{1, 2, 2}},
        {{{1920, 1080, {}}}, {}, ShareDocumentVideo{1, 1920, 1080}},
        {{{1921, 1081, {}}}, {}, ShareDocumentVideo{1, 1920, 1080}},
        {{{5120, 2880, {}}}, {}, ShareDocumentVideo{1, 2560, 1440}},
        {{{3000, 1001, {}}}, {}, ShareDocumentVideo{1, 2560, 854}},
        {{{2561, 1440, {}}}, {}, ShareDocumentVideo{1, 2560, 1438}},
        {{{5, 3, {}}}, {}, ShareDocumentVideo{1, 4, 2}},
        {{{1920, 1080, {}}, {1280, 720, {}}}, 2, ShareDocumentVideo{2, 1280, 720}},
        {{{1920, 1080, {}}, {1280, 720, {}}}, 7, ShareDocumentVideo{1, 1920, 1080}},
        {{}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        writeTakeMeta(dir.path(), c.displays, c.main);
        EXPECT_EQ(ShareDocumentFiles::video(dir.path()), c.expected);
    }
    QTemporaryDir empty;
    EXPECT_EQ(ShareDocumentFiles::video(empty.path()), std::nullopt);
}

TEST(ShareDocumentFilesTest, ReadsExactlyWhatIsAsked)
{
    QTemporaryDir dir;
    QByteArray content;
    for (int i = 0; i < 60; ++i)
        content.append(char('a' + i % 26));
    const QString path = dir.filePath(QStringLiteral("video.mp4"));
    writeBytes(path, content);
    EXPECT_EQ(vl::test::awaitTask(ShareDocumentFiles::read(path, 50, 10)), content.mid(50));
    EXPECT_EQ(vl::test::awaitTask(ShareDocumentFiles::read(path, 0, 60)), content);
    try {
        vl::test::awaitTask(ShareDocumentFiles::read(path, 0, 100));
        ADD_FAILURE() << "a short file was read";
    } catch (const ShareServiceError& error) {
        EXPECT_EQ(error.failure(), ShareFailure::exportFailed);
    }
    EXPECT_THROW(vl::test::awaitTask(ShareDocumentFiles::read(dir.filePath(QStringLiteral("none")), 0, 1)),
                 foundation::FileError);
    // A link put where a listed file was is not followed.
    const QString link = dir.filePath(QStringLiteral("swapped.json"));
    ASSERT_TRUE(QFile::link(path, link));
    EXPECT_THROW(vl::test::awaitTask(ShareDocumentFiles::read(link, 0, 10)), foundation::FileError);
    EXPECT_EQ(ShareDocumentFiles::file(QStringLiteral("swapped.json"), link), std::nullopt);
}

TEST(ShareDocumentFilesTest, PathAllowList)
{
    const struct {
        const char* path;
        bool allowed;
    } cases[] = {{"recording.md", true}, {"frames/0001.jpg", true}, {"frames/A-9.txt", true},
                 {"frames/../recording.md", false}, {"/etc/passwd", false}, {"frames/a/b.jpg", false},
                 {"frames/x.jpeg", false}, {"agent/recording.md", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(ShareDocumentFiles::isAgentPath(QString::fromLatin1(c.path)), c.allowed) << c.path;
}

} // namespace
} // namespace vl::share
