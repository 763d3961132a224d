// Screen recording in the real executable on an X server with openbox and a sound server of the
// test's own, as a user records: with ScreenGrabs on and Stop Recording bound to Super+Shift+6,
// Super+Shift+5 opens the picker, Return takes the whole screen, the countdown runs, the take
// records for a while and Super+Shift+6 stops it. The take's folder in the captures folder holds
// the movie and meta.json; the movie carries H.264 video of the screen's size and AAC sound; the
// recordings library lists the take. The take opens in front in the "Edit Recording" window, where
// Return saves it as it is: the window goes and meta.json holds the review.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"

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

class ScreenRecordingX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        startSoundServer();
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("screenshotTools")},
                      [](platform::UserDefaults& defaults) {
                          // Record Screen on its default key, Stop Recording on Super+Shift+6 (the key
                          // codes are the stored ones: 23 is the 5 key, 22 the 6 key).
                          defaults.set(QStringLiteral("capabilityShortcuts"),
                                       QByteArray(R"({"screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
                                                      "screencastStop": {"keyCode": 22, "modifiers": 768, "displayName": "⇧⌘6"}})"));
                      });
    }

    // What the program has written to its log (its error output) so far.
    QString log()
    {
        said += QString::fromUtf8(application.readAllStandardError());
        return said;
    }
    bool logged(const QString& line)
    {
        return QTest::qWaitFor([&] { return log().contains(line); }, kTimeoutMs);
    }

    QString captures() const { return home.filePath(QStringLiteral("data/Vellumet/screengrabs/recordings")); }

    // The take folders in the captures folder.
    QStringList takes() const
    {
        return QDir(captures()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    // ffprobe's streams of a movie: codec type → codec name, and the video's size.
    QJsonArray streams(const QString& movie)
    {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                                QStringLiteral("-of"), QStringLiteral("json"), movie});
        if (!probe.waitForFinished(kTimeoutMs) || probe.exitCode() != 0)
            return {};
        return QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray();
    }

    QString said;
};

TEST_F(ScreenRecordingX11Test, RecordScreenWritesATakeOfTheWholeScreen)
{
    startApplication();
    ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker opened"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker confirmed target=display"))) << log().toStdString();
    // The countdown, then the take.
    ASSERT_TRUE(logged(QStringLiteral("screencast started target=display displays=1"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return takes().size() == 1; }, kTimeoutMs)) << log().toStdString();
    const QString take = captures() + QLatin1Char('/') + takes().first();
    // The movie's first fragment (two seconds of footage) is on disk: more than its header.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(take + QStringLiteral("/video-1.mov")).size() > 16 * 1024; },
                                kTimeoutMs))
        << log().toStdString();

    ASSERT_TRUE(key(QStringLiteral("super+shift+6")));
    ASSERT_TRUE(logged(QStringLiteral("screencast stopped displays=1"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(take + QStringLiteral("/meta.json")); }, kTimeoutMs))
        << log().toStdString();

    std::optional<qulonglong> review;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (review = visibleWindowNamed(QStringLiteral("Edit Recording"))).has_value(); },
                                kTimeoutMs))
        << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return activeWindow() == review; }, kTimeoutMs)) << "the review opens in front";
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindowNamed(QStringLiteral("Edit Recording")); }, kTimeoutMs))
        << log().toStdString();
    const auto readMeta = [&] {
        QFile file(take + QStringLiteral("/meta.json"));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return readMeta().contains(QStringLiteral("review")); }, kTimeoutMs))
        << log().toStdString();

    const QJsonObject meta = readMeta();
    EXPECT_EQ(meta.value(QStringLiteral("target")).toString(), QStringLiteral("display"));
    EXPECT_GE(meta.value(QStringLiteral("duration")).toDouble(), 1.5);
    const QJsonArray videos = meta.value(QStringLiteral("videos")).toArray();
    ASSERT_EQ(videos.size(), 1) << QJsonDocument(meta).toJson().toStdString();
    const QString movie = take + QLatin1Char('/') + videos.first().toObject().value(QStringLiteral("file")).toString();

    QStringList codecs;
    QSize size;
    for (const QJsonValue& stream : streams(movie)) {
        const QJsonObject s = stream.toObject();
        codecs << s.value(QStringLiteral("codec_name")).toString();
        if (s.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video"))
            size = QSize(s.value(QStringLiteral("width")).toInt(), s.value(QStringLiteral("height")).toInt());
    }
    EXPECT_TRUE(codecs.contains(QStringLiteral("h264"))) << codecs.join(' ').toStdString();
    EXPECT_TRUE(codecs.contains(QStringLiteral("aac"))) << codecs.join(' ').toStdString();
    EXPECT_EQ(size, QSize(1920, 1080)) << "the whole screen";

    // The recordings library lists the take.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile index(home.filePath(QStringLiteral("data/Vellumet/screengrabs/recordings.json")));
            if (!index.open(QIODevice::ReadOnly))
                return false;
            for (const QJsonValue& entry : QJsonDocument::fromJson(index.readAll()).object().value(QStringLiteral("recordings")).toArray())
                if (QFileInfo(entry.toObject().value(QStringLiteral("folder")).toString()).canonicalFilePath() ==
                    QFileInfo(take).canonicalFilePath())
                    return true;
            return false;
        },
        kTimeoutMs))
        << log().toStdString();
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();
}

} // namespace
} // namespace vl::test
