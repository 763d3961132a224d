#pragma once

// The recording engine: runs one take at a time from start to meta.json. It plans one capture
// stream per display, makes the take folder and one movie writer per display, routes the samples,
// and pauses, resumes, switches audio sources, restarts, discards and stops the take; a display or
// the whole take can end early on its own. Confined to the main thread; capture and writer threads
// reach it only through relays that hop to the main thread and check the take's generation.
#include "platform/activity/process_activity.h"
#include "platform/capture/host_clock.h"
#include "platform/capture/recording_capture_system.h"
#include "recording/engine/input/recording_input_capture.h"
#include "recording/engine/input/recording_input_listening.h"
#include "recording/engine/model/recording_take.h"
#include "recording/engine/model/take_folder.h"
#include "recording/engine/model/recording_target.h"
#include "recording/engine/model/stream_plan.h"
#include "recording/engine/writing/recording_movie_writer.h"
#include "recording/engine/writing/recording_sample_router.h"
#include "recording/engine/writing/recording_timeline.h"
#include "support/log.h"
#include "support/scheduler.h"

#include <QCoro/QCoroTask>

namespace vl::platform {
class KeyboardLayoutTranslating;
}

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QSize>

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
    // What a take with an input track listens to; none: nothing (an inert listening).
    std::shared_ptr<RecordingInputListening> input;
    // Whether secure keyboard entry is on (a password field has the keyboard): no shortcut is kept.
    std::function<bool()> secureInput;
    // Names the keys of recorded shortcuts; none: shortcuts are not named from the layout.
    std::shared_ptr<platform::KeyboardLayoutTranslating> keyboardLayout;
    // Keeps the computer from idling to sleep and the screen saver away while a take records;
    // none: nothing is held.
    std::shared_ptr<platform::ProcessActivities> activities;
    // Delays of the fast filter-rebuild retries, and of every retry after them.
    QList<double> retryDelays = {0.2, 0.5, 1.0};
    double slowRetryDelay = 5.0;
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

    // The live changes of one take's streams, made one at a time by the stream-update task.
    struct StreamUpdates {
        bool isUpdating = false;
        bool needsNarrowing = false;
        bool needsFilterRebuild = false;
        std::optional<QRectF> pendingWindowFrame;
        QList<std::shared_ptr<Signal>> rebuildWaiters;
        int rebuildFailures = 0;
        std::optional<QString> rebuildFailureCategory;
        bool awaitingRebuildRetry = false;
        int followFailures = 0;
        // Delayed retries waiting to fire.
        QList<std::shared_ptr<support::ScheduledCall>> retries;
        // How many rebuild attempts ran (for tests and logs).
        int rebuildAttempts = 0;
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
        // The hold on `folder` while the take writes it.
        std::shared_ptr<TakeFolderClaim> claim;
        std::optional<QDateTime> startedAt;
        RecordingTimeline timeline;
        std::optional<QSet<quint32>> queuedOwnWindows;
        RecordingInterfaceWindows interface;
        QList<std::shared_ptr<support::ScheduledCall>> timers;
        QList<std::shared_ptr<std::function<void()>>> timerFunctions;
        bool activity = false;
        std::shared_ptr<platform::ProcessActivity> activityToken;
        QMap<int, RecordingFailure> endedDisplays;
        // Writers of displays that ended early, finishing in the background.
        QMap<int, std::shared_ptr<RecordingMovieWriting>> earlyWriters;
        QMap<int, std::shared_ptr<std::optional<RecordingWriterResult>>> earlyResults;
        QMap<int, RecordingFailure> pendingVideoStops;
        std::optional<int> pendingAudioStopToken;
        // What the user did, while the take saves an input track.
        std::optional<RecordingInputCapture> input;
        // The input tracks so far, written as the take goes (so that a kill or a full disk keeps
        // them as the movie's fragments are kept): the write under way, and when the last began.
        QFuture<void> inputWriting;
        std::optional<double> inputWrittenAt;
        std::shared_ptr<StreamUpdates> updates = std::make_shared<StreamUpdates>();
        // The recorded window's last accepted frame (global points), for a window take.
        std::optional<QRectF> followedFrame;
        // Consecutive rebuilds that still missed one of the program's interface windows.
        int interfaceRereads = 0;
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
    // The program is quitting: a stop under way ends without waiting for its mixdowns (the take's
    // meta.json is written before them; they are made again at the next start).
    void cancelMixdowns();

    // Where each display still recording looks, by display index: its captured desktop rectangle,
    // its pixel size and whether it scales to fit.
    RecordingInputRegions captureRects() const;
    // The input listening's handlers and the pointer timer's work (main thread).
    void recordClick(const RecordingInputClick& click);
    void recordShortcut(const foundation::KeyPress& press);
    void samplePointer();

    // Asks for a rebuild of the session's live filters and waits for an outcome (unless the fast
    // retries are used up); never throws. The overlay-window operations run it.
    QCoro::Task<void> rebuildFilters(std::shared_ptr<Session> session);
    // Starts the stream-update task unless it runs.
    void startStreamUpdates(const std::shared_ptr<Session>& session);
    // One window-follow tick: queues the recorded window's changed frame.
    void followWindow();
    // Holds back the frames of every window stream whose filter still shows a window that must
    // not appear, and releases them two frame intervals after a clean filter is in place.
    void updateHolds(const std::shared_ptr<Session>& session);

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
    // The mixdowns of `targets` (by place in `videos`); those made.
    QCoro::Task<QMap<int, QString>> makeMixdowns(QList<RecordingVideo> videos, QMap<int, QString> targets);
    void startInputTrack(const std::shared_ptr<Session>& session);
    bool isCurrent(const std::shared_ptr<Session>& session) const
    {
        return session && m_session == session && session->phase == Session::Phase::live;
    }
    QCoro::Task<void> runStreamUpdates(std::shared_ptr<Session> session);
    QCoro::Task<std::optional<RecordingFailure>> rebuildLiveFilters(std::shared_ptr<Session> session);
    QCoro::Task<std::optional<RecordingFailure>> rebuildWindowStream(std::shared_ptr<Session> session, int index,
                                                                     RecordingContent content);
    // False when the outcome ended the take.
    bool applyRebuildOutcome(const std::shared_ptr<Session>& session, std::optional<RecordingFailure> outcome,
                             QList<std::shared_ptr<Signal>> taken);
    void scheduleStreamUpdate(const std::shared_ptr<Session>& session, double delay,
                              std::function<void(Session&)> change);
    void releaseRebuildWaiters(Session& session);
    QCoro::Task<std::optional<RecordingFailure>> applyWindowFrame(std::shared_ptr<Session> session, QRectF frame);
    void applyFollowOutcome(const std::shared_ptr<Session>& session, std::optional<RecordingFailure> outcome, QRectF frame);
    QCoro::Task<std::optional<RecordingFailure>> narrowFilters(std::shared_ptr<Session> session);
    QCoro::Task<std::optional<RecordingFailure>> applyWindowPlan(std::shared_ptr<Session> session, int index,
                                                                 RecordingFilterPlan plan, RecordingContent content);
    void rereadUnlistedInterfaceWindows(Session& session, const RecordingContent& content);
    QSet<quint32> keptWindows(const Session& session) const;
    void rereadOwnWindows();
    void stopInputListening();
    // Writes the input tracks of the take so far, off the main thread, unless a write runs.
    void writeInputTracksSoFar(Session& session);
    QCoro::Task<QMap<int, QString>> writeInputTracks(QMap<int, RecordingWriterResult> results, QMap<int, QSize> sizes,
                                                     std::shared_ptr<Session> session);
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
    void audioSourceReturned(RecordingAudioSource source, qint64 generation, int token);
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
    std::shared_ptr<RecordingInputListening> m_input;
};

// The error of a start that a discard or a newer start overtook.
class RecorderCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "recording start cancelled"; }
};

} // namespace vl::recording
