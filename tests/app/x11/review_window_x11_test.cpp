// The review of a take in the real executable, as a user edits it from the keyboard, on an X
// server with openbox and a sound server of the test's own. Another program's window is in front
// and changing while Super+Shift+5 and Return record the whole screen; Super+Shift+6 stops. The
// "Edit Recording" window opens in front; t, Space, (a second), Space, i, Space, (a second),
// Space, o, Delete cut the second between the two marks and Return saves: the window goes, the
// other program has the keyboard again, meta.json holds the review with the context of the program
// that was in front, the movie is H.264 shorter by the cut with its sound as long as its picture,
// and the recordings library lists the take with its new length; its folder, as saved, is copied
// where the desktop keeps screenshots.
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <iostream>

namespace vl::test {
namespace {

class ReviewWindowX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        // Where the desktop keeps screenshots.
        QDir().mkpath(home.filePath(QStringLiteral("Pictures/Screenshots")));
        startSoundServer();
        writeSettings({QStringLiteral("quickSearch"), QStringLiteral("screenshotTools")},
                      [](platform::UserDefaults& defaults) {
                          // Record Screen on its default key, Stop Recording on Super+Shift+6 (the
                          // stored key codes: 23 is the 5 key, 22 the 6 key).
                          defaults.set(QStringLiteral("capabilityShortcuts"),
                                       QByteArray(R"({"screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
                                                      "screencastStop": {"keyCode": 22, "modifiers": 768, "displayName": "⇧⌘6"}})"));
                      });
    }



    static QJsonObject readJson(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // ffprobe's streams of a movie.
    static QJsonArray streams(const QString& movie)
    {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                                QStringLiteral("-of"), QStringLiteral("json"), movie});
        if (!probe.waitForFinished(kTimeoutMs) || probe.exitCode() != 0)
            return {};
        return QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray();
    }

    // Where the review said its playback started ("playing") or stopped ("paused"), in order.
    QList<double> playback(const QString& what)
    {
        QList<double> at;
        const QRegularExpression line(QStringLiteral("screencast review %1 at=([0-9.]+)").arg(what));
        for (auto match = line.globalMatch(log()); match.hasNext();)
            at.append(match.next().captured(1).toDouble());
        return at;
    }

    // Space, and where the review then says its playback is: "playing" or "paused" (a new line of
    // that word). None when the review did not answer the key.
    std::optional<double> spaceUntil(const QString& what)
    {
        const qsizetype before = playback(what).size();
        QList<double> at;
        if (!key(QStringLiteral("space"))
            || !QTest::qWaitFor([&] { return (at = playback(what)).size() > before; }, kTimeoutMs))
            return std::nullopt;
        return at.last();
    }

    // Space, pressed with the review paused, plays; the user watches the playhead go `seconds`
    // past where it started and pauses with Space. The review says where it started; its clock
    // runs at the wall's pace from then on and the test reads that line after it was written, so
    // once `seconds` less what was played before have passed since, the playhead stands at least
    // that far. The review then says where it paused; a playhead that fell behind (a sound clock
    // held up on a busy machine) is played on until it is far enough. Where it paused; none when
    // the review did not answer a key.
    std::optional<double> playFor(double seconds)
    {
        std::optional<double> from;
        QDeadlineTimer deadline(kTimeoutMs);
        while (!deadline.hasExpired()) {
            const std::optional<double> started = spaceUntil(QStringLiteral("playing"));
            if (!started)
                return std::nullopt;
            if (!from)
                from = started;
            QElapsedTimer watched;
            watched.start();
            const double left = *from + seconds - *started;
            static_cast<void>(QTest::qWaitFor([&] { return watched.elapsed() >= left * 1000; }, kTimeoutMs));
            const std::optional<double> stopped = spaceUntil(QStringLiteral("paused"));
            if (!stopped)
                return std::nullopt;
            if (*stopped >= *from + seconds)
                return stopped;
        }
        return std::nullopt;
    }

};

TEST_F(ReviewWindowX11Test, KeysCutASecondOutAndReturnSavesTheShorterTakeInPlace)
{
    startApplication();
    startTarget(QStringLiteral("Moving text"));

    ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker opened"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
    // The sound server has no microphone: the picker's voice switch is off (for a person to see).
    saveScreenArea(QRect(0, 780, 1920, 300), QStringLiteral("review-x11-picker-without-a-microphone"));
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(logged(QStringLiteral("screencast started target=display displays=1"))) << log().toStdString();
    // Without a microphone the take asks for none, so nothing fails for want of one.
    EXPECT_FALSE(log().contains(QStringLiteral("microphone=true"))) << log().toStdString();
    EXPECT_FALSE(log().contains(QStringLiteral("screencast audio sources unavailable"))) << log().toStdString();
    QElapsedTimer recording;
    recording.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return takes().size() == 1; }, kTimeoutMs)) << log().toStdString();
    const QString take = captures() + QLatin1Char('/') + takes().first();
    // The other window changes while the take records: text typed into it; once the first two
    // seconds of footage are on disk, more text at 60 ms a key (39 keys: over two seconds more).
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs)) << "the picker gave the keyboard back";
    ASSERT_TRUE(type(QStringLiteral("the quick brown fox"), 40));
    ASSERT_TRUE(targetPrinted(QStringLiteral("text: the quick brown fox")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(take + QStringLiteral("/video-1.mov")).size() > 16 * 1024; },
                                kTimeoutMs))
        << log().toStdString();
    ASSERT_TRUE(type(QStringLiteral(" jumps over the lazy dog and back again"), 60));
    ASSERT_TRUE(targetPrinted(QStringLiteral("text: the quick brown fox jumps over the lazy dog and back again")));
    // The typing takes about three seconds; a quick machine types it in less, and the marks below
    // need a take of three seconds: the user records on until it is that long.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recording.elapsed() >= 3500; }, kTimeoutMs));

    ASSERT_TRUE(key(QStringLiteral("super+shift+6")));
    ASSERT_TRUE(logged(QStringLiteral("screencast stopped displays=1"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(take + QStringLiteral("/meta.json")); }, kTimeoutMs))
        << log().toStdString();
    const double recorded = readJson(take + QStringLiteral("/meta.json")).value(QStringLiteral("duration")).toDouble();
    ASSERT_GE(recorded, 3.0) << "room for the marks at one and two seconds";
    // The take's input track as the recorder wrote it: pointer samples as [t, x, y].
    const QJsonObject input = readJson(take + QStringLiteral("/input-1.json"));
    ASSERT_FALSE(input.value(QStringLiteral("pointer")).toArray().isEmpty()) << log().toStdString();
    ASSERT_TRUE(input.value(QStringLiteral("pointer")).toArray().first().isArray());

    ASSERT_TRUE(reviewInFront()) << log().toStdString();

    // The trim tool; play a second, pause, mark in; play a second, pause, mark out; cut.
    ASSERT_TRUE(key(QStringLiteral("t")));
    const std::optional<double> in = playFor(1.0);
    ASSERT_TRUE(in) << log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("i")));
    const std::optional<double> out = playFor(1.0);
    ASSERT_TRUE(out) << log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("o")));
    const double cut = *out - *in;
    ASSERT_TRUE(key(QStringLiteral("Delete")));
    ASSERT_TRUE(key(QStringLiteral("Return")));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !visibleWindowNamed(QStringLiteral("Edit Recording")); }, kTimeoutMs))
        << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return targetHasKeyboard(); }, kTimeoutMs)) << "the keyboard goes back";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readJson(take + QStringLiteral("/meta.json")).contains(QStringLiteral("review")); },
                                kTimeoutMs))
        << log().toStdString();
    // The export's work off the main thread touches none of the main thread's objects.
    EXPECT_FALSE(log().contains(QStringLiteral("Timers cannot be started from another thread"))) << log().toStdString();

    const QJsonObject meta = readJson(take + QStringLiteral("/meta.json"));
    // The program in front when the take began, by its window's name.
    const QJsonObject context = meta.value(QStringLiteral("review")).toObject().value(QStringLiteral("context")).toObject();
    EXPECT_FALSE(context.value(QStringLiteral("appName")).toString().isEmpty()) << QJsonDocument(meta).toJson().toStdString();
    EXPECT_NE(context.value(QStringLiteral("appName")).toString(), QStringLiteral("Vellumet"));
    const double saved = meta.value(QStringLiteral("duration")).toDouble();
    // Shorter by what lay between the marks, where the review paused.
    EXPECT_NEAR(recorded - saved, cut, 0.1) << recorded << " → " << saved << ", cut " << *in << " to " << *out;

    const QJsonArray videos = meta.value(QStringLiteral("videos")).toArray();
    ASSERT_EQ(videos.size(), 1) << QJsonDocument(meta).toJson().toStdString();
    // The clicks and pointer of the take stay, re-timed onto the shorter movie.
    EXPECT_EQ(videos.first().toObject().value(QStringLiteral("input")).toString(), QStringLiteral("input-1.json"))
        << QJsonDocument(meta).toJson().toStdString();
    const QJsonArray pointer = readJson(take + QStringLiteral("/input-1.json")).value(QStringLiteral("pointer")).toArray();
    ASSERT_FALSE(pointer.isEmpty());
    EXPECT_LE(pointer.last().toArray().at(0).toDouble(), saved + 0.001);
    const QString movie = take + QLatin1Char('/') + videos.first().toObject().value(QStringLiteral("file")).toString();
    double videoSeconds = -1;
    double audioSeconds = -1;
    QStringList codecs;
    for (const QJsonValue& stream : streams(movie)) {
        const QJsonObject s = stream.toObject();
        codecs << s.value(QStringLiteral("codec_name")).toString();
        const double seconds = s.value(QStringLiteral("duration")).toString().toDouble();
        if (s.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video"))
            videoSeconds = seconds;
        else if (s.value(QStringLiteral("codec_type")).toString() == QStringLiteral("audio"))
            audioSeconds = std::max(audioSeconds, seconds);
    }
    EXPECT_TRUE(codecs.contains(QStringLiteral("h264"))) << codecs.join(' ').toStdString();
    EXPECT_NEAR(recorded - videoSeconds, cut, 0.25) << recorded << " → " << videoSeconds << ", cut " << *in << " to " << *out;
    std::cout << "cut " << *in << " to " << *out << ": " << recorded << " → " << saved << ", movie " << videoSeconds << std::endl;
    ASSERT_GT(audioSeconds, 0) << codecs.join(' ').toStdString();
    EXPECT_NEAR(audioSeconds, videoSeconds, 0.1);

    // The library lists the take with the length it was saved at.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QJsonObject index = readJson(home.filePath(QStringLiteral("data/Vellumet/screengrabs/recordings.json")));
            for (const QJsonValue& entry : index.value(QStringLiteral("recordings")).toArray()) {
                const QJsonObject listed = entry.toObject();
                if (QFileInfo(listed.value(QStringLiteral("folder")).toString()).canonicalFilePath()
                        == QFileInfo(take).canonicalFilePath()
                    && std::abs(listed.value(QStringLiteral("duration")).toDouble() - saved) < 0.05)
                    return true;
            }
            return false;
        },
        kTimeoutMs))
        << log().toStdString();
    EXPECT_EQ(application.state(), QProcess::Running) << log().toStdString();

    // The saved take's folder is copied where the desktop keeps screenshots, as saved: the shorter
    // record with it.
    const QString copy = home.filePath(QStringLiteral("Pictures/Screenshots/")) + QFileInfo(take).fileName();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(copy + QStringLiteral("/meta.json")); }, kTimeoutMs))
        << log().toStdString();
    EXPECT_EQ(readJson(copy + QStringLiteral("/meta.json")), meta) << log().toStdString();
    EXPECT_EQ(QFileInfo(copy + QLatin1Char('/') + videos.first().toObject().value(QStringLiteral("file")).toString()).size(),
              QFileInfo(movie).size());
}

} // namespace
} // namespace vl::test
