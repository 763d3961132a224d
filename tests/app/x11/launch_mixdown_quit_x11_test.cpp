// A quit while the launch check makes a mixdown, in the real executable with ScreenGrabs on: a take
// whose finish was cut short before its mixdown (its record names two sound tracks and no mixdown)
// lies in the recordings folder, its movie six minutes long, so that its mixdown takes seconds on
// any machine. The session's quit (SIGTERM) while that mixdown is being written ends the program
// within the quit's deadline, by itself, and leaves no part of the mixdown behind; the next start
// makes the whole mixdown.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "app/composition/application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <chrono>

namespace vl::test {
namespace {

constexpr int launchMixdownSeconds = 360;

class LaunchMixdownQuitX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        writeSettings({QStringLiteral("screenshotTools")});
        folder = captures() + QStringLiteral("/1741000000");
        ASSERT_TRUE(QDir().mkpath(folder));
        {
            QFile meta(folder + QStringLiteral("/meta.json"));
            ASSERT_TRUE(meta.open(QIODevice::WriteOnly));
            meta.write(QStringLiteral(R"({"version": 1, "startedAt": "2025-03-03T11:06:40Z", "target": "display",
                "duration": %1, "displayCount": 1, "interrupted": true, "videos": [{"file": "video-1.mov",
                "width": 16, "height": 16, "tracks": ["video", "microphone", "systemAudio"], "duration": %1}]})")
                           .arg(launchMixdownSeconds)
                           .toUtf8());
        }
        // A tiny picture once a second and two tones as plain samples: made in a moment, while
        // mixing and encoding their sound takes seconds.
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i",
                      QStringLiteral("color=size=16x16:rate=1:duration=%1").arg(launchMixdownSeconds), "-f", "lavfi",
                      "-i", QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(launchMixdownSeconds),
                      "-f", "lavfi", "-i",
                      QStringLiteral("sine=frequency=660:sample_rate=8000:duration=%1").arg(launchMixdownSeconds), "-map",
                      "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                      "-c:a", "pcm_s16le", movie()});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000));
        ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    }

    QString movie() const { return folder + QStringLiteral("/video-1.mov"); }
    QString mixdown() const { return folder + QStringLiteral("/video-1-mixdown.mp4"); }
    QString partialMixdown() const { return folder + QStringLiteral("/.video-1-mixdown.mp4.partial"); }

    QJsonObject video() const
    {
        QFile file(folder + QStringLiteral("/meta.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll())
            .object()
            .value(QStringLiteral("videos"))
            .toArray()
            .first()
            .toObject();
    }

    QString folder;
};

TEST_F(LaunchMixdownQuitX11Test, AQuitWhileTheLaunchCheckMakesAMixdownEndsTheProgramAtOnce)
{
    startApplication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(partialMixdown()); }, 60000))
        << "the launch check made no mixdown: " << log().toStdString();

    QElapsedTimer quitting;
    quitting.start();
    application.terminate();
    ASSERT_TRUE(application.waitForFinished(30000)) << log().toStdString();
    const qint64 quitMs = quitting.elapsed();
    const QString quitLog = log();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << quitLog.toStdString();
    EXPECT_EQ(application.exitCode(), 0) << quitLog.toStdString();
    EXPECT_FALSE(quitLog.contains(QStringLiteral("quit deadline passed"))) << quitLog.toStdString();
    const auto deadline = std::chrono::milliseconds(app::VellumetApplication::unansweredQuitDeadline);
    EXPECT_LT(quitMs, qint64(deadline.count())) << "the quit took " << quitMs << " ms: " << quitLog.toStdString();
    // The mixdown stopped half-way leaves nothing that a later start or a copy would take as whole.
    EXPECT_FALSE(QFileInfo::exists(partialMixdown()));
    EXPECT_FALSE(QFileInfo::exists(mixdown()));
    EXPECT_FALSE(video().contains(QStringLiteral("mixdown"))) << QJsonDocument(video()).toJson().toStdString();

    // The next start makes it again, whole.
    startApplication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return video().value(QStringLiteral("mixdown")).toString() == QStringLiteral("video-1-mixdown.mp4"); },
                                300000))
        << QJsonDocument(video()).toJson().toStdString() << log().toStdString();
    EXPECT_GE(movieSeconds(mixdown()), launchMixdownSeconds - 1);
    EXPECT_FALSE(QFileInfo::exists(partialMixdown()));
}

} // namespace
} // namespace vl::test
