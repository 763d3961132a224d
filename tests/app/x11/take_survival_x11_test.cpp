// A take survives the end of the real program: on an X server with openbox and a sound server of
// the test's own with a microphone, Super+Shift+5 and Return record the whole screen with both
// sounds while a voice speaks into the microphone.
// - Quit by the session (SIGTERM) half a minute into a take while six busy loops share the
//   program's two cores: the program ends by itself (no crash), the take keeps its movie and
//   meta.json, and the next start lists it with a whole mixdown.
// - Stop on a busy machine, the program ended while the take finishes: the next start lists the
//   take at once, its record as long as its movie.
// - Quit by the session while the review of a take just stopped is on screen: the program ends by
//   itself, the take whole.
// - Killed (SIGKILL) a few seconds into a take after a click: a start right after lists the take
//   at once, its meta.json rebuilt with the clicks and keys written as the take went.
// - Quit asked (by a second start with --quit) during the 3 s countdown: the question holds the
//   countdown, no take starts behind it; answered Cancel, the countdown goes on and the take starts.
// - A source that goes and comes back (the microphone's device removed and loaded again, then the
//   whole sound server restarted) is recorded again: each track carries its tone after it returns,
//   and from the take's first frame on (the tones played before it started).
#include "app/x11/desktop_test.h"
#include "app/x11/desktop_tools.h"

#include "common/test_support.h"
#include "platform/user_defaults.h"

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

#include <sched.h>

#include <memory>
#include <string>
#include <vector>

namespace vl::test {
namespace {

constexpr const char* takeSurvivalVoice = "/usr/share/pocketsphinx/test/data/goforward.raw";

class TakeSurvivalX11Test : public DesktopTest {
protected:
    void prepare() override
    {
        startSoundServerWithMicrophone();
        if (HasFatalFailure())
            return;
        writeSettings({QStringLiteral("screenshotTools")}, [](platform::UserDefaults& defaults) {
            // Record Screen on Super+Shift+5, Stop Recording on Super+Shift+9 (key codes 23 and 25
            // are the 5 and 9 keys).
            defaults.set(QStringLiteral("capabilityShortcuts"),
                         QByteArray(R"({"screencast": {"keyCode": 23, "modifiers": 768, "displayName": "⇧⌘5"},
                                        "screencastStop": {"keyCode": 25, "modifiers": 768, "displayName": "⇧⌘9"}})"));
        });
    }

    void TearDown() override
    {
        unload();
        stopProcess(voice);
        stopProcess(microphoneTone);
        stopProcess(computerTone);
        DesktopTest::TearDown();
    }

    // The whole screen with both sounds, a voice in the microphone; the take's folder.
    QString startTake()
    {
        const QString folder = startWholeScreenTake();
        if (folder.isEmpty())
            return {};
        QProcessEnvironment voiceEnvironment = QProcessEnvironment::systemEnvironment();
        voiceEnvironment.insert(QStringLiteral("PULSE_SERVER"), environment.value(QStringLiteral("PULSE_SERVER")));
        voice.setProcessEnvironment(voiceEnvironment);
        voice.start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                           QStringLiteral("while :; do pacat --raw --format=s16le --rate=16000 --channels=1 "
                                                          "-d micsink %1 || exit 1; done")
                                               .arg(QString::fromLatin1(takeSurvivalVoice))});
        if (!voice.waitForStarted(5000))
            return {};
        return folder;
    }

    // The program's threads and `loops` busy shell loops share two cores (the last two this test
    // may use; one when it has only one).
    bool load(int loops)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) != 0)
            return false;
        QStringList cores;
        for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && cores.size() < 2; --cpu)
            if (CPU_ISSET(cpu, &set))
                cores.prepend(QString::number(cpu));
        const QString list = cores.join(QLatin1Char(','));
        QProcess pin;
        pin.start(QStringLiteral("taskset"), {QStringLiteral("-a"), QStringLiteral("-cp"), list,
                                              QString::number(application.processId())});
        if (!pin.waitForFinished(10000) || pin.exitCode() != 0)
            return false;
        for (int i = 0; i < loops; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("taskset"), {QStringLiteral("-c"), list, QStringLiteral("sh"), QStringLiteral("-c"),
                                                    QStringLiteral("while :; do :; done")});
            if (!loop->waitForStarted(5000))
                return false;
            busyLoops.push_back(std::move(loop));
        }
        return true;
    }

    void unload()
    {
        for (auto& loop : busyLoops)
            stopProcess(*loop);
        busyLoops.clear();
    }

    static QJsonObject readJson(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }

    // The recordings index lists `folder`.
    bool listed(const QString& folder)
    {
        const QJsonObject index = readJson(home.filePath(QStringLiteral("data/Vellumet/screengrabs/recordings.json")));
        for (const QJsonValue& entry : index.value(QStringLiteral("recordings")).toArray())
            if (QFileInfo(entry.toObject().value(QStringLiteral("folder")).toString()).canonicalFilePath() ==
                QFileInfo(folder).canonicalFilePath())
                return true;
        return false;
    }

    // meta.json of the take names a mixdown that decodes.
    bool hasWholeMixdown(const QString& folder)
    {
        const QJsonObject video =
            readJson(folder + QStringLiteral("/meta.json")).value(QStringLiteral("videos")).toArray().first().toObject();
        const QString mixdown = video.value(QStringLiteral("mixdown")).toString();
        return !mixdown.isEmpty() && movieSeconds(folder + QLatin1Char('/') + mixdown) > 1;
    }

    // A steady tone into the microphone (440 Hz) and into the computer's sound (660 Hz).
    void playTones()
    {
        QProcessEnvironment toneEnvironment = QProcessEnvironment::systemEnvironment();
        toneEnvironment.insert(QStringLiteral("PULSE_SERVER"), environment.value(QStringLiteral("PULSE_SERVER")));
        const auto play = [&](QProcess& tone, int frequency, int channels, const QString& sink) {
            stopProcess(tone);
            tone.setProcessEnvironment(toneEnvironment);
            tone.start(QStringLiteral("sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("ffmpeg -v error -f lavfi -i sine=frequency=%1:sample_rate=48000:duration=600 -f s16le "
                                       "-ac %2 - | pacat --raw --format=s16le --rate=48000 --channels=%2 -d %3")
                            .arg(frequency)
                            .arg(channels)
                            .arg(sink)});
            return tone.waitForStarted(5000);
        };
        ASSERT_TRUE(play(microphoneTone, 440, 1, QStringLiteral("micsink")));
        ASSERT_TRUE(play(computerTone, 660, 2, QStringLiteral("speakers")));
    }

    // The RMS level (dB) of `seconds` of one audio stream of a movie from `from` on.
    static std::optional<double> levelAt(const QString& movie, int stream, double from, double seconds)
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-ss"),
                                                QString::number(from), QStringLiteral("-t"), QString::number(seconds),
                                                QStringLiteral("-i"), movie, QStringLiteral("-map"),
                                                QStringLiteral("0:%1").arg(stream), QStringLiteral("-af"),
                                                QStringLiteral("astats=measure_perchannel=none"), QStringLiteral("-f"),
                                                QStringLiteral("null"), QStringLiteral("-")});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return std::nullopt;
        const QString output = QString::fromUtf8(ffmpeg.readAllStandardError());
        const int at = output.lastIndexOf(QStringLiteral("RMS level dB: "));
        if (at < 0)
            return std::nullopt;
        const QString value = output.mid(at + 14).section(QLatin1Char('\n'), 0, 0).trimmed();
        return value == QStringLiteral("-inf") ? -1000.0 : value.toDouble();
    }

    // Seconds of silence (below -50 dB) a movie's audio stream begins with.
    static std::optional<double> leadingSilence(const QString& movie, int stream)
    {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("info"), QStringLiteral("-i"), movie,
                                                QStringLiteral("-map"), QStringLiteral("0:%1").arg(stream),
                                                QStringLiteral("-af"),
                                                QStringLiteral("aformat=channel_layouts=mono,silencedetect=noise=-50dB:d=0.02"),
                                                QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return std::nullopt;
        const QString output = QString::fromUtf8(ffmpeg.readAllStandardError());
        const int start = output.indexOf(QStringLiteral("silence_start: "));
        if (start < 0 || output.mid(start + 15).section(QLatin1Char('\n'), 0, 0).trimmed().toDouble() > 0.001)
            return 0.0;
        const int end = output.indexOf(QStringLiteral("silence_end: "), start);
        if (end < 0)
            return movieSeconds(movie);
        return output.mid(end + 13).section(QLatin1Char(' '), 0, 0).trimmed().toDouble();
    }

    QProcess voice;
    QProcess microphoneTone;
    QProcess computerTone;
    std::vector<std::unique_ptr<QProcess>> busyLoops;
};

TEST_F(TakeSurvivalX11Test, QuitByTheSessionOnABusyMachineKeepsTheTakeAndItsRecord)
{
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(takeSurvivalVoice)));
    startApplication();
    const QString folder = startTake();
    ASSERT_FALSE(folder.isEmpty()) << log().toStdString();
    const QString movie = folder + QStringLiteral("/video-1.mov");
    ASSERT_TRUE(load(6));
    // Half a minute of footage is on disk: its stop and mixdown take long on these cores.
    ASSERT_TRUE(QTest::qWaitFor([&] { return movieSeconds(movie) >= 30; }, 120000)) << log().toStdString();

    QElapsedTimer quitting;
    quitting.start();
    application.terminate();
    const bool ended = application.waitForFinished(30000);
    const std::string quit = "the quit took " + std::to_string(quitting.elapsed()) + " ms; the program's log: ";
    ASSERT_TRUE(ended) << quit << log().toStdString();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << "the program crashed at quit: " << quit << log().toStdString();
    EXPECT_EQ(application.exitCode(), 0) << quit << log().toStdString();
    unload();
    EXPECT_GE(movieSeconds(movie), 30);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/.video-1-mixdown.mp4.partial")));
    // The quit's own deadline may end the finish before the record is written, however busy the
    // machine keeps the encoder: the record is then rebuilt from the movie at the next start.
    const bool recordKept = !readJson(folder + QStringLiteral("/meta.json")).isEmpty();

    // The next start lists it, with its record and its mixdown made whole.
    startApplication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(folder) && hasWholeMixdown(folder); }, 60000))
        << QJsonDocument(readJson(folder + QStringLiteral("/meta.json"))).toJson().toStdString() << log().toStdString();
    const QJsonObject meta = readJson(folder + QStringLiteral("/meta.json"));
    ASSERT_FALSE(meta.isEmpty()) << "no meta.json (kept at quit: " << recordKept << "): " << log().toStdString();
    EXPECT_GE(meta.value(QStringLiteral("duration")).toDouble(), 30) << QJsonDocument(meta).toJson().toStdString();
}

// Stop on a busy machine, and the program ends while the take finishes (as a quit whose deadline
// passed ends it): its record was not written yet. The next start lists the take at once with a
// record rebuilt from the movie, as long as the movie's longest track (its sound runs on past its
// picture when the encoder fell behind).
TEST_F(TakeSurvivalX11Test, ATakeWhoseFinishWasCutShortIsListedAtTheNextStart)
{
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(takeSurvivalVoice)));
    startApplication();
    const QString folder = startTake();
    ASSERT_FALSE(folder.isEmpty()) << log().toStdString();
    const QString movie = folder + QStringLiteral("/video-1.mov");
    ASSERT_TRUE(load(8));
    ASSERT_TRUE(QTest::qWaitFor([&] { return movieSeconds(movie) >= 30; }, 180000)) << log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("super+shift+9")));
    application.kill();
    ASSERT_TRUE(application.waitForFinished(60000));
    unload();
    ASSERT_FALSE(QFile::exists(folder + QStringLiteral("/meta.json"))) << "the finish was not cut short";
    // Its longest track.
    const double length = movieSeconds(movie);
    ASSERT_GE(length, 30);

    startApplication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(folder); }, 60000)) << log().toStdString();
    const QJsonObject meta = readJson(folder + QStringLiteral("/meta.json"));
    EXPECT_TRUE(meta.value(QStringLiteral("interrupted")).toBool()) << QJsonDocument(meta).toJson().toStdString();
    EXPECT_GE(meta.value(QStringLiteral("duration")).toDouble(), length - 0.5) << QJsonDocument(meta).toJson().toStdString();
}

TEST_F(TakeSurvivalX11Test, AQuitWhileATakesReviewIsOnScreenEndsTheProgramAndKeepsTheTake)
{
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(takeSurvivalVoice)));
    startApplication();
    const QString folder = startTake();
    ASSERT_FALSE(folder.isEmpty()) << log().toStdString();
    const QString movie = folder + QStringLiteral("/video-1.mov");
    ASSERT_TRUE(QTest::qWaitFor([&] { return movieSeconds(movie) >= 2; }, 60000)) << log().toStdString();
    ASSERT_TRUE(key(QStringLiteral("super+shift+9")));
    ASSERT_TRUE(logged(QStringLiteral("screencast stopped displays=1"), 60000)) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([] { return visibleWindowNamed(QStringLiteral("Edit Recording")).has_value(); },
                                kTimeoutMs))
        << "the review never showed: " << log().toStdString();

    // The session ends while the review is on screen: the review closes with the program, it does
    // not hold the quit until the program's deadline ends it by force.
    application.terminate();
    ASSERT_TRUE(application.waitForFinished(60000)) << log().toStdString();
    EXPECT_EQ(application.exitStatus(), QProcess::NormalExit) << "the quit was ended by force: " << log().toStdString();
    EXPECT_EQ(application.exitCode(), 0) << log().toStdString();
    const QJsonObject meta = readJson(folder + QStringLiteral("/meta.json"));
    EXPECT_FALSE(meta.isEmpty()) << "no meta.json: " << log().toStdString();
    EXPECT_TRUE(hasWholeMixdown(folder));
}

TEST_F(TakeSurvivalX11Test, AKilledTakeIsListedAtOnceWithItsClicks)
{
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(takeSurvivalVoice)));
    startApplication();
    const QString folder = startTake();
    ASSERT_FALSE(folder.isEmpty()) << log().toStdString();
    const QString movie = folder + QStringLiteral("/video-1.mov");
    ASSERT_TRUE(QTest::qWaitFor([&] { return movieSeconds(movie) >= 2; }, kTimeoutMs)) << log().toStdString();
    ASSERT_TRUE(xdotoolOutput({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("300"),
                               QStringLiteral("800"), QStringLiteral("click"), QStringLiteral("1")}));
    // The click is on disk while the take runs.
    const QString input = folder + QStringLiteral("/input-1.json");
    ASSERT_TRUE(QTest::qWaitFor([&] { return readJson(input).value(QStringLiteral("clicks")).toArray().size() >= 2; },
                                kTimeoutMs))
        << "no clicks in input-1.json while recording";
    ASSERT_TRUE(QTest::qWaitFor([&] { return movieSeconds(movie) >= 5; }, kTimeoutMs));
    application.kill();
    ASSERT_TRUE(application.waitForFinished(kTimeoutMs));
    ASSERT_FALSE(QFile::exists(folder + QStringLiteral("/meta.json")));

    // A start right after the kill: the take is listed at once, its clicks kept.
    startApplication();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed(folder); }, 60000)) << log().toStdString();
    const QJsonObject meta = readJson(folder + QStringLiteral("/meta.json"));
    EXPECT_TRUE(meta.value(QStringLiteral("interrupted")).toBool()) << QJsonDocument(meta).toJson().toStdString();
    const QJsonObject video = meta.value(QStringLiteral("videos")).toArray().first().toObject();
    EXPECT_EQ(video.value(QStringLiteral("input")).toString(), QStringLiteral("input-1.json"));
    EXPECT_GE(readJson(input).value(QStringLiteral("clicks")).toArray().size(), 2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasWholeMixdown(folder); }, 60000))
        << QJsonDocument(readJson(folder + QStringLiteral("/meta.json"))).toJson().toStdString();
}

TEST_F(TakeSurvivalX11Test, AQuitQuestionHoldsTheCountdown)
{
    startApplication();
    ASSERT_TRUE(key(QStringLiteral("super+shift+5")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker opened"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationShowsAWindow(); }, kTimeoutMs)) << errors();
    ASSERT_TRUE(key(QStringLiteral("Return")));
    ASSERT_TRUE(logged(QStringLiteral("screencast picker confirmed target=display"))) << log().toStdString();
    // The session's Quit, as a second start with --quit hands it to the running program.
    QProcess quitter;
    quitter.setProcessEnvironment(environment);
    quitter.start(QStringLiteral(VL_VELLUMET_EXECUTABLE), {QStringLiteral("--quit")});
    ASSERT_TRUE(quitter.waitForStarted(10000));
    const auto asks = [&] {
        for (const ScreenLine& line : screenWords(QRect(0, 0, 1920, 1080)))
            if (line.text.contains(QStringLiteral("Quit")))
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(asks, kTimeoutMs)) << "no quit question: " << log().toStdString();
    // Twice the countdown with the question up: no take starts behind it.
    EXPECT_FALSE(QTest::qWaitFor([&] { return log().contains(QStringLiteral("screencast started")); }, 6000))
        << "the take started behind the quit question";
    saveScreenArea(QRect(0, 0, 1920, 1080), QStringLiteral("take_survival_quit_question"));
    EXPECT_TRUE(takes().isEmpty());
    // Cancel: the countdown goes on and the take starts.
    ASSERT_TRUE(key(QStringLiteral("Escape")));
    ASSERT_TRUE(logged(QStringLiteral("quit refused"))) << log().toStdString();
    EXPECT_TRUE(logged(QStringLiteral("screencast started target=display"))) << log().toStdString();
    stopProcess(quitter);
}

TEST_F(TakeSurvivalX11Test, ASourceThatComesBackIsRecordedAgain)
{
    startApplication();
    playTones();
    const QString folder = startTake();
    ASSERT_FALSE(folder.isEmpty()) << log().toStdString();
    stopProcess(voice); // the tones alone
    const QString movie = folder + QStringLiteral("/video-1.mov");
    ASSERT_TRUE(QTest::qWaitFor([&] { return movieSeconds(movie) >= 2; }, kTimeoutMs));

    // The microphone's device goes (its module unloaded) and comes back under its name.
    const std::optional<QByteArray> modules = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")});
    ASSERT_TRUE(modules.has_value());
    QString remap;
    for (const QByteArray& line : modules->split('\n'))
        if (line.contains("module-remap-source"))
            remap = QString::fromUtf8(line.split('\t').first());
    ASSERT_FALSE(remap.isEmpty());
    ASSERT_TRUE(pactl({QStringLiteral("unload-module"), remap}));
    ASSERT_TRUE(logged(QStringLiteral("screencast audio source failed source=microphone"))) << log().toStdString();
    ASSERT_TRUE(pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("source_name=mic"),
                       QStringLiteral("master=micsink.monitor")}));
    ASSERT_TRUE(logged(QStringLiteral("screencast audio source returned source=microphone"))) << log().toStdString();
    // (The movie on disk lags the take by up to a fragment, two seconds.)
    const double micBack = movieSeconds(movie);
    ASSERT_TRUE(QTest::qWaitFor([&] { return movieSeconds(movie) >= micBack + 6; }, kTimeoutMs));

    // The sound server goes and a new one starts on the same socket.
    stopProcess(microphoneTone);
    stopProcess(computerTone);
    stopProcess(sound);
    ASSERT_TRUE(logged(QStringLiteral("screencast audio source failed source=systemAudio"))) << log().toStdString();
    startSoundServerWithMicrophone();
    ASSERT_TRUE(logged(QStringLiteral("screencast audio source returned source=systemAudio"))) << log().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log().count(QStringLiteral("screencast audio source returned source=microphone")) >= 2; },
                                kTimeoutMs))
        << log().toStdString();
    playTones();
    const double serverBack = movieSeconds(movie);
    ASSERT_TRUE(QTest::qWaitFor([&] { return movieSeconds(movie) >= serverBack + 7; }, kTimeoutMs));
    application.terminate();
    ASSERT_TRUE(application.waitForFinished(30000));
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/meta.json"))) << log().toStdString();

    // Stream 1 is the microphone, stream 2 the computer's sound: both carry their tones again.
    const double length = movieSeconds(movie);
    ASSERT_GT(length, serverBack + 6);
    const std::optional<double> micBetween = levelAt(movie, 1, micBack + 3, 1.0);
    const std::optional<double> micEnd = levelAt(movie, 1, serverBack + 3, 2.0);
    const std::optional<double> computerEnd = levelAt(movie, 2, serverBack + 3, 2.0);
    ASSERT_TRUE(micBetween && micEnd && computerEnd);
    EXPECT_GT(*micBetween, -40) << "the microphone stayed silent after its device came back";
    EXPECT_GT(*micEnd, -40) << "the microphone stayed silent after the sound server came back";
    EXPECT_GT(*computerEnd, -40) << "the computer's sound stayed silent after the sound server came back";
    // The tones played before the take started: both tracks carry them from its first frame on.
    for (const int stream : {1, 2}) {
        const std::optional<double> silent = leadingSilence(movie, stream);
        ASSERT_TRUE(silent);
        EXPECT_LT(*silent, 0.05) << "stream " << stream << " begins with " << *silent << " s of silence";
    }
}

} // namespace
} // namespace vl::test
