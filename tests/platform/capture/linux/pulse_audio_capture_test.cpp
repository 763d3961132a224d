// The microphone and the computer's sound against a private PulseAudio server: tones played into
// the sinks come back at their levels with host times that follow the clock; a default sink
// switched mid-take is followed; a microphone that goes away fails alone; no server, no capture;
// our own event sounds stay silent while the computer's sound records.
#include "platform/capture/linux/pulse_audio_capture.h"
#include "platform/capture/linux/pulse_audio_stream.h"
#include "platform/capture/linux/pulse_host_stamper.h"

#include "platform/capture/system_audio_recording.h"
#include "platform/timers/linux/canberra_event_sound.h"

#include "common/await_task.h"
#include "common/test_support.h"
#include "pulse_test_server.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <mutex>
#include <vector>

namespace vl::platform {
namespace {

using Source = PulseAudioCapture::Source;

double pulseTestNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// What one source delivered: its samples (first channel) and each buffer's host time and length.
struct PulseRecorded {
    std::vector<float> samples;
    std::vector<std::pair<double, size_t>> buffers;
    int channels = 0;
    int sampleRate = 0;
    double lastDeliveredAt = 0;
    // How far the latest first frame was stamped after its buffer was handed on.
    double aheadOfDelivery = -1e9;
};

// RMS in dB of full scale over 100 ms windows, from `from` on.
std::vector<double> pulseWindowLevels(const std::vector<float>& samples, size_t from = 0)
{
    std::vector<double> levels;
    constexpr size_t window = 4800;
    for (size_t start = from; start + window <= samples.size(); start += window) {
        double sum = 0;
        for (size_t i = start; i < start + window; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        levels.push_back(10 * std::log10(std::max(sum / window, 1e-20)));
    }
    return levels;
}

// The level of the tone: the median of the windows where something sounds.
double pulseToneLevel(const std::vector<float>& samples, size_t from = 0)
{
    auto levels = pulseWindowLevels(samples, from);
    levels.erase(std::remove_if(levels.begin(), levels.end(), [](double level) { return level < -40; }), levels.end());
    if (levels.empty())
        return -200;
    std::sort(levels.begin(), levels.end());
    return levels[levels.size() / 2];
}

// Windows at a level, within 1 dB.
size_t pulseWindowsAt(const std::vector<float>& samples, double level, size_t from = 0)
{
    const auto levels = pulseWindowLevels(samples, from);
    return static_cast<size_t>(std::count_if(levels.begin(), levels.end(), [&](double l) { return std::abs(l - level) <= 1; }));
}

class PulseSink {
public:
    PulseAudioCapture::Callbacks callbacks()
    {
        PulseAudioCapture::Callbacks result;
        result.audio = [this](Source source, const PulseAudioCapture::Buffer& buffer) {
            std::lock_guard lock(mutex);
            PulseRecorded& r = source == Source::microphone ? microphone : systemAudio;
            r.channels = buffer.channels;
            r.sampleRate = buffer.sampleRate;
            r.buffers.emplace_back(buffer.hostTime, buffer.frames);
            const double now = pulseTestNow();
            // A null sink renders up to a block (a few ms) ahead of the clock; nothing more.
            r.aheadOfDelivery = std::max(r.aheadOfDelivery, buffer.hostTime - now);
            r.lastDeliveredAt = now;
            for (size_t i = 0; i < buffer.frames; ++i)
                r.samples.push_back(buffer.samples[i * static_cast<size_t>(buffer.channels)]);
        };
        result.failed = [this](Source source) {
            std::lock_guard lock(mutex);
            (source == Source::microphone ? microphoneFailures : systemAudioFailures)++;
        };
        return result;
    }

    size_t frames(Source source)
    {
        std::lock_guard lock(mutex);
        return (source == Source::microphone ? microphone : systemAudio).samples.size();
    }
    PulseRecorded copy(Source source)
    {
        std::lock_guard lock(mutex);
        return source == Source::microphone ? microphone : systemAudio;
    }
    // Windows of a source at a level (within 1 dB) from frame `from` on: the tones a test waits
    // for, counted where they sound rather than by frames delivered (a sink delivers silence until
    // a player that starts late under load has begun).
    size_t windowsAt(Source source, double level, size_t from)
    {
        std::lock_guard lock(mutex);
        return pulseWindowsAt((source == Source::microphone ? microphone : systemAudio).samples, level, from);
    }
    int failures(Source source)
    {
        std::lock_guard lock(mutex);
        return source == Source::microphone ? microphoneFailures : systemAudioFailures;
    }

private:
    std::mutex mutex;
    PulseRecorded microphone;
    PulseRecorded systemAudio;
    int microphoneFailures = 0;
    int systemAudioFailures = 0;
};

constexpr auto kPulseDeadline = std::chrono::seconds(30);

class PulseAudioCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_PACKAGE(server.start(), "pulseaudio", server.failure().toStdString());
        capture = PulseAudioCapture::connect(QStringLiteral("Vellumet tests"));
        ASSERT_TRUE(capture) << "the private server answers";
    }

    vl::test::PulseTestServer server;
    std::unique_ptr<PulseAudioCapture> capture;
    PulseSink sink;
};

TEST_F(PulseAudioCaptureTest, BothSourcesRecordTheirTonesAtTheirLevelsStampedOnTheHostClock)
{
    // (The start returns once the sound comes: what it records may begin before it returns.)
    const double startedAt = pulseTestNow();
    ASSERT_TRUE(capture->start(true, true, sink.callbacks()));
    EXPECT_EQ(capture->microphoneDevice(), QStringLiteral("mic"));
    EXPECT_EQ(capture->systemAudioSink(), QStringLiteral("speakers"));
    server.playTone(QStringLiteral("speakers"), 2, 0.5, 440, 3);
    server.playTone(QStringLiteral("micsink"), 1, 0.25, 330, 3);
    // Most of the three seconds of each tone heard; the analysis comes after the stop.
    EXPECT_TRUE(vl::test::waitUntil(
        [&] {
            return sink.windowsAt(Source::systemAudio, -9.03, 0) >= 25 && sink.windowsAt(Source::microphone, -15.05, 0) >= 25;
        },
        kPulseDeadline));
    capture->stop();
    const double stoppedAt = pulseTestNow();

    const PulseRecorded system = sink.copy(Source::systemAudio);
    const PulseRecorded microphone = sink.copy(Source::microphone);
    EXPECT_NEAR(pulseToneLevel(system.samples), -9.03, 1.0);
    EXPECT_NEAR(pulseToneLevel(microphone.samples), -15.05, 1.0);
    EXPECT_EQ(system.channels, 2);
    EXPECT_EQ(microphone.channels, 1);
    EXPECT_EQ(system.sampleRate, 48000);
    EXPECT_EQ(microphone.sampleRate, 48000);
    EXPECT_GE(pulseWindowsAt(system.samples, -9.03), 20u);
    EXPECT_GE(pulseWindowsAt(microphone.samples, -15.05), 20u);
    for (const PulseRecorded* r : {&system, &microphone}) {
        EXPECT_LE(r->aheadOfDelivery, 0.02) << "a buffer's first frame was heard before it was read";
        ASSERT_GE(r->buffers.size(), 10u);
        // Stamped after the start, and never after being read.
        EXPECT_GE(r->buffers.front().first, startedAt - 0.2);
        EXPECT_LE(r->buffers.front().first, startedAt + 2.0);
        // Host times follow the frames: never going back, never claiming less time than the
        // frames between them last (a null sink under load loses some: then more time passes).
        const double spanOfTimes = r->buffers.back().first - r->buffers.front().first;
        size_t framesBetween = 0;
        for (size_t i = 0; i + 1 < r->buffers.size(); ++i)
            framesBetween += r->buffers[i].second;
        EXPECT_GE(spanOfTimes, static_cast<double>(framesBetween) / 48000.0 - 0.05);
        // Handed on before the stop returned, so stamped no later than a block after it (the
        // null sink's rendering ahead, as above).
        EXPECT_LE(r->buffers.back().first - stoppedAt, 0.02);
        size_t backwards = 0;
        for (size_t i = 1; i < r->buffers.size(); ++i)
            backwards += r->buffers[i].first < r->buffers[i - 1].first + r->buffers[i - 1].second / 48000.0 - 0.002 ? 1 : 0;
        EXPECT_EQ(backwards, 0u) << "a buffer stamped before the previous one ended";
    }

    // Nothing arrives once stop has returned.
    const size_t after = sink.frames(Source::systemAudio);
    server.playTone(QStringLiteral("speakers"), 2, 0.5, 440, 0.5);
    EXPECT_FALSE(vl::test::waitUntil([&] { return sink.frames(Source::systemAudio) != after; }, std::chrono::milliseconds(300)));
}

// Tones already playing when the capture starts (as when a take starts): the start returns once
// the sound comes, and each source's sound is whole from then on, every buffer timed back to back
// with the one before. (A sink that renders ahead hands its sound to a new stream only up to two
// seconds later, and the server's first latencies are far too long.)
TEST_F(PulseAudioCaptureTest, TheSoundIsWholeFromTheStart)
{
    server.playTone(QStringLiteral("speakers"), 2, 0.5, 440, 30);
    server.playTone(QStringLiteral("micsink"), 1, 0.25, 330, 30);
    // The tones play in the sinks (and nothing records them) before the capture starts.
    ASSERT_TRUE(vl::test::waitUntil(
        [] {
            QProcess list;
            list.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
            return list.waitForFinished(10000) && list.readAllStandardOutput().count('\n') >= 2;
        },
        kPulseDeadline));
    ASSERT_TRUE(capture->start(true, true, sink.callbacks()));
    const double startedAt = pulseTestNow();
    EXPECT_TRUE(vl::test::waitUntil(
        [&] { return sink.frames(Source::systemAudio) >= 4 * 48000 && sink.frames(Source::microphone) >= 4 * 48000; },
        kPulseDeadline));
    capture->stop();
    for (const Source source : {Source::microphone, Source::systemAudio}) {
        SCOPED_TRACE(source == Source::microphone ? "microphone" : "computer's sound");
        const PulseRecorded r = sink.copy(source);
        ASSERT_GE(r.buffers.size(), 10u);
        EXPECT_LE(r.buffers.front().first, startedAt + 0.05) << "the sound came " << r.buffers.front().first - startedAt
                                                             << " s after the start";
        double holes = 0;
        for (size_t i = 1; i < r.buffers.size(); ++i)
            holes += std::max(0.0, r.buffers[i].first - (r.buffers[i - 1].first + r.buffers[i - 1].second / 48000.0) - 0.002);
        EXPECT_EQ(holes, 0.0) << "seconds of holes between buffers";
        EXPECT_NEAR(pulseToneLevel(r.samples), source == Source::microphone ? -15.05 : -9.03, 1.0);
    }
}

TEST_F(PulseAudioCaptureTest, TheNewDefaultSinksSoundIsRecordedAfterASwitch)
{
    ASSERT_TRUE(server.pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                              QStringLiteral("sink_name=headphones"), QStringLiteral("rate=48000")}));
    ASSERT_TRUE(capture->start(false, true, sink.callbacks()));
    server.playTone(QStringLiteral("speakers"), 2, 0.5, 440, 20);
    EXPECT_TRUE(vl::test::waitUntil([&] { return sink.windowsAt(Source::systemAudio, -9.03, 0) >= 5; }, kPulseDeadline));
    // A player that asked for the default sink by its name follows the default: only players
    // started after the switch stay where they are.
    server.stopTones();
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("headphones")}));
    ASSERT_TRUE(vl::test::waitUntil([&] { return capture->systemAudioSink() == QStringLiteral("headphones"); }, kPulseDeadline));
    // Everything from here on comes from the new sink's monitor: the old stream delivers nothing
    // once it is replaced.
    const size_t switchedAt = sink.frames(Source::systemAudio);
    server.playTone(QStringLiteral("speakers"), 2, 0.5, 440, 20);
    server.playTone(QStringLiteral("headphones"), 2, 0.25, 550, 20);
    EXPECT_TRUE(vl::test::waitUntil([&] { return sink.windowsAt(Source::systemAudio, -15.05, switchedAt) >= 20; }, kPulseDeadline))
        << "the new default sink's tone is not recorded";
    const std::vector<float> samples = sink.copy(Source::systemAudio).samples;
    EXPECT_NEAR(pulseToneLevel(samples, switchedAt), -15.05, 1.0) << "the new default sink's tone alone";
    EXPECT_EQ(pulseWindowsAt(samples, -9.03, switchedAt), 0u) << "the old default sink's tone after the switch";
    EXPECT_EQ(capture->systemAudioReconnections(), 1);
    EXPECT_EQ(sink.failures(Source::systemAudio), 0);
    capture->stop();
}

TEST_F(PulseAudioCaptureTest, AMicrophoneThatGoesAwayFailsWhileTheComputersSoundGoesOn)
{
    ASSERT_TRUE(capture->start(true, true, sink.callbacks()));
    ASSERT_TRUE(vl::test::waitUntil([&] { return sink.frames(Source::microphone) > 4800; }, kPulseDeadline));
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
    EXPECT_TRUE(vl::test::waitUntil([&] { return sink.failures(Source::microphone) == 1; }, kPulseDeadline));
    // Not carried over to another source (the default is now a monitor).
    const size_t microphoneFrames = sink.frames(Source::microphone);
    const size_t systemFrames = sink.frames(Source::systemAudio);
    EXPECT_TRUE(vl::test::waitUntil([&] { return sink.frames(Source::systemAudio) > systemFrames + 48000; }, kPulseDeadline));
    EXPECT_EQ(sink.frames(Source::microphone), microphoneFrames);
    EXPECT_EQ(sink.failures(Source::microphone), 1);
    EXPECT_EQ(sink.failures(Source::systemAudio), 0);
    EXPECT_TRUE(capture->microphoneDevice().isEmpty());
    capture->stop();
}

TEST_F(PulseAudioCaptureTest, OurOwnEventSoundsStaySilentWhileTheComputersSoundRecords)
{
    CanberraEventSound bell(QStringLiteral("bell"), QStringLiteral("Test bell"));
    EXPECT_FALSE(SystemAudioRecording::isActive());
    ASSERT_TRUE(capture->start(false, true, sink.callbacks()));
    EXPECT_TRUE(SystemAudioRecording::isActive());
    EXPECT_FALSE(bell.play());
    EXPECT_TRUE(bell.isAvailable()) << "silent for the take only, not for good";
    capture->stop();
    EXPECT_FALSE(SystemAudioRecording::isActive());
}

TEST_F(PulseAudioCaptureTest, AMicrophoneOnlyTakeDoesNotSilenceEventSounds)
{
    ASSERT_TRUE(capture->start(true, false, sink.callbacks()));
    EXPECT_FALSE(SystemAudioRecording::isActive());
    EXPECT_TRUE(capture->systemAudioSink().isEmpty());
    capture->stop();
}

TEST_F(PulseAudioCaptureTest, AStopReturnsWhileASourceDeliversNothing)
{
    // A pipe nobody writes into delivers nothing at all.
    const QString fifo = QDir::temp().filePath(QStringLiteral("vl-capture-silent.fifo"));
    QFile::remove(fifo);
    ASSERT_TRUE(server.pactl({QStringLiteral("load-module"), QStringLiteral("module-pipe-source"),
                              QStringLiteral("source_name=silent"), QStringLiteral("file=%1").arg(fifo),
                              QStringLiteral("format=s16le"), QStringLiteral("rate=16000"), QStringLiteral("channels=1")}));
    ASSERT_TRUE(server.pactl({QStringLiteral("set-default-source"), QStringLiteral("silent")}));
    ASSERT_TRUE(capture->start(true, false, sink.callbacks()));
    EXPECT_EQ(capture->microphoneDevice(), QStringLiteral("silent"));
    capture->stop();
    EXPECT_EQ(sink.frames(Source::microphone), 0u);
    capture.reset();
}

// One read of a stream: when, what the server reported, how much was waiting, and how many
// frames each buffer handed on in it had.
struct PulseRead {
    double now;
    double latency;
    std::vector<std::uint64_t> buffers;
};

struct PulseStampCase {
    const char* name;
    std::vector<PulseRead> reads;
};

// A stream's buffers as the capture hands them on: each with its time when it is read, or, while
// the stream settles, held until the time of its first frame is known.
struct PulseStamped {
    double time;
    std::uint64_t frames;
    double readAt;
};

std::vector<PulseStamped> pulseStampReads(PulseHostStamper& stamper, const std::vector<PulseRead>& reads)
{
    std::vector<PulseStamped> stamped;
    std::vector<std::pair<std::uint64_t, PulseStamped>> held;
    const auto handOnHeld = [&] {
        for (auto& [frame, buffer] : held) {
            buffer.time = stamper.timeOf(frame);
            stamped.push_back(buffer);
        }
        held.clear();
    };
    for (const PulseRead& read : reads) {
        std::uint64_t waiting = 0;
        for (std::uint64_t frames : read.buffers)
            waiting += frames;
        for (std::uint64_t frames : read.buffers) {
            const std::uint64_t first = stamper.frame();
            const std::optional<double> time = stamper.stamp(read.now, read.latency, frames, waiting);
            if (!time) {
                held.push_back({first, PulseStamped{0, frames, read.now}});
            } else {
                handOnHeld();
                stamped.push_back(PulseStamped{*time, frames, read.now});
            }
            waiting -= frames;
        }
    }
    stamper.settleNow();
    handOnHeld();
    return stamped;
}

// Every buffer ends before it was read, and each begins where the one before ended (or later,
// after a stretch the server lost): once a stream has settled, and while it settles.
TEST(PulseHostStamperTest, BuffersAreNeverStampedAfterTheyWereReadNorOverlap)
{
    const std::vector<PulseStampCase> cases = {
        {"prompt reads with a true latency",
         {{10.02, 0.02, {960}}, {10.04, 0.02, {960}}, {10.06, 0.02, {960}}}},
        {"a late first read whose latency the server had not caught up with",
         {{10.2, 0.02, {960, 960, 960, 960, 960, 960, 960, 960, 960, 960}}, {10.22, 0.02, {960}}, {10.24, 0.02, {960}}}},
        {"a stall mid-take with a lagging latency",
         {{10.02, 0.02, {960}}, {10.5, 0.03, std::vector<std::uint64_t>(24, 960)}, {10.52, 0.02, {960}}}},
        {"a stretch the server lost",
         {{10.02, 0.02, {960}}, {10.5, 0.02, {960}}, {10.52, 0.02, {960}}}},
    };
    for (const double settling : {0.0, 2.0}) {
        for (const PulseStampCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (settling > 0 ? ", settling" : ", settled"));
            PulseHostStamper stamper(48000, 0.04, settling);
            const std::vector<PulseStamped> stamped = pulseStampReads(stamper, c.reads);
            ASSERT_EQ(stamped.size(), [&] {
                size_t n = 0;
                for (const PulseRead& read : c.reads)
                    n += read.buffers.size();
                return n;
            }());
            double previousEnd = -1;
            for (const PulseStamped& buffer : stamped) {
                const double end = buffer.time + static_cast<double>(buffer.frames) / 48000;
                EXPECT_LE(end, buffer.readAt + 1e-9) << "heard after it was read, read at " << buffer.readAt;
                if (previousEnd >= 0) {
                    EXPECT_GE(buffer.time, previousEnd - 1e-9) << "overlaps the buffer before, read at " << buffer.readAt;
                }
                previousEnd = end;
            }
        }
    }
}

// A stream as PulseAudio reports it: 20 ms buffers that come in at their pace from the first one
// on, read up to 3 ms late, while the latency reported is far too long at first (half a second
// shrinking to nothing in 0.65 s; or 60 ms for 1.3 s) and a few milliseconds after; or with our
// thread held up for 120 ms mid-stream, after which the buffers that waited in the socket are read
// one by one, each alone in the queue, while the latency reported lags (52 ms, then less). Each
// buffer is timed where it was heard (within 10 ms), back to back with the one before: the track
// has no hole and keeps to the picture.
TEST(PulseHostStamperTest, AStreamsStartWithLatenciesFarTooLongIsTimedAsItSounds)
{
    struct StartCase {
        const char* name;
        double (*latency)(double sinceStart);
        int stallAt;
    };
    const std::vector<StartCase> cases = {
        {"half a second shrinking", [](double t) { return t < 0.65 ? 0.58 - 0.9 * t : 0.008; }, -1},
        {"60 ms held", [](double t) { return t < 1.3 ? 0.06 : 0.004; }, -1},
        {"true from the start", [](double) { return 0.006; }, -1},
        {"a thread held up", [](double) { return 0.006; }, 180},
    };
    constexpr double heardFrom = 100.0;
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PulseRead> reads;
        std::vector<double> heardAt;
        for (int k = 0; k < 300; ++k) {
            // Buffer k is heard from heardFrom + 0.02 k to 0.02 later, read after that.
            const double late = 0.001 * ((k * 7) % 4);
            double readAt = heardFrom + 0.02 * (k + 1) + late;
            double latency = c.latency(0.02 * k);
            if (c.stallAt >= 0 && k >= c.stallAt && k < c.stallAt + 6) {
                readAt = heardFrom + 0.02 * (c.stallAt + 6) + 0.003;
                latency = 0.052 - 0.017 * (k - c.stallAt);
            }
            reads.push_back({readAt, latency, {960}});
            heardAt.push_back(heardFrom + 0.02 * k);
        }
        PulseHostStamper stamper(48000);
        const std::vector<PulseStamped> stamped = pulseStampReads(stamper, reads);
        ASSERT_EQ(stamped.size(), reads.size());
        int holes = 0;
        for (size_t k = 0; k < stamped.size(); ++k) {
            EXPECT_NEAR(stamped[k].time, heardAt[k], 0.01) << "buffer " << k;
            EXPECT_LE(stamped[k].time + 0.02, stamped[k].readAt + 1e-9) << "buffer " << k;
            if (k > 0 && stamped[k].time > stamped[k - 1].time + 0.02 + 1e-6)
                ++holes;
        }
        EXPECT_EQ(holes, 0);
    }
}

// A stream that settled while our thread was starved (every buffer read 110 ms after it was
// heard, the latency reported lagging as much) is timed as late; once the reads come promptly
// again, no buffer lies after its read and the times are back on the clock.
TEST(PulseHostStamperTest, AStreamTimedWhileEveryReadLaggedComesBackToTheClock)
{
    constexpr double heardFrom = 200.0;
    std::vector<PulseRead> reads;
    std::vector<double> heardAt;
    for (int k = 0; k < 300; ++k) {
        const double lag = k < 110 ? 0.11 : 0.001;
        reads.push_back({heardFrom + 0.02 * (k + 1) + lag, 0.0, {960}});
        heardAt.push_back(heardFrom + 0.02 * k);
    }
    PulseHostStamper stamper(48000);
    const std::vector<PulseStamped> stamped = pulseStampReads(stamper, reads);
    ASSERT_EQ(stamped.size(), reads.size());
    for (size_t k = 112; k < stamped.size(); ++k) {
        EXPECT_LE(stamped[k].time + 0.02, stamped[k].readAt + 0.01) << "buffer " << k;
        EXPECT_NEAR(stamped[k].time, heardAt[k], 0.012) << "buffer " << k;
    }
}

TEST(PulseAudioCaptureWithoutServerTest, NothingConnects)
{
    const QByteArray previous = qgetenv("PULSE_SERVER");
    const bool had = qEnvironmentVariableIsSet("PULSE_SERVER");
    QTemporaryDir folder;
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + folder.filePath(QStringLiteral("none.sock"))));
    const auto capture = PulseAudioCapture::connect(QStringLiteral("Vellumet tests"), std::chrono::seconds(5));
    if (had)
        qputenv("PULSE_SERVER", previous);
    else
        qunsetenv("PULSE_SERVER");
    EXPECT_FALSE(capture);
}

} // namespace
} // namespace vl::platform

namespace vl::platform {
namespace {

// What the audio stream hands on through the capture seam.
struct PulseSeamProbe {
    std::mutex mutex;
    QHash<RecordingAudioSource, qint64> frames;
    QHash<RecordingAudioSource, AudioFormat> formats;
    std::vector<RecordingFailure> stops;
    std::vector<RecordingAudioSource> failedSources;
    std::vector<RecordingAudioSource> returnedSources;

    RecordingSampleHandler handler()
    {
        RecordingSampleHandler h;
        h.audio = [this](const CapturedAudio& audio, RecordingAudioSource source) {
            std::lock_guard lock(mutex);
            frames[source] += audio.buffer.frameLength();
            formats[source] = audio.buffer.format;
        };
        h.stopped = [this](RecordingFailure failure) {
            std::lock_guard lock(mutex);
            stops.push_back(failure);
        };
        h.audioSourceFailed = [this](RecordingAudioSource source) {
            std::lock_guard lock(mutex);
            failedSources.push_back(source);
        };
        h.audioSourceReturned = [this](RecordingAudioSource source) {
            std::lock_guard lock(mutex);
            returnedSources.push_back(source);
        };
        return h;
    }
    qint64 framesOf(RecordingAudioSource source)
    {
        std::lock_guard lock(mutex);
        return frames.value(source);
    }
};

TEST_F(PulseAudioCaptureTest, TheAudioStreamHandsOnFloatBuffersOfBothSources)
{
    capture.reset();
    PulseSeamProbe probe;
    PulseAudioStream stream({true, true}, QStringLiteral("Vellumet tests"), probe.handler());
    vl::test::awaitTask(stream.start());
    EXPECT_TRUE(vl::test::waitUntil(
        [&] {
            return probe.framesOf(RecordingAudioSource::microphone) > 4800
                && probe.framesOf(RecordingAudioSource::systemAudio) > 4800;
        },
        kPulseDeadline));
    vl::test::awaitTask(stream.stop());
    std::lock_guard lock(probe.mutex);
    EXPECT_EQ(probe.formats.value(RecordingAudioSource::microphone), (AudioFormat{48000, 1, AudioSampleType::float32}));
    EXPECT_EQ(probe.formats.value(RecordingAudioSource::systemAudio), (AudioFormat{48000, 2, AudioSampleType::float32}));
    EXPECT_TRUE(probe.stops.empty()) << "a stop on request is not reported";
}

TEST_F(PulseAudioCaptureTest, TheAudioStreamReportsAMicrophoneThatGoesAwayAndGoesOnWithTheComputersSound)
{
    capture.reset();
    PulseSeamProbe probe;
    PulseAudioStream stream({true, true}, QStringLiteral("Vellumet tests"), probe.handler());
    vl::test::awaitTask(stream.start());
    ASSERT_TRUE(vl::test::waitUntil([&] { return probe.framesOf(RecordingAudioSource::microphone) > 4800; }, kPulseDeadline));
    ASSERT_TRUE(server.pactl({QStringLiteral("unload-module"), QStringLiteral("module-remap-source")}));
    EXPECT_TRUE(vl::test::waitUntil(
        [&] {
            std::lock_guard lock(probe.mutex);
            return !probe.failedSources.empty();
        },
        kPulseDeadline));
    const qint64 systemFrames = probe.framesOf(RecordingAudioSource::systemAudio);
    EXPECT_TRUE(vl::test::waitUntil(
        [&] { return probe.framesOf(RecordingAudioSource::systemAudio) > systemFrames + 48000; }, kPulseDeadline));
    vl::test::awaitTask(stream.stop());
    std::lock_guard lock(probe.mutex);
    EXPECT_EQ(probe.failedSources, std::vector<RecordingAudioSource>{RecordingAudioSource::microphone});
    EXPECT_TRUE(probe.stops.empty()) << "the stream went on";
}

TEST_F(PulseAudioCaptureTest, AStoppedAudioStreamKeepsItsHandlerUntilItIsDestroyed)
{
    // The handler lives as long as the stream: a stop closes the sound server's streams but
    // leaves what the stream owns in place (its destructor still reads it).
    capture.reset();
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watched = token;
    RecordingSampleHandler handler;
    handler.audio = [token](const CapturedAudio&, RecordingAudioSource) {};
    token.reset();
    auto stream = std::make_unique<PulseAudioStream>(RecordingAudio{true, true}, QStringLiteral("Vellumet tests"),
                                                     std::move(handler));
    vl::test::awaitTask(stream->start());
    // What waited for the start is released later by the event loop: let it go, so the stream
    // alone holds its capture.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched.expired()) << "started";
    vl::test::awaitTask(stream->stop());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched.expired()) << "stopped, not yet destroyed";
    stream.reset();
    // The sound server's thread may still be leaving a callback as the stream goes: what it held
    // is let go as soon as it returns.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return watched.expired();
        },
        10000))
        << "destroyed";
}

// The sound server goes (as when it crashes) and a new one starts in its place: the computer's
// sound is reported failed, then returned, and records again; the stream itself goes on.
TEST_F(PulseAudioCaptureTest, TheAudioStreamRecordsAgainOnceTheServerIsBack)
{
    capture.reset();
    PulseSeamProbe probe;
    PulseAudioStream stream({false, true}, QStringLiteral("Vellumet tests"), probe.handler());
    vl::test::awaitTask(stream.start());
    ASSERT_TRUE(vl::test::waitUntil([&] { return probe.framesOf(RecordingAudioSource::systemAudio) > 0; }, kPulseDeadline));
    server.stop();
    ASSERT_TRUE(vl::test::waitUntil(
        [&] {
            std::lock_guard lock(probe.mutex);
            return !probe.failedSources.empty();
        },
        kPulseDeadline));
    const qint64 before = probe.framesOf(RecordingAudioSource::systemAudio);
    ASSERT_TRUE(server.start()) << server.failure().toStdString();
    ASSERT_TRUE(vl::test::waitUntil(
        [&] {
            std::lock_guard lock(probe.mutex);
            return !probe.returnedSources.empty();
        },
        kPulseDeadline))
        << "the computer's sound was never recorded again";
    EXPECT_TRUE(vl::test::waitUntil([&] { return probe.framesOf(RecordingAudioSource::systemAudio) > before + 4800; },
                                    kPulseDeadline));
    std::lock_guard lock(probe.mutex);
    EXPECT_EQ(probe.failedSources, std::vector<RecordingAudioSource>{RecordingAudioSource::systemAudio});
    EXPECT_EQ(probe.returnedSources, std::vector<RecordingAudioSource>{RecordingAudioSource::systemAudio});
    EXPECT_TRUE(probe.stops.empty());
}

TEST(PulseAudioStreamWithoutServerTest, AStartFailsWithCaptureFailed)
{
    const QByteArray previous = qgetenv("PULSE_SERVER");
    const bool had = qEnvironmentVariableIsSet("PULSE_SERVER");
    QTemporaryDir folder;
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + folder.filePath(QStringLiteral("none.sock"))));
    PulseAudioStream stream({true, false}, QStringLiteral("Vellumet tests"), {});
    RecordingFailure failure = RecordingFailure::noFootage;
    try {
        vl::test::awaitTask(stream.start());
    } catch (const RecordingFailureError& error) {
        failure = error.failure();
    }
    if (had)
        qputenv("PULSE_SERVER", previous);
    else
        qunsetenv("PULSE_SERVER");
    EXPECT_EQ(failure, RecordingFailure::captureFailed);
}

} // namespace
} // namespace vl::platform
