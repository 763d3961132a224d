#pragma once

// The recording engine: runs one take at a time from start to meta.json. It plans one capture
// stream per display, makes the take folder and one movie writer per display, routes the samples,
// and pauses, resumes, switches audio sources, restarts, discards and stops the take; a display or
// the whole take can end early on its own. Confined to the main thread; capture and writer threads
// reach it only through relays that hop to the main thread and check the take's generation.
#include "platform/capture/host_clock.h"
#include "platform/capture/recording_capture_system.h"
#include "recording/engine/model/recording_take.h"
#include "recording/engine/model/recording_target.h"
#include "recording/engine/model/stream_plan.h"
#include "recording/engine/writing/recording_movie_writer.h"
#include "recording/engine/writing/recording_sample_router.h"
#include "recording/engine/writing/recording_timeline.h"
#include "support/log.h"
#include "support/scheduler.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

namespace vl::recording {

struct RecorderDependencies {
    std::shared_ptr<platform::RecordingCaptureSystem> system;
    std::shared_ptr<RecordingWriterFactory> writers;
    support::Scheduler* scheduler = nullptr;
    std::shared_ptr<platform::HostClock> hostClock;
    std::function<QDateTime()> now;
    qint32 ownProcessID = 0;
    std::function<bool()> microphoneGranted;
    // Period of the live tick; none: no timers at all.
    std::optional<double> tickInterval = 0.25;
};

class Recorder : public QObject {
    Q_OBJECT

public:
    // A one-shot signal that a start in progress fires on every way out.
    class Signal {
    public:
        bool fired() const { return m_fired; }
        void fire();
        QCoro::Task<void> wait();

    private:
        bool m_fired = false;
        QList<std::function<void()>> m_waiters;
    };

    struct Session {
        enum class Phase { live, ending };

        qint64 generation = 0;
        RecordingTarget target;
        RecordingAudio audio;
        RecordingOptions options;
        QString capturesFolder;
        std::shared_ptr<RecordingSampleRouter> router;
        Phase phase = Phase::live;
        int take = 0;
        QList<StreamPlan> streams;
        RecordingContent content;
        std::shared_ptr<platform::RecordingStream> audioStream;
        RecordingAudio audioStreamSources;
        int audioStreamToken = 0;
        QSet<RecordingAudioSource> failedAudio;
        QHash<RecordingAudioSource, bool> switchedOff;
        std::optional<QString> folder;
        std::optional<QDateTime> startedAt;
        RecordingTimeline timeline;
        std::optional<QSet<quint32>> queuedOwnWindows;
        RecordingInterfaceWindows interface;
        QList<std::shared_ptr<support::ScheduledCall>> timers;
        QList<std::shared_ptr<std::function<void()>>> timerFunctions;
        bool activity = false;
        QMap<int, RecordingFailure> endedDisplays;
        // Writers of displays that ended early, finishing in the background.
        QMap<int, std::shared_ptr<RecordingMovieWriting>> earlyWriters;
        QMap<int, std::shared_ptr<std::optional<RecordingWriterResult>>> earlyResults;
        QMap<int, RecordingFailure> pendingVideoStops;
        std::optional<int> pendingAudioStopToken;
    };

    explicit Recorder(RecorderDependencies dependencies, QObject* parent = nullptr);
    ~Recorder() override;

    RecorderState state() const { return m_state; }
    std::optional<RecordingTarget> target() const { return m_target; }
    RecordingAudioSourceState microphone() const { return m_microphone; }
    RecordingAudioSourceState systemAudio() const { return m_systemAudio; }
    float microphoneLevel() const { return m_microphoneLevel; }
    double elapsed() const { return m_elapsed; }
    std::optional<RecordingFailure> endingEarly() const { return m_endingEarly; }
    QSet<quint32> overlayWindows() const { return m_overlayWindows; }
    qint64 generation() const { return m_generation; }
    std::shared_ptr<Session> session() const { return m_session; }

    // Called once on the main thread when a take that ended by itself is over.
    std::function<void(std::optional<RecordingCapture>, RecordingFailure)> onEndedEarly;

    // Throws RecorderErrorException(alreadyRecording), RecordingFailureError, or
    // support::CancelledError-like RecorderCancelled when a discard or newer start overtook it.
    QCoro::Task<void> start(RecordingTarget target, RecordingAudio audio, QString capturesFolder,
                            RecordingOptions options);
    QCoro::Task<RecordingCapture> stop();
    QCoro::Task<void> restart();
    QCoro::Task<void> discard();
    void pause();
    void resume();
    void switchAudioSource(RecordingAudioSource source, bool on);
    void insertOverlayWindow(quint32 window);
    void removeOverlayWindow(quint32 window);

Q_SIGNALS:
    void stateChanged();
    void targetChanged();
    void microphoneChanged();
    void systemAudioChanged();
    void microphoneLevelChanged();
    void elapsedChanged();
    void endingEarlyChanged();
    void overlayWindowsChanged();

private:
    struct StartRequest;
    QCoro::Task<void> runStart(std::shared_ptr<StartRequest> request);
    QCoro::Task<void> startAudioStream(std::shared_ptr<Session> session, RecordingAudio audio);
    void makeTakeFolder(const std::shared_ptr<Session>& session, double hostTime, bool freshStart);
    bool beginEnding(const std::shared_ptr<Session>& session, std::optional<RecordingFailure> category);
    QCoro::Task<RecordingCapture> finishTake(std::shared_ptr<Session> session, std::optional<RecordingFailure> category);
    QCoro::Task<void> abandonSession(std::shared_ptr<Session> session, bool deleteFolder);
    QCoro::Task<void> stopStreams(std::shared_ptr<Session> session);
    QCoro::Task<void> dropTake(QMap<int, std::shared_ptr<RecordingMovieWriting>> writers,
                               QMap<int, std::shared_ptr<RecordingMovieWriting>> early, std::optional<QString> folder);
    struct FinishedVideos;
    QCoro::Task<void> finishVideos(std::shared_ptr<FinishedVideos> out,
                                   QMap<int, std::shared_ptr<RecordingMovieWriting>> writers,
                                   std::shared_ptr<Session> session, double endTime);
    void writeMetadata(const RecordingCapture& capture, const Session& session);

    void setState(RecorderState state);
    void setEndingEarly(std::optional<RecordingFailure> failure);
    void clearLiveFields();
    RecordingAudioSourceState audioSourceState(RecordingAudioSource source, const Session& session) const;
    void publishAudioStates(const Session& session);
    void updateElapsed();
    void startTimers(const std::shared_ptr<Session>& session);
    void stopTimers(Session& session);
    void tick();
    void markAudioFailed(Session& session, RecordingAudioSource source);
    double hostNow() const { return m_dependencies.hostClock->now(); }

    // Relays (main thread).
    void microphoneLevelRelay(float level, qint64 generation);
    void audioUnusable(RecordingAudioSource source, qint64 generation);
    void audioStreamStopped(qint64 generation, int token);
    void audioSourceFailed(RecordingAudioSource source, qint64 generation, int token);
    void displayStopped(RecordingFailure failure, qint64 generation, int display);
    void endDisplay(int display, RecordingFailure failure, const std::shared_ptr<Session>& session);
    void endEarly(RecordingFailure failure, qint64 generation, std::optional<int> take, bool anyTake);
    QCoro::Task<void> reportEndedEarly(std::shared_ptr<Session> session, RecordingFailure failure);
    // Runs `action` on the main thread later, while this recorder lives.
    void onMainThread(std::function<void(Recorder&)> action);

    RecorderDependencies m_dependencies;
    support::Log m_log{QStringLiteral("screencast")};
    RecorderState m_state;
    std::optional<RecordingTarget> m_target;
    RecordingAudioSourceState m_microphone = RecordingAudioSourceState::notRecorded;
    RecordingAudioSourceState m_systemAudio = RecordingAudioSourceState::notRecorded;
    float m_microphoneLevel = 0;
    double m_elapsed = 0;
    std::optional<RecordingFailure> m_endingEarly;
    QSet<quint32> m_overlayWindows;
    std::shared_ptr<Session> m_session;
    qint64 m_generation = 0;
    std::shared_ptr<Signal> m_startFinished;
    std::shared_ptr<Session> m_startingSession;
    // Alive while the recorder is: relays hold it weakly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The error of a start that a discard or a newer start overtook.
class RecorderCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "recording start cancelled"; }
};

} // namespace vl::recording
