// The recordings library in the real executable with ScreenGrabs on, started over what a crash and
// a damaged index leave behind: one take interrupted in the middle of an export's swap (its new
// movie in place, the old one set aside, a new mixdown half written), a "recordings.json" that is
// not JSON, and two other takes. At launch the old movie comes back and the half-written file
// goes, the damaged index is kept aside byte for byte, and the index is made again from the three
// take folders, newest first.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace vl::test {
namespace {

QByteArray recordingsLibraryFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RecordingsLibraryX11Test : public DesktopTest {
protected:
    QString screengrabs() const { return home.filePath(QStringLiteral("data/Vellumet/screengrabs")); }

    // A short movie of generated pictures and sound, as the recorder writes them (H.264, AAC, MOV).
    void makeMovie(const QString& file, double seconds, const QString& pattern)
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("%1=size=320x240:rate=30:duration=%2").arg(pattern).arg(seconds), "-f", "lavfi",
                      "-i", QStringLiteral("sine=frequency=440:duration=%1").arg(seconds), "-c:v", "libx264",
                      "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", file});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    }

    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QString makeTake(const QString& name, const QString& startedAt, double seconds)
    {
        const QString folder = captures() + QLatin1Char('/') + name;
        QDir().mkpath(folder);
        writeFile(folder + QStringLiteral("/meta.json"),
                  QStringLiteral(R"({"version": 1, "startedAt": "%1", "target": "display", "duration": %2,
                      "displayCount": 1, "videos": [{"file": "video-1.mov", "width": 320, "height": 240,
                      "tracks": ["video", "microphone"], "duration": %2}]})")
                      .arg(startedAt)
                      .arg(seconds)
                      .toUtf8());
        makeMovie(folder + QStringLiteral("/video-1.mov"), seconds, QStringLiteral("testsrc2"));
        return folder;
    }

    void prepare() override
    {
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("screenshotTools")});
        oldest = makeTake(QStringLiteral("1741000000"), QStringLiteral("2025-03-03T11:06:40Z"), 1);
        newest = makeTake(QStringLiteral("1741200000"), QStringLiteral("2025-03-05T18:40:00Z"), 1);
        // The middle take, stopped in the middle of its swap: the old movie set aside, the new one
        // already in its place, the new mixdown not yet moved in.
        interrupted = makeTake(QStringLiteral("1741100000"), QStringLiteral("2025-03-04T14:53:20Z"), 2);
        ASSERT_TRUE(QFile::rename(interrupted + QStringLiteral("/video-1.mov"),
                                  interrupted + QStringLiteral("/.video-1.original.mov")));
        makeMovie(interrupted + QStringLiteral("/video-1.mov"), 1, QStringLiteral("smptebars"));
        makeMovie(interrupted + QStringLiteral("/.video-1-mixdown.editing.mp4"), 1, QStringLiteral("smptebars"));
        oldMovie = recordingsLibraryFileBytes(interrupted + QStringLiteral("/.video-1.original.mov"));
        ASSERT_FALSE(oldMovie.isEmpty());
        writeFile(screengrabs() + QStringLiteral("/recordings.json"), corrupt);
    }


    const QByteArray corrupt = QByteArrayLiteral("[{\"id\": \"5C0FFEE0-\x01\x02 not json at all");
    QString oldest;
    QString interrupted;
    QString newest;
    QByteArray oldMovie;
};

TEST_F(RecordingsLibraryX11Test, LaunchRecoversAnInterruptedSwapAndRebuildsACorruptIndex)
{
    startApplication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().contains(QStringLiteral("recordings index loaded")); }, kTimeoutMs))
        << log().toStdString();

    EXPECT_TRUE(log().contains(QStringLiteral("screencast export recovery removed=1 restored=1"))) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("recordings index loaded source=corrupt+import count=3 missing=0")))
        << log().toStdString();
    // The recovery ran before the index was read.
    EXPECT_LT(log().indexOf(QStringLiteral("screencast export recovery")), log().indexOf(QStringLiteral("recordings index loaded")));

    // The old movie is back, nothing marked is left.
    EXPECT_EQ(recordingsLibraryFileBytes(interrupted + QStringLiteral("/video-1.mov")), oldMovie);
    EXPECT_EQ(QDir(interrupted).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({QStringLiteral("meta.json"), QStringLiteral("video-1.mov")}));

    EXPECT_EQ(recordingsLibraryFileBytes(screengrabs() + QStringLiteral("/recordings.unreadable.json")), corrupt);
    const auto index = QJsonDocument::fromJson(recordingsLibraryFileBytes(screengrabs() + QStringLiteral("/recordings.json")));
    ASSERT_TRUE(index.isObject()) << recordingsLibraryFileBytes(screengrabs() + QStringLiteral("/recordings.json")).toStdString();
    QStringList folders;
    for (const QJsonValue& entry : index.object().value(QStringLiteral("recordings")).toArray())
        folders << QFileInfo(entry.toObject().value(QStringLiteral("folder")).toString()).canonicalFilePath();
    EXPECT_EQ(folders, QStringList({QFileInfo(newest).canonicalFilePath(), QFileInfo(interrupted).canonicalFilePath(),
                                    QFileInfo(oldest).canonicalFilePath()}));
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

} // namespace
} // namespace vl::test
