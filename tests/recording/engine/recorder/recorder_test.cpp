#include "common/await_task.h"
#include "recording/engine/media/media_probe.h"
#include "platform/capture/simulated_capture_system.h"
#include "platform/media/linux/libav_media_system.h"
#include "recording/engine/model/recording_metadata.h"
#include "platform/input/keyboard_layout_translating.h"
#include "recording/engine/input/recording_input_track.h"
#include "recording/engine/recorder/recorder.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using vl::platform::AudioBuffer;
using vl::platform::AudioFormat;
using vl::platform::AudioSampleType;
using vl::platform::ManualHostClock;
using vl::platform::RecordingContent;
using vl::platform::SimulatedCaptureSystem;
using vl::platform::SimulatedRecordingStream;
using vl::recording::Recorder;
using vl::recording::RecorderError;
using vl::recording::RecorderErrorException;
using vl::recording::RecorderState;
using vl::recording::RecordingAudio;
using vl::recording::RecordingAudioSource;
using vl::recording::RecordingAudioSourceState;
using vl::recording::RecordingCapture;
using vl::recording::RecordingFailure;
using vl::recording::RecordingFailureError;
using vl::recording::RecordingOptions;
using vl::recording::RecordingTarget;

constexpr double recorderStartHost = 1000.0;

AudioBuffer recorderTone(int channels, qint64 first, qint64 frames, double amplitude)
{
    QByteArray bytes(qsizetype(frames * channels * 4), Qt::Uninitialized);
    float* out = reinterpret_cast<float*>(bytes.data());
    for (qint64 i = 0; i < frames; ++i) {
        const float v = float(amplitude * std::sin(2 * M_PI * 440.0 * double(first + i) / 48000.0));
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = v;
    }
    return {AudioFormat{48000, channels, AudioSampleType::float32}, bytes};
}

// A listening that tests drive: clicks, presses and a pointer position.
class RecorderRigInput final : public vl::recording::RecordingInputListening {
public:
    std::optional<QPointF> location = QPointF(160, 90);
    Listening answers{true, true};
    int starts = 0;
    int stops = 0;

    std::optional<QPointF> pointerLocation() const override { return location; }
    Listening start(bool) override
    {
        ++starts;
        return answers;
    }
    void stop() override { ++stops; }
    void click(vl::recording::RecordingInputTrack::Button button, vl::recording::RecordingInputTrack::Phase phase,
               QPointF at, std::optional<quint32> ownWindow = std::nullopt,
               std::chrono::milliseconds age = std::chrono::milliseconds(0))
    {
        if (onClick())
            onClick()({button, phase, at, ownWindow, age});
    }
    void press(vl::foundation::KeyPress press)
    {
        if (onKey())
            onKey()(press);
    }
};

class RecorderRigLayout final : public vl::platform::KeyboardLayoutTranslating {
public:
    std::optional<QString> characters(quint16 keyCode, vl::platform::InputModifiers) const override
    {
        return keyCode == 8 ? std::optional<QString>(QStringLiteral("c")) : std::nullopt;
    }
};

struct RecorderRig {
    QTemporaryDir dir;
    std::shared_ptr<SimulatedCaptureSystem> capture = std::make_shared<SimulatedCaptureSystem>();
    vl::support::ManualScheduler scheduler;
    std::shared_ptr<ManualHostClock> clock = std::make_shared<ManualHostClock>(recorderStartHost);
    bool microphoneGranted = true;
    qint64 unixSeconds = 1765800000;
    vl::support::ScopedLogCapture log;
    std::shared_ptr<RecorderRigInput> input = std::make_shared<RecorderRigInput>();
    bool secureInput = false;
    RecordingOptions options;
    std::unique_ptr<Recorder> recorder;

    // `wrap` puts a capture system of the test's own around the simulated one.
    explicit RecorderRig(int displays = 1,
                         const std::function<std::shared_ptr<vl::platform::RecordingCaptureSystem>(
                             std::shared_ptr<SimulatedCaptureSystem>)>& wrap = {})
    {
        QList<QRect> frames;
        for (int i = 0; i < displays; ++i)
            frames.append(QRect(320 * i, 0, 320, 180));
        capture->setContent(SimulatedCaptureSystem::generatedContent(frames));
        vl::recording::RecorderDependencies dependencies;
        dependencies.system = wrap ? wrap(capture) : std::shared_ptr<vl::platform::RecordingCaptureSystem>(capture);
        dependencies.writers =
            std::make_shared<vl::recording::MediaRecordingWriterFactory>(std::make_shared<vl::platform::LibavMediaSystem>());
        dependencies.scheduler = &scheduler;
        dependencies.hostClock = clock;
        dependencies.now = [this] { return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC); };
        dependencies.ownProcessID = 4242;
        dependencies.microphoneGranted = [this] { return microphoneGranted; };
        dependencies.input = input;
        dependencies.secureInput = [this] { return secureInput; };
        dependencies.keyboardLayout = std::make_shared<RecorderRigLayout>();
        recorder = std::make_unique<Recorder>(dependencies);
    }

    QString captures() const { return dir.filePath("captures"); }

    void start(RecordingTarget target = RecordingTarget::forDisplay(1), RecordingAudio audio = {true, true})
    {
        vl::test::awaitTask(recorder->start(target, audio, captures(), options));
    }

    // Delivers `seconds` of frames (30 fps) and audio (10 ms buffers) from the clock's time on,
    // moving the clock and the scheduler along.
    void record(double seconds)
    {
        const int steps = int(std::llround(seconds * 100));
        for (int i = 0; i < steps; ++i) {
            const double t = clock->now();
            if (i % 3 == 0) {
                for (const auto& stream : capture->videoStreams())
                    stream->deliverVideo(t);
            }
            for (const auto& stream : capture->audioStreams()) {
                stream->deliverAudio(RecordingAudioSource::microphone, recorderTone(1, m_audioFrame, 480, 0.3), t);
                stream->deliverAudio(RecordingAudioSource::systemAudio, recorderTone(2, m_audioFrame, 480, 0.3), t);
            }
            m_audioFrame += 480;
            clock->advance(0.01);
            scheduler.advance(std::chrono::milliseconds(10));
        }
    }

    void advance(double seconds)
    {
        clock->advance(seconds);
        scheduler.advance(std::chrono::milliseconds(qint64(seconds * 1000)));
    }

    QStringList lines() const { return log.messages("screencast"); }

private:
    qint64 m_audioFrame = 0;
};

template <class F>
RecordingFailure recorderFailureOf(F&& call)
{
    try {
        call();
    } catch (const RecordingFailureError& error) {
        return error.failure();
    }
    ADD_FAILURE() << "no recording failure";
    return RecordingFailure::noFootage;
}

TEST(Recorder, ATakeFromStartToMetaJson)
{
    RecorderRig rig;
    rig.start();
    EXPECT_EQ(rig.recorder->state(), RecorderState::recording());
    EXPECT_EQ(rig.recorder->microphone(), RecordingAudioSourceState::on);
    EXPECT_EQ(rig.recorder->systemAudio(), RecordingAudioSourceState::on);
    ASSERT_EQ(rig.capture->videoStreams().size(), 1);
    EXPECT_EQ(rig.capture->videoStreams()[0]->configuration().pixelWidth, 320);
    ASSERT_EQ(rig.capture->audioStreams().size(), 1);
    EXPECT_TRUE(rig.capture->audioStreams()[0]->isRunning());

    rig.record(1.0);
    rig.recorder->pause();
    EXPECT_EQ(rig.recorder->state(), RecorderState::paused());
    rig.advance(1.0);
    rig.recorder->pause(); // while paused: nothing
    rig.recorder->resume();
    rig.record(1.0);
    rig.advance(0.25);
    EXPECT_NEAR(rig.recorder->elapsed(), 2.25, 0.01);

    const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
    EXPECT_EQ(rig.recorder->state(), RecorderState::idle());
    EXPECT_EQ(capture.folder, rig.captures() + "/1765800000");
    ASSERT_EQ(capture.videos.size(), 1);
    EXPECT_NEAR(capture.duration, 2.25, 0.05);
    EXPECT_EQ(capture.videos[0].audioTracks,
              (QList<RecordingAudioSource>{RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}));
    ASSERT_TRUE(capture.videos[0].mixdown);
    EXPECT_TRUE(QFile::exists(*capture.videos[0].mixdown));
    EXPECT_FALSE(capture.endedEarly);
    EXPECT_TRUE(rig.capture->videoStreams()[0]->wasStopped());
    EXPECT_TRUE(rig.capture->audioStreams()[0]->wasStopped());

    const auto metadata = vl::recording::RecordingMetadata::read(capture.folder + "/meta.json");
    EXPECT_EQ(metadata.target, "display");
    EXPECT_EQ(metadata.displayCount, 1);
    EXPECT_EQ(metadata.videos[0].file, "video-1.mov");
    EXPECT_EQ(metadata.videos[0].mixdown, "video-1-mixdown.mp4");
    EXPECT_EQ(metadata.videos[0].tracks, (QStringList{"video", "microphone", "systemAudio"}));
    EXPECT_EQ(metadata.startedAt, QDateTime::fromSecsSinceEpoch(1765800000, Qt::UTC));

    const QStringList lines = rig.lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), "screencast started target=display displays=1 microphone=true systemAudio=true");
    EXPECT_TRUE(lines.last().startsWith("screencast stopped displays=1 duration_ms=22")) << lines.last().toStdString();
    EXPECT_TRUE(lines.last().endsWith(" ended_early=none"));

    try {
        vl::test::awaitTask(rig.recorder->stop());
        ADD_FAILURE() << "stopped twice";
    } catch (const RecorderErrorException& error) {
        EXPECT_EQ(error.error(), RecorderError::notRecording);
    }
}

TEST(Recorder, WrongStateCallsAndStartFailures)
{
    RecorderRig rig;
    try {
        vl::test::awaitTask(rig.recorder->stop());
        ADD_FAILURE() << "stopped without a take";
    } catch (const RecorderErrorException& error) {
        EXPECT_EQ(error.error(), RecorderError::notRecording);
    }
    rig.capture->setContentFailure(RecordingFailure::screenRecordingDenied);
    EXPECT_EQ(recorderFailureOf([&] { rig.start(); }), RecordingFailure::screenRecordingDenied);
    EXPECT_EQ(rig.recorder->state(), RecorderState::failed(RecordingFailure::screenRecordingDenied));
    EXPECT_EQ(rig.lines().last(), "screencast start failed category=screenRecordingDenied");

    rig.capture->setContentFailure(std::nullopt);
    EXPECT_EQ(recorderFailureOf([&] { rig.start(RecordingTarget::forDisplay(7)); }), RecordingFailure::targetUnavailable);
    EXPECT_FALSE(rig.recorder->target());

    // A stream that does not start: the take folder goes again.
    rig.capture->failNextMakeStream(RecordingFailure::captureFailed);
    EXPECT_EQ(recorderFailureOf([&] { rig.start(); }), RecordingFailure::captureFailed);
    EXPECT_TRUE(QDir(rig.captures()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // A file where the captures folder must be.
    QFile blocker(rig.dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(recorderFailureOf([&] {
                  vl::test::awaitTask(rig.recorder->start(RecordingTarget::forDisplay(1), {}, rig.dir.filePath("blocked"), {}));
              }),
              RecordingFailure::folderUnavailable);

    rig.start();
    try {
        rig.start();
        ADD_FAILURE() << "started twice";
    } catch (const RecorderErrorException& error) {
        EXPECT_EQ(error.error(), RecorderError::alreadyRecording);
    }
    EXPECT_EQ(rig.recorder->state(), RecorderState::recording());
}

TEST(Recorder, MicrophoneNotGrantedAndAudioStreamRetry)
{
    RecorderRig rig;
    rig.microphoneGranted = false;
    rig.start();
    EXPECT_EQ(rig.recorder->microphone(), RecordingAudioSourceState::failed);
    EXPECT_EQ(rig.capture->audioStreams()[0]->audio(), (RecordingAudio{false, true}));
    rig.record(0.5);
    auto capture = vl::test::awaitTask(rig.recorder->stop());
    EXPECT_EQ(capture.videos[0].audioTracks, QList<RecordingAudioSource>{RecordingAudioSource::systemAudio});
    EXPECT_FALSE(capture.videos[0].mixdown);

    // Both sources whose stream does not start: a second stream with system audio alone.
    RecorderRig retry;
    retry.capture->setContent(SimulatedCaptureSystem::generatedContent({QRect(0, 0, 320, 180)}));
    // Fail the start of the first audio stream: script it on the stream once made.
    QObject::connect(retry.recorder.get(), &Recorder::stateChanged, [] {});
    retry.capture->failNextMakeAudioStream(RecordingFailure::captureFailed);
    retry.start();
    EXPECT_EQ(retry.recorder->microphone(), RecordingAudioSourceState::failed);
    EXPECT_EQ(retry.recorder->systemAudio(), RecordingAudioSourceState::failed);
    EXPECT_TRUE(retry.lines().contains("screencast audio stream not made microphone=true category=captureFailed"));
}

TEST(Recorder, TheAudioStreamThroughAStartAndATake)
{
    // The take's sound stream through the start and the take, on the simulated capture backend:
    // what the recorder publishes, which sound streams it makes, what it logs, and the sound tracks
    // of the movie kept at the stop.
    using Stream = SimulatedRecordingStream;
    using State = RecordingAudioSourceState;
    const auto first = [](RecorderRig& rig) { return rig.capture->audioStreams().first(); };
    struct Case {
        const char* name;
        RecordingAudio audio;
        // Scripts the streams as the recorder makes them.
        std::function<void(Stream&, int audioStreamsMade)> scriptStream;
        // Done while the start waits for its capture stream to start (none: the start is not held).
        std::function<void(RecorderRig&)> whileStarting;
        // Done half a second into the take.
        std::function<void(RecorderRig&)> whileRecording;
        State microphone;
        State systemAudio;
        // Every sound stream made, in order.
        QList<RecordingAudio> audioStreams;
        QStringList errorLines;
        QList<RecordingAudioSource> tracks;
    };
    const QList<RecordingAudioSource> both{RecordingAudioSource::microphone, RecordingAudioSource::systemAudio};
    const QList<RecordingAudioSource> computer{RecordingAudioSource::systemAudio};
    const Case cases[] = {
        {"both sources start", {true, true}, {}, {}, {}, State::on, State::on, {{true, true}}, {}, both},
        {"a failed start is retried with the computer's sound alone",
         {true, true},
         [](Stream& stream, int made) {
             if (stream.isAudio() && made == 1)
                 stream.failNext(Stream::Operation::start, RecordingFailure::captureFailed);
         },
         {},
         {},
         State::failed,
         State::on,
         {{true, true}, {false, true}},
         {"screencast audio stream failed microphone=true category=captureFailed"},
         computer},
        {"the computer's sound alone failing to start is not retried",
         {false, true},
         [](Stream& stream, int) {
             if (stream.isAudio())
                 stream.failNext(Stream::Operation::start, RecordingFailure::captureFailed);
         },
         {},
         {},
         State::notRecorded,
         State::failed,
         {{false, true}},
         {"screencast audio stream failed microphone=false category=captureFailed"},
         {}},
        {"the stream of both stops by itself: the computer's sound goes on in a stream of its own",
         {true, true},
         {},
         {},
         [&](RecorderRig& rig) { EXPECT_TRUE(first(rig)->stopBySystem(RecordingFailure::stoppedByMacOS)); },
         State::failed,
         State::on,
         {{true, true}, {false, true}},
         {"screencast audio stream stopped microphone=true systemAudio=true"},
         both},
        {"the computer's sound alone stops by itself",
         {false, true},
         {},
         {},
         [&](RecorderRig& rig) { EXPECT_TRUE(first(rig)->stopBySystem(RecordingFailure::stoppedByMacOS)); },
         State::notRecorded,
         State::failed,
         {{false, true}},
         {"screencast audio stream stopped microphone=false systemAudio=true"},
         computer},
        {"the stream stops by itself while the take starts: handled once the take records",
         {true, true},
         {},
         [&](RecorderRig& rig) {
             EXPECT_TRUE(first(rig)->stopBySystem(RecordingFailure::stoppedByMacOS));
             QCoreApplication::processEvents();
             EXPECT_EQ(rig.recorder->state(), RecorderState::starting());
             EXPECT_EQ(rig.capture->audioStreams().size(), 1) << "nothing changes until the take records";
         },
         {},
         State::failed,
         State::on,
         {{true, true}, {false, true}},
         {"screencast audio stream stopped microphone=true systemAudio=true"},
         both},
        {"a stop while the take starts is refused and the start goes on",
         {true, true},
         {},
         [&](RecorderRig& rig) {
             try {
                 vl::test::awaitTask(rig.recorder->stop());
                 ADD_FAILURE() << "stopped a take that was still starting";
             } catch (const RecorderErrorException& error) {
                 EXPECT_EQ(error.error(), RecorderError::notRecording);
             }
             EXPECT_EQ(rig.recorder->state(), RecorderState::starting());
         },
         {},
         State::on,
         State::on,
         {{true, true}},
         {},
         both},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig;
        int audioStreamsMade = 0;
        rig.capture->onStreamMade = [&](Stream& stream) {
            if (stream.isAudio())
                ++audioStreamsMade;
            if (c.scriptStream)
                c.scriptStream(stream, audioStreamsMade);
        };
        if (c.whileStarting) {
            rig.capture->holdVideoStarts();
            auto starting = rig.recorder->start(RecordingTarget::forDisplay(1), c.audio, rig.captures(), rig.options);
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.capture->isVideoStartWaiting(); }, 20000));
            c.whileStarting(rig);
            rig.capture->releaseVideoStarts();
            vl::test::awaitTask(std::move(starting));
        } else {
            rig.start(RecordingTarget::forDisplay(1), c.audio);
        }
        EXPECT_EQ(rig.recorder->state(), RecorderState::recording());
        rig.record(0.5);
        if (c.whileRecording) {
            c.whileRecording(rig);
            // The report reaches the recorder on the main thread; the new stream starts there.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(rig.recorder->microphone(), c.microphone);
        EXPECT_EQ(rig.recorder->systemAudio(), c.systemAudio);
        QList<RecordingAudio> made;
        for (const auto& stream : rig.capture->audioStreams())
            made.append(stream->audio());
        EXPECT_EQ(made, c.audioStreams);
        // The last stream made is the one that runs (none when every source failed).
        const bool anyOn = c.microphone == State::on || c.systemAudio == State::on;
        EXPECT_EQ(!made.isEmpty() && rig.capture->audioStreams().last()->isRunning(), anyOn);
        rig.record(0.5);
        const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
        ASSERT_EQ(capture.videos.size(), 1);
        EXPECT_EQ(capture.videos[0].audioTracks, c.tracks);
        QStringList errors;
        for (const QString& line : rig.lines())
            if (line.startsWith(QStringLiteral("screencast audio stream")))
                errors.append(line);
        EXPECT_EQ(errors, c.errorLines) << errors.join('\n').toStdString();
        // Every stream made was stopped by the end of the take.
        for (const auto& stream : rig.capture->audioStreams())
            EXPECT_FALSE(stream->isRunning());
    }
}

// The simulated capture, every call passed on: a test's capture watches what it overrides.
class RecorderForwardedCapture : public vl::platform::RecordingCaptureSystem {
public:
    explicit RecorderForwardedCapture(std::shared_ptr<SimulatedCaptureSystem> simulated)
        : m_simulated(std::move(simulated))
    {
    }
    QCoro::Task<RecordingContent> content() override { return m_simulated->content(); }
    std::shared_ptr<vl::platform::RecordingStream> makeStream(const vl::platform::RecordingFilterPlan& plan,
                                                              const vl::platform::RecordingStreamConfiguration& configuration,
                                                              const RecordingContent& content,
                                                              vl::platform::RecordingSampleHandler handler) override
    {
        return m_simulated->makeStream(plan, configuration, content, std::move(handler));
    }
    std::shared_ptr<vl::platform::RecordingStream> makeAudioStream(const RecordingAudio& audio, const RecordingContent& content,
                                                                   vl::platform::RecordingSampleHandler handler) override
    {
        return m_simulated->makeAudioStream(audio, content, std::move(handler));
    }
    std::optional<QRectF> windowFrame(quint32 window) override { return m_simulated->windowFrame(window); }
    QSet<quint32> ownWindowNumbers() override { return m_simulated->ownWindowNumbers(); }
    vl::platform::RecordingInterfaceWindows interfaceWindows() override { return m_simulated->interfaceWindows(); }
    std::optional<bool> isWindowOnScreen(quint32 window) override { return m_simulated->isWindowOnScreen(window); }

protected:
    std::shared_ptr<SimulatedCaptureSystem> m_simulated;
};

// The simulated capture, keeping the handlers of every audio stream made through it: a test
// reports through the handler of a stream that was replaced what its capture thread could still
// report about it once the recorder had moved on to the next stream.
class RecorderKeptAudioHandlers final : public RecorderForwardedCapture {
public:
    using RecorderForwardedCapture::RecorderForwardedCapture;
    std::shared_ptr<vl::platform::RecordingStream> makeAudioStream(const RecordingAudio& audio, const RecordingContent& content,
                                                                   vl::platform::RecordingSampleHandler handler) override
    {
        audioHandlers.append(handler);
        return m_simulated->makeAudioStream(audio, content, std::move(handler));
    }

    QList<vl::platform::RecordingSampleHandler> audioHandlers;
};

TEST(Recorder, ReportsOfAReplacedAudioStreamChangeNothing)
{
    // Both sounds asked for; the stream of both fails to start, so the computer's sound goes on in
    // a stream of its own. Reports of the first stream that come after that are about a stream
    // the take no longer has.
    using Handler = vl::platform::RecordingSampleHandler;
    struct Case {
        const char* name;
        std::function<void(const Handler&)> report;
        bool whileStarting;
    };
    const Case cases[] = {
        {"it stopped, while the take records", [](const Handler& h) { h.stopped(RecordingFailure::stoppedByMacOS); }, false},
        {"it stopped, while the take starts", [](const Handler& h) { h.stopped(RecordingFailure::stoppedByMacOS); }, true},
        {"its computer's sound failed", [](const Handler& h) { h.audioSourceFailed(RecordingAudioSource::systemAudio); }, false},
        {"its microphone came back", [](const Handler& h) { h.audioSourceReturned(RecordingAudioSource::microphone); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<RecorderKeptAudioHandlers> kept;
        RecorderRig rig(1, [&kept](std::shared_ptr<SimulatedCaptureSystem> simulated) {
            kept = std::make_shared<RecorderKeptAudioHandlers>(std::move(simulated));
            return kept;
        });
        int audioStreamsMade = 0;
        rig.capture->onStreamMade = [&](SimulatedRecordingStream& stream) {
            if (stream.isAudio() && ++audioStreamsMade == 1)
                stream.failNext(SimulatedRecordingStream::Operation::start, RecordingFailure::captureFailed);
        };
        const auto reportLate = [&] {
            ASSERT_EQ(kept->audioHandlers.size(), 2) << "the computer's sound was not given a stream of its own";
            c.report(kept->audioHandlers.first());
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };
        if (c.whileStarting) {
            rig.capture->holdVideoStarts();
            auto starting = rig.recorder->start(RecordingTarget::forDisplay(1), {true, true}, rig.captures(), rig.options);
            ASSERT_TRUE(QTest::qWaitFor([&] { return rig.capture->isVideoStartWaiting(); }, 20000));
            reportLate();
            rig.capture->releaseVideoStarts();
            vl::test::awaitTask(std::move(starting));
            rig.record(0.5);
        } else {
            rig.start();
            rig.record(0.5);
            reportLate();
        }
        EXPECT_EQ(rig.recorder->state(), RecorderState::recording());
        EXPECT_EQ(rig.recorder->microphone(), RecordingAudioSourceState::failed);
        EXPECT_EQ(rig.recorder->systemAudio(), RecordingAudioSourceState::on);
        ASSERT_EQ(rig.capture->audioStreams().size(), 2) << "a stream was made again";
        EXPECT_TRUE(rig.capture->audioStreams().last()->isRunning());
        rig.record(0.5);
        const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
        ASSERT_EQ(capture.videos.size(), 1);
        EXPECT_EQ(capture.videos[0].audioTracks, QList<RecordingAudioSource>{RecordingAudioSource::systemAudio});
        EXPECT_EQ(rig.lines().filter(QStringLiteral("screencast audio")),
                  QStringList{QStringLiteral("screencast audio stream failed microphone=true category=captureFailed")});
    }
}

TEST(Recorder, AStopWhileTheComputersSoundIsGivenAStreamOfItsOwnStopsThatStream)
{
    // The stream of both sounds stops by itself; while the recorder makes the computer's sound a
    // stream of its own, the user stops the take.
    RecorderRig rig;
    std::optional<QCoro::Task<RecordingCapture>> stopping;
    int audioStreamsMade = 0;
    rig.capture->onStreamMade = [&](SimulatedRecordingStream& stream) {
        if (stream.isAudio() && ++audioStreamsMade == 2)
            stopping.emplace(rig.recorder->stop());
    };
    rig.start();
    rig.record(0.5);
    ASSERT_TRUE(rig.capture->audioStreams().first()->stopBySystem(RecordingFailure::stoppedByMacOS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stopping.has_value(); }, 20000)) << "no stream was made again";
    const RecordingCapture capture = vl::test::awaitTask(std::move(*stopping));
    EXPECT_EQ(rig.recorder->state(), RecorderState::idle());
    ASSERT_EQ(rig.capture->audioStreams().size(), 2);
    const auto made = rig.capture->audioStreams().last();
    EXPECT_EQ(made->audio(), (RecordingAudio{false, true}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return made->wasStopped(); }, 20000)) << "the stream made during the stop still runs";
    EXPECT_FALSE(made->isRunning());
    ASSERT_EQ(capture.videos.size(), 1);
    EXPECT_EQ(capture.videos[0].audioTracks,
              (QList<RecordingAudioSource>{RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}));
}

TEST(Recorder, AMicrophoneThatGoesAwayFailsAloneWhileTheComputersSoundGoesOn)
{
    RecorderRig rig;
    rig.start();
    rig.record(0.5);
    auto stream = rig.capture->audioStreams().front();
    ASSERT_TRUE(stream->failAudioSource(RecordingAudioSource::microphone));
    EXPECT_EQ(rig.recorder->microphone(), RecordingAudioSourceState::on) << "reported on the main thread, later";
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.recorder->microphone(), RecordingAudioSourceState::failed);
    EXPECT_EQ(rig.recorder->systemAudio(), RecordingAudioSourceState::on);
    EXPECT_EQ(rig.recorder->microphoneLevel(), 0.0f);
    EXPECT_EQ(rig.lines().count("screencast audio source failed source=microphone"), 1);
    // The stream goes on with the computer's sound: no stream is stopped or made again.
    EXPECT_EQ(rig.capture->audioStreams().size(), 1);
    EXPECT_TRUE(stream->isRunning());
    // Switching a failed source back on changes nothing.
    rig.recorder->switchAudioSource(RecordingAudioSource::microphone, true);
    EXPECT_EQ(rig.recorder->microphone(), RecordingAudioSourceState::failed);
    rig.record(0.5);
    const auto capture = vl::test::awaitTask(rig.recorder->stop());
    ASSERT_EQ(capture.videos.size(), 1);
    EXPECT_NEAR(capture.duration, 1.0, 0.05);
    // The movie was made with both tracks before the microphone went away.
    EXPECT_EQ(capture.videos[0].audioTracks,
              (QList<RecordingAudioSource>{RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}));
    EXPECT_FALSE(rig.lines().contains(QStringLiteral("screencast audio stream stopped microphone=true systemAudio=true")));

    // The next take starts with both sources again.
    rig.unixSeconds += 10;
    rig.start();
    EXPECT_EQ(rig.recorder->microphone(), RecordingAudioSourceState::on);
    rig.record(0.3);
    vl::test::awaitTask(rig.recorder->discard());
}

// The simulated capture, whose audio streams run `beforeStop` when their stop is called and
// stop only after it: what a real sound stream hands on while it stops.
class RecorderAudioStopHook final : public RecorderForwardedCapture {
public:
    class Stream final : public vl::platform::RecordingStream {
    public:
        Stream(std::shared_ptr<vl::platform::RecordingStream> inner, std::function<void()> beforeStop)
            : m_inner(std::move(inner)), m_beforeStop(std::move(beforeStop))
        {
        }
        QCoro::Task<void> start() override { return m_inner->start(); }
        QCoro::Task<void> stop() override
        {
            if (m_beforeStop)
                m_beforeStop();
            return m_inner->stop();
        }
        QCoro::Task<void> updateConfiguration(QRectF sourceRect) override { return m_inner->updateConfiguration(sourceRect); }
        QCoro::Task<void> updateFilter(vl::platform::RecordingFilterPlan plan,
                                       std::shared_ptr<const vl::platform::RecordingContentSource> source) override
        {
            return m_inner->updateFilter(std::move(plan), std::move(source));
        }

    private:
        std::shared_ptr<vl::platform::RecordingStream> m_inner;
        std::function<void()> m_beforeStop;
    };

    using RecorderForwardedCapture::RecorderForwardedCapture;
    std::shared_ptr<vl::platform::RecordingStream> makeAudioStream(const RecordingAudio& audio, const RecordingContent& content,
                                                                   vl::platform::RecordingSampleHandler handler) override
    {
        return std::make_shared<Stream>(m_simulated->makeAudioStream(audio, content, std::move(handler)), [this] {
            if (beforeStop)
                beforeStop();
        });
    }

    std::function<void()> beforeStop;
};

TEST(Recorder, SoundHandedOnWhileTheStreamsStopEndsAtTheStop)
{
    // On a loaded machine the streams' stop took 0.7 s, and the sound stream handed on the sound
    // of that time before it stopped (as it takes in what was held back up to its own stop). The
    // take ends where the user stopped it: the sound up to the stop is kept, none after it.
    std::shared_ptr<RecorderAudioStopHook> hooked;
    RecorderRig rig(1, [&hooked](std::shared_ptr<SimulatedCaptureSystem> simulated) {
        hooked = std::make_shared<RecorderAudioStopHook>(std::move(simulated));
        return hooked;
    });
    rig.start();
    rig.record(2.0);
    // 10 ms buffers from 5 ms before the stop (one straddles it) to 0.7 s after it.
    const double stoppedAt = rig.clock->now();
    hooked->beforeStop = [&] {
        rig.advance(0.7);
        const auto stream = rig.capture->audioStreams().first();
        qint64 first = std::llround((stoppedAt - recorderStartHost) * 48000) - 240;
        for (double at = stoppedAt - 0.005; at < rig.clock->now(); at += 0.01, first += 480) {
            EXPECT_TRUE(stream->deliverAudio(RecordingAudioSource::microphone, recorderTone(1, first, 480, 0.3), at));
            EXPECT_TRUE(stream->deliverAudio(RecordingAudioSource::systemAudio, recorderTone(2, first, 480, 0.3), at));
        }
    };
    const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
    ASSERT_EQ(capture.videos.size(), 1);
    EXPECT_NEAR(capture.duration, 2.0, 0.05);

    // Every track of the movie, as ffprobe reads it, ends at the stop (AAC's own padding aside),
    // and the sound's tracks reach it.
    const QJsonObject probe = vl::recording::test::probeMovie(capture.videos[0].file);
    const QJsonArray streams = probe.value("streams").toArray();
    ASSERT_EQ(streams.size(), 3) << QJsonDocument(probe).toJson().toStdString();
    for (const QJsonValue& stream : streams) {
        const QJsonObject s = stream.toObject();
        const double duration = s.value("duration").toString().toDouble();
        EXPECT_NEAR(duration, 2.0, 0.08) << s.value("codec_type").toString().toStdString() << " stream "
                                         << s.value("index").toInt();
    }
    EXPECT_NEAR(probe.value("format").toObject().value("duration").toString().toDouble(), 2.0, 0.08);
}

TEST(Recorder, PausesAndElapsedTime)
{
    RecorderRig rig;
    rig.start(RecordingTarget::forDisplay(1), {});
    for (int i = 0; i < 2; ++i) {
        rig.advance(1.0);
        rig.recorder->pause();
        rig.advance(2.0);
        EXPECT_NEAR(rig.recorder->elapsed(), 1.0 + i * 1.0, 1e-6);
        rig.recorder->resume();
    }
    rig.advance(4.0);
    EXPECT_NEAR(rig.recorder->elapsed(), 6.0, 1e-6);
    // Resume at the pause's own time adds no pause.
    rig.recorder->pause();
    rig.recorder->resume();
    rig.advance(0.25);
    EXPECT_NEAR(rig.recorder->elapsed(), 6.25, 1e-6);
    rig.recorder->resume(); // while recording: nothing
    EXPECT_EQ(rig.recorder->state(), RecorderState::recording());

    // Switching a source the take does not record changes nothing.
    rig.recorder->switchAudioSource(RecordingAudioSource::microphone, false);
    EXPECT_EQ(rig.recorder->microphone(), RecordingAudioSourceState::notRecorded);
}

TEST(Recorder, OneOfTwoDisplaysEndsThenTheTakeEndsEarly)
{
    RecorderRig rig(2);
    rig.start(RecordingTarget::forEveryDisplay(), {});
    ASSERT_EQ(rig.capture->videoStreams().size(), 2);
    rig.record(1.0);
    ASSERT_TRUE(rig.capture->videoStreams()[1]->stopBySystem(RecordingFailure::stoppedByMacOS));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rig.lines().contains("screencast display stopped category=stoppedByMacOS still_recording=1"); }, 10000));
    rig.record(0.5);

    std::optional<RecordingCapture> ended;
    std::optional<RecordingFailure> reason;
    rig.recorder->onEndedEarly = [&](std::optional<RecordingCapture> capture, RecordingFailure failure) {
        ended = capture;
        reason = failure;
    };
    ASSERT_TRUE(rig.capture->videoStreams()[0]->stopBySystem(RecordingFailure::captureFailed));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reason.has_value(); }, 30000));
    EXPECT_EQ(reason, RecordingFailure::captureFailed);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->videos.size(), 2);
    EXPECT_EQ(ended->endedEarly, RecordingFailure::captureFailed);
    ASSERT_EQ(ended->displaysEndedEarly.size(), 1);
    EXPECT_EQ(ended->displaysEndedEarly[0].index, 1);
    EXPECT_TRUE(ended->displaysEndedEarly[0].file);
    EXPECT_TRUE(rig.lines().contains("screencast ended early category=captureFailed"));
    EXPECT_EQ(rig.recorder->state(), RecorderState::failed(RecordingFailure::captureFailed));
    const auto metadata = vl::recording::RecordingMetadata::read(ended->folder + "/meta.json");
    EXPECT_EQ(metadata.endedEarly, "captureFailed");
    EXPECT_EQ(metadata.displayCount, 2);
}

TEST(Recorder, StopWithNothingKeptAndDiscard)
{
    RecorderRig rig;
    rig.start(RecordingTarget::forDisplay(1), {});
    rig.record(0.05);
    EXPECT_EQ(recorderFailureOf([&] { vl::test::awaitTask(rig.recorder->stop()); }), RecordingFailure::noFootage);
    EXPECT_FALSE(QFile::exists(rig.captures() + "/1765800000"));
    EXPECT_EQ(rig.lines().last(), "screencast stop kept nothing category=noFootage");

    rig.start(RecordingTarget::forDisplay(1), {});
    rig.record(0.5);
    vl::test::awaitTask(rig.recorder->discard());
    EXPECT_EQ(rig.recorder->state(), RecorderState::idle());
    EXPECT_TRUE(QDir(rig.captures()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    EXPECT_EQ(rig.lines().last(), "screencast discarded");
    vl::test::awaitTask(rig.recorder->discard()); // again: nothing
}

TEST(Recorder, RestartFromPauseWithTheMicrophoneOff)
{
    RecorderRig rig;
    rig.start();
    rig.record(0.5);
    rig.recorder->switchAudioSource(RecordingAudioSource::microphone, false);
    EXPECT_EQ(rig.recorder->microphone(), RecordingAudioSourceState::off);
    rig.recorder->pause();
    rig.unixSeconds += 5;
    rig.advance(1.0);
    vl::test::awaitTask(rig.recorder->restart());
    EXPECT_EQ(rig.recorder->state(), RecorderState::recording());
    EXPECT_EQ(rig.recorder->elapsed(), 0.0);
    EXPECT_EQ(rig.recorder->microphone(), RecordingAudioSourceState::off);
    EXPECT_TRUE(rig.lines().contains("screencast restarted"));
    EXPECT_FALSE(QFile::exists(rig.captures() + "/1765800000"));
    rig.record(1.0);
    const auto capture = vl::test::awaitTask(rig.recorder->stop());
    EXPECT_EQ(capture.folder, rig.captures() + "/1765800005");
    EXPECT_NEAR(capture.duration, 1.0, 0.05);
}

TEST(Recorder, DiscardWhileStartingCancelsTheStartAndLeavesNoFolder)
{
    RecorderRig rig;
    rig.capture->holdContent();
    std::exception_ptr startError;
    bool startEnded = false;
    auto start = [](Recorder* recorder, QString captures, std::exception_ptr* error, bool* ended) -> QCoro::Task<void> {
        try {
            co_await recorder->start(RecordingTarget::forDisplay(1), {true, true}, captures, RecordingOptions{});
        } catch (...) {
            *error = std::current_exception();
        }
        *ended = true;
    }(rig.recorder.get(), rig.captures(), &startError, &startEnded);
    EXPECT_EQ(rig.recorder->state(), RecorderState::starting());
    ASSERT_TRUE(rig.capture->isContentWaiting());
    const qint64 generation = rig.recorder->generation();

    bool discarded = false;
    auto discard = [](Recorder* recorder, bool* done) -> QCoro::Task<void> {
        co_await recorder->discard();
        *done = true;
    }(rig.recorder.get(), &discarded);
    EXPECT_EQ(rig.recorder->state(), RecorderState::stopping());
    EXPECT_EQ(rig.recorder->generation(), generation + 1);
    rig.capture->releaseContent();
    ASSERT_TRUE(QTest::qWaitFor([&] { return discarded && startEnded; }, 10000));
    EXPECT_EQ(rig.recorder->state(), RecorderState::idle());
    ASSERT_TRUE(startError);
    EXPECT_THROW(std::rethrow_exception(startError), vl::recording::RecorderCancelled);
    EXPECT_TRUE(rig.capture->videoStreams().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(rig.captures() + "/1765800000"));
    EXPECT_FALSE(rig.lines().contains("screencast discarded"));
}

TEST(Recorder, StaleReportsAreDroppedAndTheTickCatchesAudioUp)
{
    RecorderRig rig;
    rig.start(RecordingTarget::forDisplay(1), {true, false});
    auto firstStream = rig.capture->videoStreams()[0];
    rig.record(0.5);
    const auto firstTake = vl::test::awaitTask(rig.recorder->stop());
    rig.unixSeconds += 10;
    rig.start(RecordingTarget::forDisplay(1), {true, false});
    // The old take's stream stopping now belongs to an older generation.
    firstStream->stopBySystem(RecordingFailure::stoppedByMacOS);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.recorder->state(), RecorderState::recording());
    // The screen stands still: the tick (every 0.25 s) keeps the microphone track up with the clock.
    rig.record(0.2);
    rig.advance(3.0);
    const auto capture = vl::test::awaitTask(rig.recorder->stop());
    EXPECT_NEAR(capture.duration, 3.2, 0.05) << "the last picture lasts to the stop";
    EXPECT_NE(capture.folder, firstTake.folder);
}

// Real writers whose results report frames the encoder dropped.
class DroppingWriterFactory final : public vl::recording::RecordingWriterFactory {
public:
    explicit DroppingWriterFactory(std::shared_ptr<vl::recording::RecordingWriterFactory> real) : m_real(std::move(real)) {}

    std::shared_ptr<vl::recording::RecordingMovieWriting> makeWriter(const vl::recording::RecordingMovieWriterSettings& settings,
                                                                     std::function<void()> onFailure) override
    {
        return std::make_shared<Writer>(m_real->makeWriter(settings, std::move(onFailure)));
    }
    QCoro::Task<void> mixDown(QString from, QString to) override { return m_real->mixDown(from, to); }

private:
    class Writer final : public vl::recording::RecordingMovieWriting {
    public:
        explicit Writer(std::shared_ptr<vl::recording::RecordingMovieWriting> real) : m_real(std::move(real)) {}
        QString fileURL() const override { return m_real->fileURL(); }
        int pixelWidth() const override { return m_real->pixelWidth(); }
        int pixelHeight() const override { return m_real->pixelHeight(); }
        QList<RecordingAudioSource> audioSources() const override { return m_real->audioSources(); }
        void appendVideo(const vl::platform::CapturedVideoFrame& frame) override { m_real->appendVideo(frame); }
        void appendAudio(const vl::platform::CapturedAudio& buffer, RecordingAudioSource source) override
        {
            m_real->appendAudio(buffer, source);
        }
        void pause(double t) override { m_real->pause(t); }
        void resume(double t) override { m_real->resume(t); }
        void switchAudioSource(RecordingAudioSource source, bool on, double t) override { m_real->switchAudioSource(source, on, t); }
        void catchUpAudio(double t) override { m_real->catchUpAudio(t); }
        QCoro::Task<vl::recording::RecordingWriterResult> finish(double end) override
        {
            auto result = co_await m_real->finish(end);
            result.droppedFrames = 3;
            co_return result;
        }
        QCoro::Task<void> cancel() override { return m_real->cancel(); }

    private:
        std::shared_ptr<vl::recording::RecordingMovieWriting> m_real;
    };
    std::shared_ptr<vl::recording::RecordingWriterFactory> m_real;
};

TEST(Recorder, DroppedFramesAreCountedAndLoggedAtTheStop)
{
    RecorderRig rig;
    vl::recording::RecorderDependencies dependencies;
    dependencies.system = rig.capture;
    dependencies.writers = std::make_shared<DroppingWriterFactory>(
        std::make_shared<vl::recording::MediaRecordingWriterFactory>(std::make_shared<vl::platform::LibavMediaSystem>()));
    dependencies.scheduler = &rig.scheduler;
    dependencies.hostClock = rig.clock;
    dependencies.now = [] { return QDateTime::fromSecsSinceEpoch(1765800000, Qt::UTC); };
    rig.recorder = std::make_unique<Recorder>(dependencies);
    rig.start(RecordingTarget::forDisplay(1), {});
    rig.record(0.5);
    vl::test::awaitTask(rig.recorder->stop());
    EXPECT_TRUE(rig.lines().contains("screencast frames dropped display=1 count=3")) << rig.lines().join('\n').toStdString();
}

TEST(Recorder, InputTrackOfATake)
{
    using Button = vl::recording::RecordingInputTrack::Button;
    using Phase = vl::recording::RecordingInputTrack::Phase;
    using vl::foundation::KeyModifiers;
    RecorderRig rig;
    rig.options.savesInputTrack = true;
    rig.options.framesPerSecond = 10;
    rig.recorder->insertOverlayWindow(55);
    rig.start();
    EXPECT_EQ(rig.input->starts, 1);
    EXPECT_TRUE(rig.lines().contains("screencast input track started clicks=true shortcuts=true"));
    rig.record(0.5);
    // A release whose press came before the take is kept as a release.
    rig.input->click(Button::right, Phase::up, {10, 10});
    // A press on the program's own control bar and its release elsewhere are both left out.
    rig.input->click(Button::left, Phase::down, {300, 170}, 99u);
    rig.input->click(Button::left, Phase::up, {20, 20});
    // A press on an overlay window is kept, as is one on any other window.
    rig.input->click(Button::left, Phase::down, {160, 90}, 55u);
    rig.input->click(Button::left, Phase::up, {160, 90}, 55u);
    rig.input->press({8, KeyModifiers::of({KeyModifiers::control})});
    rig.input->press({8, KeyModifiers::of({KeyModifiers::control}), true});
    rig.secureInput = true;
    rig.input->press({8, KeyModifiers::of({KeyModifiers::control})});
    rig.secureInput = false;
    rig.record(0.5);
    rig.recorder->pause();
    rig.input->click(Button::left, Phase::down, {1, 1});
    rig.input->press({8, KeyModifiers::of({KeyModifiers::control})});
    rig.advance(1.0);
    rig.recorder->resume();
    rig.input->location = QPointF(320, 180);
    rig.record(0.5);

    const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
    EXPECT_EQ(rig.input->stops, 1);
    EXPECT_FALSE(rig.input->onClick());
    ASSERT_EQ(capture.videos.size(), 1);
    ASSERT_TRUE(capture.videos[0].input);
    EXPECT_EQ(*capture.videos[0].input, capture.folder + "/input-1.json");
    QFile file(*capture.videos[0].input);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto track = vl::recording::RecordingInputTrack::decoded(file.readAll());
    EXPECT_EQ(track.video, "video-1.mov");
    EXPECT_EQ(track.width, 320);
    EXPECT_EQ(track.framesPerSecond, 10);
    EXPECT_TRUE(track.clicksSaved);
    EXPECT_TRUE(track.shortcutsSaved);
    ASSERT_EQ(track.clicks.size(), 3);
    EXPECT_EQ(track.clicks[0].button, Button::right);
    EXPECT_EQ(track.clicks[0].phase, Phase::up);
    EXPECT_NEAR(track.clicks[0].time, 0.5, 0.001);
    EXPECT_EQ(track.clicks[1].phase, Phase::down);
    EXPECT_DOUBLE_EQ(track.clicks[1].x, 160);
    EXPECT_DOUBLE_EQ(track.clicks[1].y, 90);
    ASSERT_EQ(track.shortcuts.size(), 1);
    EXPECT_EQ(track.shortcuts[0].keys, (QStringList{"⌃", "C"}));
    EXPECT_EQ(track.shortcuts[0].name, "Copy");
    // One sample at once, then one per frame interval while recording, none while paused.
    ASSERT_GE(track.pointer.size(), 14);
    EXPECT_LE(track.pointer.size(), 16);
    EXPECT_DOUBLE_EQ(track.pointer.first().time, 0);
    EXPECT_DOUBLE_EQ(track.pointer.last().x, 320);
    // The track keeps times to the millisecond: a sample in the movie's last half millisecond is
    // stored at its rounded end.
    for (const auto& sample : track.pointer)
        EXPECT_LE(sample.time, vl::recording::RecordingInputTrack::roundedTime(capture.videos[0].duration));
    const auto metadata = vl::recording::RecordingMetadata::read(capture.folder + "/meta.json");
    EXPECT_EQ(metadata.videos[0].input, "input-1.json");
}

// A take killed (or stopped by a full disk) keeps its clicks and keys as it keeps the movie's
// fragments: the track is on disk, and kept current, while the take runs.
TEST(Recorder, TheInputTrackIsWrittenAsTheTakeGoes)
{
    using Button = vl::recording::RecordingInputTrack::Button;
    using Phase = vl::recording::RecordingInputTrack::Phase;
    RecorderRig rig;
    rig.options.savesInputTrack = true;
    rig.start();
    rig.record(0.5);
    rig.input->click(Button::left, Phase::down, {160, 90});
    rig.input->click(Button::left, Phase::up, {160, 90});
    rig.record(2.5);
    const QString file = rig.captures() + "/1765800000/input-1.json";
    std::optional<vl::recording::RecordingInputTrack> track;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile read(file);
            if (!read.open(QIODevice::ReadOnly))
                return false;
            try {
                track = vl::recording::RecordingInputTrack::decoded(read.readAll());
            } catch (const std::exception&) {
                return false;
            }
            return track->clicks.size() == 2;
        },
        10000))
        << "no input track with the clicks while recording";
    EXPECT_EQ(rig.recorder->state().kind, vl::recording::RecorderState::Kind::recording);
    EXPECT_EQ(track->video, "video-1.mov");
    EXPECT_NEAR(track->clicks[0].time, 0.5, 0.05);
    EXPECT_EQ(track->clicks[0].button, Button::left);
    ASSERT_FALSE(track->pointer.isEmpty());
    EXPECT_GE(track->pointer.last().time, 1.9);
    // The stop writes the whole track over it.
    const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
    QFile whole(*capture.videos[0].input);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    EXPECT_EQ(vl::recording::RecordingInputTrack::decoded(whole.readAll()).clicks.size(), 2);
}

TEST(Recorder, AClickOrShortcutIsPlacedAtTheTimeItHappenedNotWhenItWasHandedOver)
{
    using Button = vl::recording::RecordingInputTrack::Button;
    using Phase = vl::recording::RecordingInputTrack::Phase;
    using namespace std::chrono_literals;
    RecorderRig rig;
    rig.options.savesInputTrack = true;
    rig.start();
    rig.record(1.0);
    // All three reach the recorder one second into the take.
    rig.input->click(Button::left, Phase::down, {160, 90}, std::nullopt, 300ms);
    rig.input->click(Button::left, Phase::up, {160, 90});
    // Pressed before the take began: not in its track.
    rig.input->click(Button::right, Phase::down, {10, 10}, std::nullopt, 1500ms);
    vl::foundation::KeyPress copy{8, vl::foundation::KeyModifiers::of({vl::foundation::KeyModifiers::control})};
    copy.age = 450ms;
    rig.input->press(copy);
    rig.record(0.5);
    const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
    ASSERT_EQ(capture.videos.size(), 1);
    ASSERT_TRUE(capture.videos[0].input);
    QFile file(*capture.videos[0].input);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto track = vl::recording::RecordingInputTrack::decoded(file.readAll());
    ASSERT_EQ(track.clicks.size(), 2);
    EXPECT_EQ(track.clicks[0].phase, Phase::down);
    EXPECT_NEAR(track.clicks[0].time, 0.7, 0.001);
    EXPECT_EQ(track.clicks[1].phase, Phase::up);
    EXPECT_NEAR(track.clicks[1].time, 1.0, 0.001);
    ASSERT_EQ(track.shortcuts.size(), 1);
    EXPECT_EQ(track.shortcuts[0].name, "Copy");
    EXPECT_NEAR(track.shortcuts[0].time, 0.55, 0.001);
}

TEST(Recorder, InputTrackWithoutKeyListening)
{
    RecorderRig rig;
    rig.options.savesInputTrack = true;
    rig.input->answers = {true, false};
    rig.start();
    rig.record(0.5);
    rig.input->press({8, vl::foundation::KeyModifiers::of({vl::foundation::KeyModifiers::control})});
    rig.record(0.5);
    const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
    EXPECT_TRUE(rig.lines().contains("screencast input track started clicks=true shortcuts=false"));
    ASSERT_TRUE(capture.videos[0].input);
    QFile file(*capture.videos[0].input);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto saved = vl::recording::RecordingInputTrack::Saved::decoded(file.readAll());
    EXPECT_EQ(saved, (vl::recording::RecordingInputTrack::Saved{true, false}));
}

TEST(Recorder, NoInputTrackUnlessAsked)
{
    RecorderRig rig;
    rig.start();
    rig.record(0.5);
    const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
    EXPECT_EQ(rig.input->starts, 0);
    EXPECT_FALSE(capture.videos[0].input);
    EXPECT_FALSE(QFile::exists(capture.folder + "/input-1.json"));
}

// A full disk (here: a folder where meta.json goes) keeps meta.json out: the take is kept and the
// log names the error's class as its readers know it.
TEST(Recorder, AMetaJsonThatCannotBeWrittenIsLoggedByItsErrorsName)
{
    RecorderRig rig;
    rig.start();
    rig.record(0.5);
    ASSERT_TRUE(QDir().mkpath(rig.captures() + "/1765800000/meta.json/x"));
    const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
    EXPECT_EQ(capture.videos.size(), 1);
    EXPECT_TRUE(rig.lines().contains("screencast meta.json not written category=FileError")) << rig.lines().join('\n').toStdString();
}

TEST(Recorder, AnInputTrackThatCannotBeWrittenIsLogged)
{
    RecorderRig rig;
    rig.options.savesInputTrack = true;
    rig.start();
    rig.record(0.5);
    // A folder standing where the track's file goes (in place of the track written so far).
    const QString written = rig.captures() + "/1765800000/input-1.json";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(written); }, 10000));
    ASSERT_TRUE(QFile::remove(written));
    ASSERT_TRUE(QDir().mkpath(written + "/x"));
    const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
    EXPECT_FALSE(capture.videos[0].input);
    EXPECT_TRUE(rig.lines().contains("screencast input track not written count=1"));
}

} // namespace

namespace {

using vl::platform::RecordingFilterPlan;
using Operation = vl::platform::SimulatedRecordingStream::Operation;

// The rig's one display with this program (process 4242) showing window 55.
RecordingContent recorderContentWithOwnWindow(bool listed = true)
{
    RecordingContent content = SimulatedCaptureSystem::generatedContent({QRect(0, 0, 320, 180)});
    if (listed) {
        content.windows.append({55, QRectF(10, 10, 100, 50), 0, 4242, false, true});
        content.applicationProcessIDs.insert(4242);
    }
    return content;
}

void recorderSettle()
{
    QCoreApplication::processEvents();
}

TEST(RecorderStreamUpdates, AnOverlayWindowRebuildsTheFiltersOnce)
{
    RecorderRig rig;
    rig.start();
    rig.record(0.3);
    const auto stream = rig.capture->videoStreams()[0];
    EXPECT_EQ(stream->plan(), RecordingFilterPlan::display(1, std::nullopt, {}));
    rig.capture->setContent(recorderContentWithOwnWindow());
    rig.capture->setOwnWindowNumbers({55});
    rig.recorder->insertOverlayWindow(55);
    recorderSettle();
    rig.recorder->insertOverlayWindow(55);
    recorderSettle();
    EXPECT_EQ(rig.recorder->session()->updates->rebuildAttempts, 1);
    EXPECT_EQ(stream->appliedFilters(), (QList<RecordingFilterPlan>{RecordingFilterPlan::display(1, 4242, {55})}));
    // The same plan again makes no call.
    rig.advance(0.25);
    bool resumed = false;
    auto waiting = vl::test::startTask([&]() -> QCoro::Task<void> {
        co_await rig.recorder->rebuildFilters(rig.recorder->session());
        resumed = true;
    });
    recorderSettle();
    EXPECT_TRUE(resumed);
    EXPECT_EQ(stream->appliedFilters().size(), 1);
    vl::test::awaitTask(rig.recorder->stop());
}

TEST(RecorderStreamUpdates, FailedRebuildsRetryAfterEachDelayThenEveryFiveSeconds)
{
    RecorderRig rig;
    rig.start();
    rig.record(0.3);
    const auto stream = rig.capture->videoStreams()[0];
    rig.capture->setContent(recorderContentWithOwnWindow());
    for (int i = 0; i < 5; ++i)
        stream->failNext(Operation::updateFilter, i < 2 ? RecordingFailure::targetUnavailable : RecordingFailure::captureFailed);
    const auto session = rig.recorder->session();
    bool resumed = false;
    auto waiting = vl::test::startTask([&]() -> QCoro::Task<void> {
        co_await rig.recorder->rebuildFilters(session);
        resumed = true;
    });
    recorderSettle();
    EXPECT_EQ(session->updates->rebuildAttempts, 1);
    // The retries come 0.2, 0.5 and 1.0 s after each failure; waiters are released at the fourth.
    const std::pair<int, int> delays[] = {{190, 1}, {10, 2}, {490, 2}, {10, 3}, {990, 3}, {10, 4}};
    for (const auto& [ms, attempts] : delays) {
        rig.scheduler.advance(std::chrono::milliseconds(ms));
        recorderSettle();
        EXPECT_EQ(session->updates->rebuildAttempts, attempts) << ms;
        EXPECT_EQ(resumed, attempts >= 4) << ms;
    }
    EXPECT_EQ(rig.lines().filter("screencast filter rebuild failing").size(), 1);
    EXPECT_TRUE(rig.lines().contains("screencast filter rebuild failing category=captureFailed attempts=4"));
    // With the fast retries used up a new request returns at once.
    bool atOnce = false;
    auto second = vl::test::startTask([&]() -> QCoro::Task<void> {
        co_await rig.recorder->rebuildFilters(session);
        atOnce = true;
    });
    EXPECT_TRUE(atOnce);
    rig.scheduler.advance(std::chrono::milliseconds(4990));
    recorderSettle();
    EXPECT_EQ(session->updates->rebuildAttempts, 4);
    rig.scheduler.advance(std::chrono::milliseconds(10));
    recorderSettle();
    EXPECT_EQ(session->updates->rebuildAttempts, 5);
    rig.scheduler.advance(std::chrono::milliseconds(5000));
    recorderSettle();
    EXPECT_EQ(session->updates->rebuildAttempts, 6);
    EXPECT_TRUE(rig.lines().contains("screencast filter rebuild recovered category=targetUnavailable attempts=6"));
    EXPECT_EQ(stream->plan(), RecordingFilterPlan::display(1, 4242, {}));
    EXPECT_EQ(rig.recorder->state(), RecorderState::recording());
    vl::test::awaitTask(rig.recorder->stop());
}

TEST(RecorderStreamUpdates, StoppingReleasesAWaitingCaller)
{
    RecorderRig rig;
    rig.start();
    rig.record(0.3);
    rig.capture->setContent(recorderContentWithOwnWindow());
    rig.capture->setContentFailure(RecordingFailure::captureFailed);
    bool resumed = false;
    auto waiting = vl::test::startTask([&]() -> QCoro::Task<void> {
        co_await rig.recorder->rebuildFilters(rig.recorder->session());
        resumed = true;
    });
    recorderSettle();
    EXPECT_FALSE(resumed);
    rig.capture->setContentFailure(std::nullopt);
    vl::test::awaitTask(rig.recorder->stop());
    EXPECT_TRUE(resumed);
    // The retry still scheduled finds the take over and does nothing.
    rig.scheduler.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(rig.recorder->state(), RecorderState::idle());
}

TEST(RecorderStreamUpdates, AControlWindowNotYetListedIsReadAgainTwentyTimesThenLoggedOnce)
{
    // The take shows the recording controls; the control bar (window 60) is on screen but the
    // capture does not list it.
    RecorderRig rig;
    rig.options.ownWindows.showsControls = true;
    rig.capture->setOwnWindowNumbers({60});
    rig.capture->setInterfaceWindows({{60}, {}});
    const RecordingContent unlisted = SimulatedCaptureSystem::generatedContent({QRect(0, 0, 320, 180)});
    RecordingContent listed = unlisted;
    listed.windows.append({60, QRectF(100, 150, 120, 24), 1, 4242, true, true});
    listed.applicationProcessIDs.insert(4242);
    rig.capture->setContent(unlisted);
    rig.start();
    const auto ticks = [&](int count) {
        for (int i = 0; i < count; ++i) {
            rig.record(0.25);
            recorderSettle();
        }
    };
    const auto given = [&] { return rig.lines().filter(QStringLiteral("screencast recording window unlisted")); };
    const QString line = QStringLiteral("screencast recording window unlisted after rereads count=1");
    // The start's read, then twenty more, one a tick; the line with the twentieth; then nothing
    // more.
    ticks(40);
    EXPECT_EQ(rig.capture->contentRequests(), 1 + 20);
    EXPECT_EQ(given(), QStringList{line});

    // Listed at last (read again because another window of the program came): the count starts
    // over, and a control window unlisted again gets its twenty reads again.
    rig.capture->setContent(listed);
    rig.capture->setOwnWindowNumbers({60, 61});
    ticks(1);
    EXPECT_EQ(rig.capture->contentRequests(), 22);
    ticks(4);
    EXPECT_EQ(rig.capture->contentRequests(), 22) << "read again with nothing missing";
    rig.capture->setContent(unlisted);
    rig.capture->setOwnWindowNumbers({60});
    ticks(40);
    EXPECT_EQ(rig.capture->contentRequests(), 22 + 1 + 20);
    EXPECT_EQ(given(), (QStringList{line, line}));
    EXPECT_EQ(rig.recorder->state(), RecorderState::recording());
    vl::test::awaitTask(rig.recorder->stop());
}

TEST(RecorderStreamUpdates, TheTickRebuildsWhenOwnWindowsChange)
{
    RecorderRig rig;
    rig.start();
    rig.record(0.3);
    const auto stream = rig.capture->videoStreams()[0];
    const auto session = rig.recorder->session();
    rig.advance(0.25);
    recorderSettle();
    const int before = session->updates->rebuildAttempts;
    rig.capture->setContent(recorderContentWithOwnWindow());
    rig.capture->setOwnWindowNumbers({55});
    rig.advance(0.25);
    recorderSettle();
    EXPECT_EQ(session->updates->rebuildAttempts, before + 1);
    EXPECT_EQ(stream->plan(), RecordingFilterPlan::display(1, 4242, {}));
    rig.advance(0.25);
    recorderSettle();
    EXPECT_EQ(session->updates->rebuildAttempts, before + 1);
    vl::test::awaitTask(rig.recorder->stop());
}

// A window take of window 77 (process 100) with this program's overlay window 55 kept in it.
struct RecorderWindowTake {
    RecorderRig rig;
    RecordingContent content = SimulatedCaptureSystem::generatedContent({QRect(0, 0, 320, 180), QRect(320, 0, 320, 180)});
    std::shared_ptr<SimulatedRecordingStream> stream;

    RecorderWindowTake()
    {
        content.windows.append({55, QRectF(30, 30, 40, 40), 0, 4242, false, true});
        content.windows.append({77, QRectF(20, 20, 200, 100), 0, 100, false, true});
        content.applicationProcessIDs = {100, 4242};
        rig.capture->setContent(content);
        rig.capture->setOwnWindowNumbers({55});
        rig.capture->setWindowFrame(77, QRectF(20, 20, 200, 100));
        rig.recorder->insertOverlayWindow(55);
        rig.start(RecordingTarget::forWindow(77));
        stream = rig.capture->videoStreams()[0];
    }
};

// Makes the real writers, and runs `duringStart` as the first is made (the start is then past
// its plan and not yet recording).
class RecorderOverlayDuringStartWriters final : public vl::recording::RecordingWriterFactory {
public:
    explicit RecorderOverlayDuringStartWriters(std::function<void()> duringStart)
        : m_duringStart(std::move(duringStart))
    {
    }
    std::shared_ptr<vl::recording::RecordingMovieWriting> makeWriter(const vl::recording::RecordingMovieWriterSettings& settings,
                                                                     std::function<void()> onFailure) override
    {
        if (m_duringStart)
            std::exchange(m_duringStart, nullptr)();
        return m_real->makeWriter(settings, std::move(onFailure));
    }
    QCoro::Task<void> mixDown(QString from, QString to) override { return m_real->mixDown(from, to); }

private:
    std::function<void()> m_duringStart;
    std::shared_ptr<vl::recording::RecordingWriterFactory> m_real =
        std::make_shared<vl::recording::MediaRecordingWriterFactory>(std::make_shared<vl::platform::LibavMediaSystem>());
};

TEST(RecorderStreamUpdates, AnOverlayThatComesWhileTheTakeStartsIsInItsFilterRightAfterTheStart)
{
    RecorderRig rig;
    RecordingContent content = SimulatedCaptureSystem::generatedContent({QRect(0, 0, 320, 180)});
    content.windows.append({55, QRectF(30, 30, 40, 40), 1, 4242, true, true});
    content.applicationProcessIDs.insert(4242);
    rig.capture->setContent(content);
    rig.capture->setOwnWindowNumbers({55});
    vl::recording::RecorderDependencies dependencies;
    dependencies.system = rig.capture;
    dependencies.writers = std::make_shared<RecorderOverlayDuringStartWriters>([&rig] { rig.recorder->insertOverlayWindow(55); });
    dependencies.scheduler = &rig.scheduler;
    dependencies.hostClock = rig.clock;
    dependencies.now = [] { return QDateTime::fromSecsSinceEpoch(1765800000, Qt::UTC); };
    dependencies.ownProcessID = 4242;
    rig.recorder = std::make_unique<Recorder>(dependencies);
    rig.start(RecordingTarget::forDisplay(1), {});
    const auto stream = rig.capture->videoStreams()[0];
    // Planned before the overlay came (the program's windows all left out), and taken in at once, not at the next look at the program's windows a quarter second later.
    recorderSettle();
    EXPECT_EQ(stream->plan(), vl::recording::RecordingFilterPlan::display(1, 4242, {55}));
    rig.record(0.3);
    vl::test::awaitTask(rig.recorder->stop());
}

TEST(RecorderStreamUpdates, RemovingAnOverlayHoldsFramesUntilACleanFilterIsApplied)
{
    RecorderWindowTake take;
    EXPECT_EQ(take.stream->plan(), RecordingFilterPlan::includingWindows(1, {55, 77}));
    const auto session = take.rig.recorder->session();
    EXPECT_FALSE(session->router->isHolding(0));
    // The narrowing and the first rebuild fail: the frames stay held, the plan as it was.
    take.stream->failNext(Operation::updateFilter, RecordingFailure::captureFailed);
    take.stream->failNext(Operation::updateFilter, RecordingFailure::captureFailed);
    take.rig.recorder->removeOverlayWindow(55);
    recorderSettle();
    EXPECT_TRUE(session->router->isHolding(0));
    EXPECT_EQ(take.stream->plan(), RecordingFilterPlan::includingWindows(1, {55, 77}));
    // The retry 0.2 s later applies the clean filter and lets frames through again.
    take.rig.scheduler.advance(std::chrono::milliseconds(200));
    recorderSettle();
    EXPECT_EQ(take.stream->plan(), RecordingFilterPlan::includingWindows(1, {77}));
    EXPECT_FALSE(session->router->isHolding(0));
    // Inserting an overlay never starts a hold.
    take.rig.recorder->insertOverlayWindow(56);
    recorderSettle();
    EXPECT_FALSE(session->router->isHolding(0));
    take.rig.record(0.3);
    vl::test::awaitTask(take.rig.recorder->stop());
}

TEST(RecorderStreamUpdates, AHeldWindowStreamEndsTheTakeWhenTheRetriesAreUsedUp)
{
    RecorderWindowTake take;
    std::optional<RecordingFailure> endedWith;
    take.rig.recorder->onEndedEarly = [&](std::optional<RecordingCapture>, RecordingFailure failure) { endedWith = failure; };
    take.rig.record(0.3);
    for (int i = 0; i < 10; ++i)
        take.stream->failNext(Operation::updateFilter, RecordingFailure::captureFailed);
    take.rig.recorder->removeOverlayWindow(55);
    recorderSettle();
    EXPECT_TRUE(take.rig.recorder->session()->router->isHolding(0));
    for (int ms : {200, 500, 1000}) {
        take.rig.scheduler.advance(std::chrono::milliseconds(ms));
        recorderSettle();
    }
    const QDeadlineTimer deadline(60000);
    while (!endedWith && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(endedWith, RecordingFailure::captureFailed);
    EXPECT_TRUE(take.rig.lines().contains(
        "screencast filter rebuild failed with frames held back category=captureFailed attempts=4"));
    EXPECT_TRUE(take.rig.lines().filter("screencast filter rebuild failing").isEmpty());
}

// The window stays where the content found it at the start: following it changes nothing, from
// the first look on; the first move is the first change the stream gets.
TEST(RecorderStreamUpdates, AWindowThatStaysWhereItStartedIsNeverReconfigured)
{
    RecorderWindowTake take;
    const auto configurations = [&] {
        int count = 0;
        for (const auto& call : take.stream->calls())
            count += call.operation == Operation::updateConfiguration;
        return count;
    };
    ASSERT_EQ(configurations(), 0);
    // A third of a second of frames: the window is looked at every 50 ms meanwhile.
    take.rig.record(0.3);
    recorderSettle();
    EXPECT_EQ(configurations(), 0) << "an unchanged frame was applied again";
    EXPECT_TRUE(take.stream->appliedSourceRects().isEmpty());
    take.rig.capture->setWindowFrame(77, QRectF(24, 20, 200, 100));
    take.rig.advance(0.05);
    recorderSettle();
    EXPECT_EQ(configurations(), 1);
    EXPECT_EQ(take.stream->appliedSourceRects(), QList<QRectF>{QRectF(24, 20, 200, 100)});
    take.rig.record(0.3);
    vl::test::awaitTask(take.rig.recorder->stop());
}

TEST(RecorderStreamUpdates, TheRecordedWindowIsFollowed)
{
    RecorderWindowTake take;
    take.rig.record(0.3);
    const QList<QRectF> before = take.stream->appliedSourceRects();
    take.rig.capture->setWindowFrame(77, QRectF(40, 30, 200, 100));
    take.rig.advance(0.05);
    recorderSettle();
    ASSERT_EQ(take.stream->appliedSourceRects().size(), before.size() + 1);
    EXPECT_EQ(take.stream->appliedSourceRects().last(), QRectF(40, 30, 200, 100));
    EXPECT_EQ(take.rig.recorder->captureRects().value(0).frame, QRectF(40, 30, 200, 100));
    // A frame below 2 points is ignored; an unchanged frame makes no call.
    take.rig.capture->setWindowFrame(77, QRectF(40, 30, 1, 100));
    take.rig.advance(0.05);
    take.rig.capture->setWindowFrame(77, QRectF(40, 30, 200, 100));
    take.rig.advance(0.05);
    recorderSettle();
    EXPECT_EQ(take.stream->appliedSourceRects().size(), before.size() + 1);

    // Four failed updates give up with one error line; a later move starts again.
    for (int i = 0; i < 4; ++i)
        take.stream->failNext(Operation::updateConfiguration, RecordingFailure::captureFailed);
    take.rig.capture->setWindowFrame(77, QRectF(60, 30, 200, 100));
    take.rig.advance(0.05);
    for (int ms : {200, 500, 1000, 2000}) {
        take.rig.scheduler.advance(std::chrono::milliseconds(ms));
        recorderSettle();
    }
    int failedCalls = 0;
    for (const auto& call : take.stream->calls())
        failedCalls += call.operation == Operation::updateConfiguration && call.failed;
    EXPECT_EQ(failedCalls, 4);
    EXPECT_EQ(take.rig.lines().filter("screencast window follow failed").size(), 1);
    EXPECT_TRUE(take.rig.lines().contains("screencast window follow failed category=captureFailed"));
    take.rig.capture->setWindowFrame(77, QRectF(80, 30, 200, 100));
    take.rig.advance(0.05);
    recorderSettle();
    EXPECT_EQ(take.stream->appliedSourceRects().last(), QRectF(80, 30, 200, 100));
    // Most of the window on the second display: a full rebuild moves the filter there.
    take.rig.capture->setWindowFrame(77, QRectF(300, 30, 200, 100));
    RecordingContent moved = take.content;
    moved.windows[1].frame = QRectF(300, 30, 200, 100);
    take.rig.capture->setContent(moved);
    take.rig.advance(0.05);
    recorderSettle();
    EXPECT_EQ(take.stream->plan(), RecordingFilterPlan::includingWindows(2, {55, 77}));
    take.rig.record(0.3);
    vl::test::awaitTask(take.rig.recorder->stop());
}

class RecorderRigActivities final : public vl::platform::ProcessActivities {
public:
    QStringList reasons;
    std::weak_ptr<vl::platform::ProcessActivity> last;
    std::shared_ptr<vl::platform::ProcessActivity> begin(const QString& reason) override
    {
        reasons.append(reason);
        auto token = std::make_shared<vl::platform::ProcessActivity>();
        last = token;
        return token;
    }
};

TEST(Recorder, ATakesMixdownIsMadeAsItRecordsSoThatTheStopHasOnlyItsEndLeft)
{
    RecorderRig rig;
    rig.start();
    // Six seconds of pictures of noise (the encoder's 2 Mbit/s) and both sounds: the movie's
    // first fragments are mixed down while the take goes on, and libav writes the copy in blocks
    // of 256 kB.
    const QList<QImage> pictures{vl::recording::test::noisePicture({320, 180}, 1), vl::recording::test::noisePicture({320, 180}, 2),
                                 vl::recording::test::noisePicture({320, 180}, 3)};
    qint64 audioFrame = 0;
    for (int i = 0; i < 600; ++i) {
        const double t = rig.clock->now();
        if (i % 3 == 0) {
            for (const auto& stream : rig.capture->videoStreams())
                stream->deliverVideo(t, pictures[(i / 3) % 3]);
        }
        for (const auto& stream : rig.capture->audioStreams()) {
            stream->deliverAudio(RecordingAudioSource::microphone, recorderTone(1, audioFrame, 480, 0.3), t);
            stream->deliverAudio(RecordingAudioSource::systemAudio, recorderTone(2, audioFrame, 480, 0.2), t);
        }
        audioFrame += 480;
        rig.advance(0.01);
    }
    const QString folder = rig.captures() + "/1765800000";
    const QString partial = folder + "/.video-1-mixdown.mp4.partial";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 512 * 1024; }, 60000))
        << QFileInfo(partial).size() << " " << QFileInfo(folder + "/video-1.mov").size();
    EXPECT_FALSE(QFile::exists(folder + "/video-1-mixdown.mp4"));

    rig.record(0.5);
    const RecordingCapture capture = vl::test::awaitTask(rig.recorder->stop());
    ASSERT_EQ(capture.videos.size(), 1);
    ASSERT_TRUE(capture.videos[0].mixdown);
    EXPECT_EQ(*capture.videos[0].mixdown, folder + "/video-1-mixdown.mp4");
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_EQ(vl::recording::RecordingMetadata::read(folder + "/meta.json").videos[0].mixdown, "video-1-mixdown.mp4");
    // One track holding the sound of the whole take.
    vl::platform::LibavMediaSystem media;
    EXPECT_EQ(media.audioTrackCount(*capture.videos[0].mixdown), 1);
    EXPECT_NEAR(media.openAudioTrack(*capture.videos[0].mixdown, 0)->duration(), capture.duration, 0.1);
}

TEST(Recorder, AnActivityIsHeldWhileATakeRecords)
{
    for (bool discard : {false, true}) {
        RecorderRig rig;
        auto activities = std::make_shared<RecorderRigActivities>();
        vl::recording::RecorderDependencies dependencies;
        dependencies.system = rig.capture;
        dependencies.writers = std::make_shared<vl::recording::MediaRecordingWriterFactory>(
            std::make_shared<vl::platform::LibavMediaSystem>());
        dependencies.scheduler = &rig.scheduler;
        dependencies.hostClock = rig.clock;
        dependencies.activities = activities;
        rig.recorder = std::make_unique<Recorder>(dependencies);
        rig.start();
        EXPECT_EQ(activities->reasons, QStringList{"Recording the screen"});
        EXPECT_FALSE(activities->last.expired());
        rig.record(0.3);
        if (discard)
            vl::test::awaitTask(rig.recorder->discard());
        else
            vl::test::awaitTask(rig.recorder->stop());
        EXPECT_TRUE(activities->last.expired()) << discard;
    }
}

} // namespace
