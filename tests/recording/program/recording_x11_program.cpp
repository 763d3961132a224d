// vl_recording_x11_tests: runs one take through the real recorder, over the simulated capture (a
// generated desktop whose scene changes when asked, a raw file as microphone, a sine as the
// computer's sound) or the system's X11 and PulseAudio capture, and prints what it wrote. Built
// with the tests only; the desktop tests drive it and judge its output.
//
// Lines on standard output, one event each: "recording", "paused", "resumed", "stopping",
// "discarded", "failed <category>", and at the end "result <JSON>" with the take folder, its files,
// the capture, meta.json, the input tracks, the transcript, the screen changes, the capture context
// and, per movie, the frames its writer was handed outside pauses, the frames it dropped and the
// frames that showed a click ring where one was expected.
//
// The simulated screen delivers its frames on a thread of its own, as a real capture does, one
// for every frame interval of the take's clock; the take starts once the event loop runs, so that
// what Qt does when its loop first starts (the accessibility bridge, a session bus) is done by then.
#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/applications/linux/gio_application_catalog.h"
#include "platform/capture/host_clock.h"
#include "platform/capture/linux/x11_recording_capture_system.h"
#include "platform/capture/simulated_capture_system.h"
#include "platform/input/linux/input_backend_factory.h"
#include "platform/input/linux/keyboard_layout_factory.h"
#include "platform/input/pointer_event_monitor.h"
#include "platform/media/linux/libav_media_system.h"
#include "platform/speech/linux/pocketsphinx_recognizer.h"
#include "platform/workspace/linux/desktop_workspace.h"
#include "recording/engine/context/recording_capture_context_reader.h"
#include "recording/engine/input/system_recording_input.h"
#include "recording/engine/recorder/recorder.h"
#include "recording/engine/scan/screen_scan.h"
#include "recording/engine/transcript/recording_transcriber.h"
#include "recording/engine/transcript/sample_recording_speech.h"
#include "support/clock.h"
#include "support/qt_scheduler.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRasterWindow>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include <csignal>

#include <execinfo.h>
#include <poll.h>
#include <unistd.h>

namespace {

using namespace vl;
using recording::RecordingAudioSource;

struct ProgramOptions {
    QString capture = QStringLiteral("simulated");
    QString folder;
    QSize size{1280, 720};
    int fps = 30;
    std::optional<double> sceneChange;
    QString microphoneFile;
    double microphoneAt = 0.5;
    std::optional<double> systemSine;
    bool microphone = false;
    bool systemAudio = false;
    bool inputTrack = false;
    bool cursor = true;
    bool clicks = false;
    std::optional<std::pair<double, double>> pause;
    double stopAt = 5;
    // The take stops no sooner than a line (or the end) on the standard input: the test says so
    // once what the take must hold has been made, late as a loaded machine may run it.
    bool stopWhenTold = false;
    std::optional<double> discardAt;
    std::optional<quint32> window;
    bool transcript = false;
    bool scan = false;
    // A window of this program's own, shown before the take, which the take leaves out.
    std::optional<QRect> ownWindow;
    // Read the capture context (front application, page address) as the take starts.
    bool context = false;
    // A desktop point where a click is expected: the frames the writers are handed are looked at
    // for its ring.
    std::optional<QPoint> ringProbe;
};

// Whether a frame shows a click ring about `at`: pixels unlike the ground 60 pixels to the left,
// within the ring's radii (12 to 32, with its pen), both left of the point and above it, where the
// arrow cursor (drawn down and to the right of the pointer) never is.
bool showsRingAt(const QImage& frame, QPoint at)
{
    const QPoint groundAt = at - QPoint(60, 0);
    if (!frame.rect().contains(groundAt) || !frame.rect().contains(at - QPoint(0, 40)))
        return false;
    const QRgb ground = frame.pixel(groundAt);
    const auto ringOnRay = [&](QPoint step) {
        for (int r = 9; r <= 36; ++r) {
            const QRgb p = frame.pixel(at + step * r);
            if (std::abs(qRed(p) - qRed(ground)) > 40 || std::abs(qGreen(p) - qGreen(ground)) > 40
                || std::abs(qBlue(p) - qBlue(ground)) > 40)
                return true;
        }
        return false;
    };
    return ringOnRay(QPoint(-1, 0)) && ringOnRay(QPoint(0, -1));
}

// A window of the program, filled with magenta: whatever the take shows where it lies is what
// lies beneath it.
class OwnWindow final : public QRasterWindow {
public:
    OwnWindow() { setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), QColor(255, 0, 255));
    }
};

void say(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString sourceName(RecordingAudioSource source)
{
    return source == RecordingAudioSource::microphone ? QStringLiteral("microphone") : QStringLiteral("systemAudio");
}

// Feeds the simulated streams from the take's clock: a frame per interval, and the audio due
// since the last feed (the raw microphone file from its start time, silence around it; the sine).
class SimulatedFeed {
public:
    SimulatedFeed(platform::SimulatedCaptureSystem& system, const ProgramOptions& options, platform::HostClock& clock)
        : m_system(system), m_options(options), m_clock(clock)
    {
        if (!options.microphoneFile.isEmpty()) {
            QFile file(options.microphoneFile);
            if (file.open(QIODevice::ReadOnly))
                m_speech = file.readAll();
        }
    }

    ~SimulatedFeed() { end(); }

    void begin(double origin)
    {
        m_origin = origin;
        m_audioAt = origin;
        m_delivered = origin - 1.0 / std::max(1, m_options.fps);
        m_audio.setInterval(20);
        QObject::connect(&m_audio, &QTimer::timeout, [this] { audio(); });
        m_audio.start();
        // The scenes drawn once: drawing a desktop costs more than a frame interval on a loaded machine.
        for (int scene = 0; scene < 2; ++scene)
            m_scenes.append(platform::SimulatedCaptureSystem::generatedDesktop(m_options.size, scene));
        m_video = std::thread([this, streams = m_system.videoStreams()] { deliverFrames(streams); });
    }
    void end()
    {
        m_audio.stop();
        m_ending = true;
        if (m_video.joinable())
            m_video.join();
    }
    // Whether every frame due by `now` has been delivered. A real capture has captured them by the
    // time the take pauses or stops; this thread, on a loaded machine, may not have had its turn.
    bool deliveredUntil(double now) const
    {
        return m_ending || m_delivered.load() + 1.0 / std::max(1, m_options.fps) > now;
    }

private:
    // Frame n is due at origin + n / fps and stamped so; a thread that wakes late delivers every
    // frame it owes, as a capture's queue hands on what it captured meanwhile.
    void deliverFrames(QList<std::shared_ptr<platform::SimulatedRecordingStream>> streams)
    {
        const double interval = 1.0 / std::max(1, m_options.fps);
        qint64 next = 0;
        while (!m_ending) {
            const double now = m_clock.now();
            for (; m_origin + double(next) * interval <= now && !m_ending; ++next) {
                const double due = m_origin + double(next) * interval;
                const QImage& image = m_scenes.value(std::min<qsizetype>(m_system.sceneAt(due), m_scenes.size() - 1));
                for (const auto& stream : streams)
                    stream->deliverVideo(due, image);
                m_delivered = due;
            }
            const double wait = m_origin + double(next) * interval - m_clock.now();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.05)));
        }
    }

    void audio()
    {
        const double now = m_clock.now();
        constexpr int rate = 48000;
        const qint64 from = std::llround((m_audioAt - m_origin) * rate);
        const qint64 to = std::llround((now - m_origin) * rate);
        if (to <= from)
            return;
        const qint64 count = to - from;
        platform::AudioBuffer microphone{{16000, 1, platform::AudioSampleType::int16}, {}};
        platform::AudioBuffer system{{double(rate), 2, platform::AudioSampleType::float32}, {}};
        // The microphone at 16 kHz, as the raw file is: a third of the frames.
        const qint64 micFrom = from / 3;
        const qint64 micTo = to / 3;
        const qint64 speechStart = std::llround(m_options.microphoneAt * 16000);
        microphone.bytes.resize((micTo - micFrom) * 2);
        auto* mic = reinterpret_cast<qint16*>(microphone.bytes.data());
        for (qint64 i = micFrom; i < micTo; ++i) {
            const qint64 at = (i - speechStart) * 2;
            mic[i - micFrom] = at >= 0 && at + 1 < m_speech.size() ? *reinterpret_cast<const qint16*>(m_speech.constData() + at) : 0;
        }
        system.bytes.resize(count * 2 * 4);
        auto* out = reinterpret_cast<float*>(system.bytes.data());
        const double amplitude = m_options.systemSine.value_or(0);
        for (qint64 i = 0; i < count; ++i) {
            const float v = float(amplitude * std::sin(2 * M_PI * 440.0 * double(from + i) / rate));
            out[2 * i] = v;
            out[2 * i + 1] = v;
        }
        for (const auto& stream : m_system.audioStreams()) {
            if (micTo > micFrom && m_options.microphone)
                stream->deliverAudio(RecordingAudioSource::microphone, microphone, m_origin + double(micFrom) / 16000);
            if (m_options.systemAudio)
                stream->deliverAudio(RecordingAudioSource::systemAudio, system, m_audioAt);
        }
        m_audioAt = m_origin + double(to) / rate;
    }

    platform::SimulatedCaptureSystem& m_system;
    const ProgramOptions& m_options;
    platform::HostClock& m_clock;
    QByteArray m_speech;
    double m_origin = 0;
    double m_audioAt = 0;
    QList<QImage> m_scenes;
    std::atomic<bool> m_ending = false;
    // The due time of the last frame delivered.
    std::atomic<double> m_delivered = -1e9;
    std::thread m_video;
    QTimer m_audio;
};

// What each movie's writer was handed: the frames outside the take's pauses (from its first
// frame on), and what its finish says it dropped. Every such frame is in the movie or dropped.
class FrameCount {
public:
    explicit FrameCount(std::optional<QPoint> ringProbe) : m_ringProbe(ringProbe) {}
    void handed(const platform::CapturedVideoFrame& frame)
    {
        const double handedAt = platform::hostTimeNow();
        std::lock_guard lock(m_lock);
        // A turn the capture had no new picture for shows the one before again, the same image: a
        // busy machine that kept the capture from its turns makes them up late with the picture
        // taken before. Such a picture was taken when it was first handed on, not at its turn.
        const bool repeat = m_lastKey && *m_lastKey == frame.image.cacheKey();
        m_lastKey = frame.image.cacheKey();
        m_handed.append({frame.hostTime, handedAt, repeat});
        // The rings a picture was drawn with, at the turn it was first handed on for.
        if (!repeat && m_ringProbe && showsRingAt(frame.image, *m_ringProbe))
            m_ringTimes.append(frame.hostTime);
    }
    void pause(double t)
    {
        std::lock_guard lock(m_lock);
        m_pausedSince = t;
    }
    void resume(double t)
    {
        std::lock_guard lock(m_lock);
        if (m_pausedSince)
            m_pauses.append({*std::exchange(m_pausedSince, std::nullopt), t});
    }
    void finished(qint64 dropped)
    {
        std::lock_guard lock(m_lock);
        m_dropped = dropped;
    }
    QJsonObject describe() const
    {
        std::lock_guard lock(m_lock);
        qint64 counted = 0;
        // Where the handed frames (host times) leave out more than an interval, for a failure's message.
        QJsonArray gaps;
        std::optional<double> previous;
        // Each frame handed on: its turn, when it reached the writer, and whether it shows the
        // picture of the frame before again.
        QJsonArray frames;
        for (const Handed& handed : m_handed) {
            frames.append(QJsonArray{handed.turn, handed.at, handed.repeat});
            const double t = handed.turn;
            bool paused = m_pausedSince && t >= *m_pausedSince;
            for (const auto& [from, to] : m_pauses)
                paused = paused || (t >= from && t < to);
            counted += paused ? 0 : 1;
            if (!paused && previous && t - *previous > 0.05)
                gaps.append(QJsonArray{*previous, t});
            if (!paused)
                previous = t;
        }
        QJsonObject described{{"handedFrames", double(counted)}, {"droppedFrames", double(m_dropped)}, {"gaps", gaps},
                              {"frames", frames}};
        if (!m_handed.isEmpty()) {
            described["firstHanded"] = m_handed.first().turn;
            described["lastHanded"] = m_handed.last().turn;
        }
        QJsonArray pauses;
        for (const auto& [from, to] : m_pauses)
            pauses.append(QJsonArray{from, to});
        described["pauses"] = pauses;
        if (m_ringProbe) {
            // The host times of the frames with the ring, and how long it showed.
            described["ringFrames"] = double(m_ringTimes.size());
            described["ringSeconds"] = m_ringTimes.isEmpty() ? 0.0 : m_ringTimes.last() - m_ringTimes.first();
        }
        return described;
    }

private:
    const std::optional<QPoint> m_ringProbe;
    mutable std::mutex m_lock;
    struct Handed {
        double turn = 0;
        double at = 0;
        bool repeat = false;
    };
    QList<Handed> m_handed;
    QList<double> m_ringTimes;
    std::optional<qint64> m_lastKey;
    QList<std::pair<double, double>> m_pauses;
    std::optional<double> m_pausedSince;
    qint64 m_dropped = 0;
};

QCoro::Task<recording::RecordingWriterResult> finishCounted(std::shared_ptr<recording::RecordingMovieWriting> writer,
                                                            std::shared_ptr<FrameCount> count, double end)
{
    const recording::RecordingWriterResult result = co_await writer->finish(end);
    count->finished(result.droppedFrames);
    co_return result;
}

// The real writers, counted.
class CountedWriterFactory final : public recording::RecordingWriterFactory {
public:
    CountedWriterFactory(std::shared_ptr<recording::RecordingWriterFactory> real, std::optional<QPoint> ringProbe)
        : m_real(std::move(real)), m_ringProbe(ringProbe)
    {
    }
    std::shared_ptr<recording::RecordingMovieWriting> makeWriter(const recording::RecordingMovieWriterSettings& settings,
                                                                 std::function<void()> onFailure) override
    {
        auto count = std::make_shared<FrameCount>(m_ringProbe);
        m_counts.insert(settings.file, count);
        return std::make_shared<Writer>(m_real->makeWriter(settings, std::move(onFailure)), count);
    }
    QCoro::Task<void> mixDown(QString from, QString to) override { return m_real->mixDown(from, to); }
    // The take's mixdown made as its movie is written, as in the program (its memory and CPU
    // belong to what a take costs).
    void followMixdown(QString from, QString to) override { m_real->followMixdown(from, to); }
    void cancelMixdowns() override { m_real->cancelMixdowns(); }
    std::shared_ptr<FrameCount> count(const QString& file) const { return m_counts.value(file); }

private:
    class Writer final : public recording::RecordingMovieWriting {
    public:
        Writer(std::shared_ptr<recording::RecordingMovieWriting> real, std::shared_ptr<FrameCount> count)
            : m_real(std::move(real)), m_count(std::move(count))
        {
        }
        QString fileURL() const override { return m_real->fileURL(); }
        int pixelWidth() const override { return m_real->pixelWidth(); }
        int pixelHeight() const override { return m_real->pixelHeight(); }
        QList<RecordingAudioSource> audioSources() const override { return m_real->audioSources(); }
        void appendVideo(const platform::CapturedVideoFrame& frame) override
        {
            m_count->handed(frame);
            m_real->appendVideo(frame);
        }
        void appendAudio(const platform::CapturedAudio& buffer, RecordingAudioSource source) override
        {
            m_real->appendAudio(buffer, source);
        }
        void pause(double t) override
        {
            m_count->pause(t);
            m_real->pause(t);
        }
        void resume(double t) override
        {
            m_count->resume(t);
            m_real->resume(t);
        }
        void switchAudioSource(RecordingAudioSource source, bool on, double t) override
        {
            m_real->switchAudioSource(source, on, t);
        }
        void catchUpAudio(double t) override { m_real->catchUpAudio(t); }
        QCoro::Task<recording::RecordingWriterResult> finish(double end) override { return finishCounted(m_real, m_count, end); }
        QCoro::Task<void> cancel() override { return m_real->cancel(); }

    private:
        std::shared_ptr<recording::RecordingMovieWriting> m_real;
        std::shared_ptr<FrameCount> m_count;
    };
    std::shared_ptr<recording::RecordingWriterFactory> m_real;
    std::optional<QPoint> m_ringProbe;
    QHash<QString, std::shared_ptr<FrameCount>> m_counts;
};

QJsonValue readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonValue();
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

QCoro::Task<QJsonObject> describeTake(const recording::RecordingCapture& capture, const ProgramOptions& options,
                                      const CountedWriterFactory& writers, double mainThreadLongestStall)
{
    QJsonObject result;
    result["folder"] = capture.folder;
    QJsonArray files;
    for (const QFileInfo& info : QDir(capture.folder).entryInfoList(QDir::Files, QDir::Name))
        files.append(QJsonObject{{"name", info.fileName()}, {"size", double(info.size())}});
    result["files"] = files;
    result["duration"] = capture.duration;
    if (capture.endedEarly)
        result["endedEarly"] = platform::toString(*capture.endedEarly);
    // How long the main thread went without running its take loop (a diagnostic, not a verdict).
    result["mainThreadLongestStall"] = mainThreadLongestStall;
    QJsonArray videos;
    QJsonArray inputs;
    for (const recording::RecordingVideo& video : capture.videos) {
        QJsonArray tracks;
        for (RecordingAudioSource source : video.audioTracks)
            tracks.append(sourceName(source));
        QJsonObject described{{"file", video.file},
                              {"mixdown", video.mixdown.value_or(QString())},
                              {"width", video.pixelWidth},
                              {"height", video.pixelHeight},
                              {"audioTracks", tracks},
                              {"duration", video.duration},
                              {"input", video.input.value_or(QString())}};
        if (const auto count = writers.count(video.file)) {
            const QJsonObject counted = count->describe();
            for (auto it = counted.begin(); it != counted.end(); ++it)
                described.insert(it.key(), it.value());
        }
        videos.append(described);
        if (video.input)
            inputs.append(readJsonFile(*video.input));
    }
    result["videos"] = videos;
    result["inputTracks"] = inputs;
    result["meta"] = readJsonFile(QDir(capture.folder).filePath("meta.json"));

    auto media = std::make_shared<platform::LibavMediaSystem>();
    if (options.scan && !capture.videos.isEmpty()) {
        QStringList movies;
        for (const auto& video : capture.videos)
            movies.append(video.file);
        QJsonArray changes;
        try {
            const recording::ScreenScan scan = recording::ScreenScan::scan(*media, movies);
            QJsonArray sampled;
            for (const auto& display : scan.displays) {
                QJsonArray list;
                for (qsizetype i = 0; i < display.size(); ++i)
                    list.append(QJsonArray{double(display[i].milliseconds),
                                           i == 0 ? 0.0 : display[i - 1].print.distance(display[i].print)});
                sampled.append(list);
            }
            result["scanSamples"] = sampled;
            for (const auto& display : scan.changes) {
                QJsonArray list;
                for (qint64 ms : display)
                    list.append(double(ms));
                changes.append(list);
            }
        } catch (const std::exception& error) {
            result["scanError"] = QString::fromUtf8(error.what());
        }
        result["scanChanges"] = changes;
    }
    if (options.transcript && !capture.videos.isEmpty()) {
        auto reader = std::make_shared<recording::RecordingTrackAudioReader>(*media);
        auto speech = std::make_shared<recording::SampleRecordingSpeech>(
            []() -> std::unique_ptr<platform::SampleSpeechRecognizing> { return std::make_unique<platform::PocketSphinxRecognizer>(); });
        recording::RecordingTranscriber transcriber(speech, reader);
        QJsonArray lines;
        try {
            const recording::RecordingTranscript transcript = co_await transcriber.transcript(capture.videos.front());
            result["transcriptSource"] = transcript.source ? sourceName(*transcript.source) : QString();
            for (const auto& line : transcript.lines) {
                if (line.isSpeech())
                    lines.append(QJsonObject{{"start", line.start},
                                             {"end", line.end},
                                             {"text", std::get<recording::RecordingTranscriptLine::Speech>(line.content).text}});
                else
                    lines.append(QJsonObject{{"start", line.start},
                                             {"end", line.end},
                                             {"gap", recording::toString(std::get<recording::RecordingTranscriptGap>(line.content))}});
            }
        } catch (const std::exception& error) {
            result["transcriptError"] = QString::fromUtf8(error.what());
        }
        result["transcript"] = lines;
    }
    co_return result;
}

class TakeRun {
public:
    TakeRun(ProgramOptions options) : m_options(std::move(options)) {}

    QCoro::Task<int> run()
    {
        auto clock = std::make_shared<platform::SystemHostClock>();
        recording::RecorderDependencies dependencies;
        std::shared_ptr<platform::SimulatedCaptureSystem> simulated;
        if (m_options.capture == QLatin1String("system")) {
            platform::X11RecordingCaptureSystem::Settings settings;
            settings.ownProcessID = qint32(QCoreApplication::applicationPid());
            std::shared_ptr<platform::X11RecordingCaptureSystem> x11(platform::X11RecordingCaptureSystem::connect(settings));
            if (!x11) {
                say(QStringLiteral("failed noXServer"));
                co_return 2;
            }
            dependencies.system = x11;
            // The pointer's presses become rings in the frames, as the program's recording
            // control has them drawn.
            if (m_options.clicks) {
                m_clickBackend = platform::makeInputBackend(platform::InputBackendKind::x11, QString(), m_clock, nullptr);
                m_clicks = std::make_unique<platform::PointerEventMonitor>(*m_clickBackend);
                m_clicks->onSample() = [x11](const platform::PointerEvent& event) {
                    if (event.kind == platform::PointerEventKind::down)
                        x11->addClick(event.position);
                };
                if (!m_clicks->start()) {
                    say(QStringLiteral("failed noPointerMonitor"));
                    co_return 2;
                }
            }
        } else {
            simulated = std::make_shared<platform::SimulatedCaptureSystem>();
            simulated->setContent(platform::SimulatedCaptureSystem::generatedContent({QRect(QPoint(0, 0), m_options.size)}));
            dependencies.system = simulated;
        }
        auto writers = std::make_shared<CountedWriterFactory>(
            std::make_shared<recording::MediaRecordingWriterFactory>(std::make_shared<platform::LibavMediaSystem>()),
            m_options.ringProbe);
        dependencies.writers = writers;
        dependencies.scheduler = &m_scheduler;
        dependencies.hostClock = clock;
        dependencies.now = [] { return QDateTime::currentDateTimeUtc(); };
        dependencies.ownProcessID = qint32(QCoreApplication::applicationPid());
        dependencies.microphoneGranted = [] { return true; };
        if (m_options.inputTrack) {
            m_backend = platform::makeInputBackend(platform::InputBackendKind::x11, QString(), m_clock, nullptr);
            dependencies.input = recording::makeRecordingInput(*m_backend, [] { return true; });
            dependencies.keyboardLayout = std::shared_ptr<platform::KeyboardLayoutTranslating>(
                platform::makeKeyboardLayout(platform::InputBackendKind::x11));
        }
        recording::Recorder recorder(dependencies);
        // The accessibility connection open before the take, as the program's own is long before
        // any: the page's reading has its budget for the walk alone.
        if (m_options.context) {
            m_accessibility = std::make_shared<platform::AtspiAccessibility>();
            m_accessibility->isAvailable();
            m_accessibility->applicationElement(0);
        }

        if (m_options.ownWindow) {
            m_ownWindow = std::make_unique<OwnWindow>();
            m_ownWindow->setGeometry(*m_options.ownWindow);
            m_ownWindow->show();
            for (int waited = 0; !m_ownWindow->isExposed() && waited < 3000; ++waited)
                co_await QCoro::sleepFor(std::chrono::milliseconds(10));
            if (!m_ownWindow->isExposed()) {
                say(QStringLiteral("failed ownWindowNotShown"));
                co_return 2;
            }
            m_ownWindow->requestUpdate();
        }

        const platform::RecordingContent content = co_await dependencies.system->content();
        if (content.displays.isEmpty()) {
            say(QStringLiteral("failed noDisplay"));
            co_return 2;
        }
        recording::RecordingOptions options;
        options.framesPerSecond = m_options.fps;
        options.showsCursor = m_options.cursor;
        options.showsMouseClicks = m_options.clicks;
        options.savesInputTrack = m_options.inputTrack;
        const recording::RecordingTarget target = m_options.window ? recording::RecordingTarget::forWindow(*m_options.window)
                                                                   : recording::RecordingTarget::forDisplay(content.displays.front().id);
        // The context of the take's start, read before its encoders and capture threads share the
        // machine with the page's walk.
        std::optional<recording::RecordingCaptureContext> context;
        if (m_options.context)
            context = co_await readContext();
        try {
            co_await recorder.start(target, {m_options.microphone, m_options.systemAudio}, m_options.folder, options);
        } catch (const platform::RecordingFailureError& error) {
            say(QStringLiteral("failed ") + platform::toString(error.failure()));
            co_return 1;
        } catch (const std::exception& error) {
            say(QStringLiteral("failed ") + QString::fromUtf8(error.what()));
            co_return 1;
        }
        const double origin = recorder.session()->timeline.origin.value_or(clock->now());
        std::optional<SimulatedFeed> feed;
        if (simulated) {
            if (m_options.sceneChange)
                simulated->setSceneChanges({origin + *m_options.sceneChange});
            feed.emplace(*simulated, m_options, *clock);
            feed->begin(origin);
        }
        say(QStringLiteral("recording"));

        // The script runs on the take's clock: pause, resume, then stop or discard.
        enum class Step { pause, resume, end, done };
        Step step = m_options.pause ? Step::pause : Step::end;
        double endAt = m_options.discardAt.value_or(m_options.stopAt);
        double loopAt = clock->now();
        double longestStall = 0;
        // The simulated screen hands on what it owes up to the script's step before the step.
        const auto feedCatchesUp = [&]() -> QCoro::Task<> {
            const double now = clock->now();
            for (int turn = 0; feed && !feed->deliveredUntil(now) && turn < 6000; ++turn)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        };
        // A line (or the end) on the standard input has come.
        bool toldToStop = false;
        const auto told = [&toldToStop] {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (!toldToStop && ::poll(&input, 1, 0) > 0) {
                char byte = 0;
                toldToStop = ::read(STDIN_FILENO, &byte, 1) >= 0;
            }
            return toldToStop;
        };
        // When the script's steps came, on the take's clock: late on a loaded machine.
        QJsonObject script;
        const auto stepAt = [&](const char* name) { script[QLatin1String(name)] = clock->now() - origin; };
        while (step != Step::done) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            longestStall = std::max(longestStall, clock->now() - loopAt);
            loopAt = clock->now();
            const double t = clock->now() - origin;
            if (recorder.state().kind != recording::RecorderState::Kind::recording
                && recorder.state().kind != recording::RecorderState::Kind::paused) {
                say(QStringLiteral("failed endedEarly"));
                break;
            }
            if (step == Step::pause && t >= m_options.pause->first) {
                co_await feedCatchesUp();
                stepAt("paused");
                recorder.pause();
                say(QStringLiteral("paused"));
                step = Step::resume;
            } else if (step == Step::resume && t >= m_options.pause->second) {
                // A resume that came late (a loaded machine) moves the end as late: the take
                // records as long after the pause as the script meant.
                endAt += t - m_options.pause->second;
                stepAt("resumed");
                recorder.resume();
                say(QStringLiteral("resumed"));
                step = Step::end;
            } else if (step == Step::end && t >= endAt && (!m_options.stopWhenTold || told())) {
                step = Step::done;
            }
        }
        if (m_options.discardAt) {
            const QString folder = recorder.session() && recorder.session()->folder ? *recorder.session()->folder : QString();
            co_await recorder.discard();
            if (feed)
                feed->end();
            say(QStringLiteral("discarded ") + QJsonDocument(QJsonObject{{"folder", folder}}).toJson(QJsonDocument::Compact));
            co_return 0;
        }
        say(QStringLiteral("stopping"));
        recording::RecordingCapture capture;
        try {
            co_await feedCatchesUp();
            stepAt("stopped");
            capture = co_await recorder.stop();
        } catch (const std::exception& error) {
            say(QStringLiteral("failed ") + QString::fromUtf8(error.what()));
            co_return 1;
        }
        if (feed)
            feed->end();
        QJsonObject result = co_await describeTake(capture, m_options, *writers, longestStall);
        result["script"] = script;
        if (context) {
            result["context"] = context->toJson();
            // What the reading met: the browsers it knew, whether AT-SPI answered, how long it took.
            result["contextNotes"] = m_contextNotes;
        }
        say(QStringLiteral("result ") + QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
        co_return 0;
    }

private:
    // The context as the program reads it: the X11 workspace's front application, the browsers
    // that open https addresses, and AT-SPI for the page when the accessibility bus answers.
    QCoro::Task<recording::RecordingCaptureContext> readContext()
    {
        m_workspace = platform::makeDesktopWorkspace(platform::DesktopSession::x11);
        if (!m_workspace)
            co_return recording::RecordingCaptureContext::empty();
        auto accessibility = m_accessibility;
        recording::RecordingCaptureContextReader::SystemParts parts;
        parts.workspace = m_workspace.get();
        parts.ownProcessID = QCoreApplication::applicationPid();
        parts.webBrowsers = [this] {
            const QSet<QString> browsers = platform::GioApplicationCatalog::handlerIds(QStringLiteral("x-scheme-handler/https"));
            m_contextNotes["browsers"] = QJsonArray::fromStringList(browsers.values());
            return browsers;
        };
        parts.isTrusted = [this, accessibility] {
            const bool trusted = accessibility->isAvailable();
            m_contextNotes["trusted"] = trusted;
            return trusted;
        };
        parts.accessibility = accessibility;
        const double started = platform::SystemHostClock().now();
        const recording::RecordingCaptureContext context = co_await recording::RecordingCaptureContextReader::system(parts).read();
        m_contextNotes["seconds"] = platform::SystemHostClock().now() - started;
        co_return context;
    }

    ProgramOptions m_options;
    support::QtScheduler m_scheduler;
    support::SystemClock m_clock;
    std::unique_ptr<platform::InputBackend> m_backend;
    std::unique_ptr<platform::InputBackend> m_clickBackend;
    std::unique_ptr<platform::PointerEventMonitoring> m_clicks;
    std::unique_ptr<OwnWindow> m_ownWindow;
    std::unique_ptr<platform::Workspace> m_workspace;
    QJsonObject m_contextNotes;
    std::shared_ptr<platform::AtspiAccessibility> m_accessibility;
};

std::optional<ProgramOptions> parse(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.addOptions({
        {"capture", "simulated or system", "kind", "simulated"},
        {"folder", "captures folder", "path"},
        {"size", "simulated display WxH", "size", "1280x720"},
        {"fps", "frames per second", "n", "30"},
        {"scene-change", "take second of the simulated scene change", "s"},
        {"microphone-file", "16 kHz mono s16 raw file as the simulated microphone", "path"},
        {"microphone-at", "take second the raw file starts", "s", "0.5"},
        {"system-sine", "amplitude of the simulated computer's sound", "a"},
        {"microphone", "record the microphone"},
        {"system-audio", "record the computer's sound"},
        {"input-track", "save an input track"},
        {"no-cursor", "leave the cursor out"},
        {"clicks", "show clicks"},
        {"pause", "pause from:to take seconds", "range"},
        {"stop", "take second to stop at", "s", "5"},
        {"stop-when-told", "stop no sooner than a line on the standard input"},
        {"discard", "take second to discard at", "s"},
        {"window", "record this window", "id"},
        {"transcript", "transcribe the first movie"},
        {"scan", "scan the movies for screen changes"},
        {"own-window", "show a window of this program at x,y,w,h during the take", "rect"},
        {"context", "read the capture context as the take starts"},
        {"ring-probe", "look for a click ring about x,y in the frames handed to the writers", "point"},
    });
    if (!parser.parse(arguments)) {
        say(QStringLiteral("failed ") + parser.errorText());
        return std::nullopt;
    }
    ProgramOptions o;
    o.capture = parser.value("capture");
    o.folder = parser.value("folder");
    const QStringList size = parser.value("size").split('x');
    if (size.size() == 2)
        o.size = QSize(size[0].toInt(), size[1].toInt());
    o.fps = parser.value("fps").toInt();
    if (parser.isSet("scene-change"))
        o.sceneChange = parser.value("scene-change").toDouble();
    o.microphoneFile = parser.value("microphone-file");
    o.microphoneAt = parser.value("microphone-at").toDouble();
    if (parser.isSet("system-sine"))
        o.systemSine = parser.value("system-sine").toDouble();
    o.microphone = parser.isSet("microphone");
    o.systemAudio = parser.isSet("system-audio");
    o.inputTrack = parser.isSet("input-track");
    o.cursor = !parser.isSet("no-cursor");
    o.clicks = parser.isSet("clicks");
    if (parser.isSet("pause")) {
        const QStringList range = parser.value("pause").split(':');
        if (range.size() == 2)
            o.pause = std::pair(range[0].toDouble(), range[1].toDouble());
    }
    o.stopAt = parser.value("stop").toDouble();
    o.stopWhenTold = parser.isSet("stop-when-told");
    if (parser.isSet("discard"))
        o.discardAt = parser.value("discard").toDouble();
    if (parser.isSet("window"))
        o.window = quint32(parser.value("window").toULong(nullptr, 0));
    o.transcript = parser.isSet("transcript");
    o.scan = parser.isSet("scan");
    if (parser.isSet("own-window")) {
        const QStringList r = parser.value("own-window").split(',');
        if (r.size() == 4)
            o.ownWindow = QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
    }
    o.context = parser.isSet("context");
    if (parser.isSet("ring-probe")) {
        const QStringList p = parser.value("ring-probe").split(',');
        if (p.size() == 2)
            o.ringProbe = QPoint(p[0].toInt(), p[1].toInt());
    }
    if (o.folder.isEmpty() || o.size.isEmpty() || o.fps < 1) {
        say(QStringLiteral("failed usage"));
        return std::nullopt;
    }
    return o;
}

// A crash says so on the standard error, with the stack, before the signal ends the program: a
// test that finds the program gone without a word then knows where it went.
void sayCrashAndEnd(int signalNumber)
{
    char text[] = "crashed on signal   \n";
    text[18] = char('0' + signalNumber / 10);
    text[19] = char('0' + signalNumber % 10);
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, sizeof text - 1);
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void sayCrashes()
{
    // The unwinder is loaded now, not inside the handler.
    void* frame = nullptr;
    backtrace(&frame, 1);
    for (const int signalNumber : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signalNumber, sayCrashAndEnd);
}

QCoro::Task<void> runAndQuit(TakeRun& take, int& code)
{
    code = co_await take.run();
    QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char** argv)
{
    sayCrashes();
    QGuiApplication application(argc, argv);
    const std::optional<ProgramOptions> options = parse(application.arguments());
    if (!options)
        return 64;
    TakeRun take(*options);
    int code = 1;
    std::optional<QCoro::Task<void>> task;
    // Inside the loop: Qt's own start of it (the accessibility bridge asks a session bus, which
    // xvfb-run's sessions start on demand) held the main thread for half a second into a take.
    QTimer::singleShot(0, &application, [&] { task.emplace(runAndQuit(take, code)); });
    application.exec();
    return code;
}
