#pragma once

// A capture backend that tests script: the content it lists, the windows it answers about, the
// failures it raises, and the samples its streams deliver. It also draws a generated desktop
// (a backdrop and a window whose place changes with the scene) for streams that deliver frames
// without an image of the test's own.
//
// Streams deliver only when a test calls deliverVideo / deliverAudio (on any thread); a stream
// delivers nothing before start() or after stop(), as the real backends promise. Configure on the
// main thread before the recorder runs; the failure scripts are consumed in order.
#include "platform/capture/recording_capture_system.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QSize>

#include <deque>
#include <functional>
#include <mutex>

namespace vl::platform {

class SimulatedCaptureSystem;

class SimulatedRecordingStream final : public RecordingStream {
public:
    enum class Operation { start, stop, updateConfiguration, updateFilter };

    // Video streams: the plan and configuration they were made with (updated by the updates).
    RecordingFilterPlan plan() const;
    RecordingStreamConfiguration configuration() const;
    // Audio streams: the sources they capture.
    RecordingAudio audio() const { return m_audio; }
    bool isAudio() const { return m_isAudio; }
    bool isRunning() const;
    bool wasStarted() const;
    bool wasStopped() const;
    // Every operation called on the stream, in order, with whether it failed.
    struct Call {
        Operation operation;
        bool failed = false;
        friend bool operator==(const Call&, const Call&) = default;
    };
    QList<Call> calls() const;
    QList<RecordingFilterPlan> appliedFilters() const;
    QList<QRectF> appliedSourceRects() const;

    // The next call of `operation` throws `failure` (scripts are consumed in order).
    void failNext(Operation operation, RecordingFailure failure);

    // Delivers a frame at `hostTime`: `image` when given, else the generated desktop at the
    // configured size. Returns false when the stream is not running (nothing was delivered).
    bool deliverVideo(double hostTime, const QImage& image = {});
    // Delivers an audio buffer of `source`. Returns false when the stream is not running.
    bool deliverAudio(RecordingAudioSource source, const AudioBuffer& buffer, double hostTime);
    // The system ends the stream: calls `stopped` unless the program's stop already began.
    // Returns whether the handler was called.
    bool stopBySystem(RecordingFailure failure);
    // One source of an audio stream goes away: calls `audioSourceFailed` (unless the program's
    // stop already began) and delivers nothing more of it. Returns whether the handler was called.
    bool failAudioSource(RecordingAudioSource source);

    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> updateConfiguration(QRectF sourceRect) override;
    QCoro::Task<void> updateFilter(RecordingFilterPlan plan, std::shared_ptr<const RecordingContentSource> source) override;

    SimulatedRecordingStream(SimulatedCaptureSystem* system, RecordingFilterPlan plan,
                             RecordingStreamConfiguration configuration, RecordingSampleHandler handler);
    SimulatedRecordingStream(SimulatedCaptureSystem* system, RecordingAudio audio, RecordingSampleHandler handler);

private:
    void record(Operation operation);

    SimulatedCaptureSystem* m_system;
    const bool m_isAudio;
    RecordingAudio m_audio;
    RecordingSampleHandler m_handler;
    mutable std::mutex m_mutex;
    RecordingFilterPlan m_plan;
    RecordingStreamConfiguration m_configuration;
    bool m_running = false;
    bool m_started = false;
    bool m_stopping = false;
    bool m_reportedStop = false;
    QSet<RecordingAudioSource> m_failedSources;
    QList<Call> m_calls;
    QList<RecordingFilterPlan> m_filters;
    QList<QRectF> m_sourceRects;
    std::deque<std::pair<Operation, RecordingFailure>> m_failures;
    // Serialises deliveries, as a backend's capture queue does.
    std::mutex m_deliveryMutex;
};

class SimulatedCaptureSystem final : public RecordingCaptureSystem {
public:
    // A content whose displays have the given global frames (scale 1, identifiers 1, 2, ...),
    // with no windows and no applications.
    static RecordingContent generatedContent(const QList<QRect>& displayFrames);
    // The generated desktop at `size`: a backdrop with a window that moves with every scene.
    static QImage generatedDesktop(QSize size, int scene);

    // What content() answers; `failure` makes it throw instead.
    void setContent(RecordingContent content);
    void setContentFailure(std::optional<RecordingFailure> failure);
    // The next makeStream / makeAudioStream call throws `failure`.
    void failNextMakeStream(RecordingFailure failure);
    void failNextMakeAudioStream(RecordingFailure failure);
    // While held, content() waits (on the main thread) until releaseContent(); lets tests act
    // while a start is reading the content.
    void holdContent();
    void releaseContent();
    bool isContentWaiting() const { return !m_contentWaiters.isEmpty(); }
    // While held, a video stream's start() waits (on the main thread) until releaseVideoStarts();
    // lets tests act while a start is starting its capture streams.
    void holdVideoStarts();
    void releaseVideoStarts();
    bool isVideoStartWaiting() const { return !m_videoStartWaiters.isEmpty(); }
    // Called on the main thread with every stream as it is made, before it is started: lets tests
    // script the streams a recorder makes (failNext on its start, for one).
    std::function<void(SimulatedRecordingStream&)> onStreamMade;

    void setOwnWindowNumbers(QSet<quint32> windows);
    void setInterfaceWindows(RecordingInterfaceWindows windows);
    void setWindowFrame(quint32 window, std::optional<QRectF> frame);
    void setWindowOnScreen(quint32 window, std::optional<bool> onScreen);
    // Scene changes of the generated desktop: the scene at host time t is the number of times
    // in the list at or before t.
    void setSceneChanges(QList<double> hostTimes);
    int sceneAt(double hostTime) const;

    // Every stream made, in order.
    QList<std::shared_ptr<SimulatedRecordingStream>> videoStreams() const;
    QList<std::shared_ptr<SimulatedRecordingStream>> audioStreams() const;
    int contentRequests() const { return m_contentRequests; }

    QCoro::Task<RecordingContent> content() override;
    std::shared_ptr<RecordingStream> makeStream(const RecordingFilterPlan& plan,
                                                const RecordingStreamConfiguration& configuration,
                                                const RecordingContent& content, RecordingSampleHandler handler) override;
    std::shared_ptr<RecordingStream> makeAudioStream(const RecordingAudio& audio, const RecordingContent& content,
                                                     RecordingSampleHandler handler) override;
    std::optional<QRectF> windowFrame(quint32 window) override;
    QSet<quint32> ownWindowNumbers() override { return m_ownWindows; }
    RecordingInterfaceWindows interfaceWindows() override { return m_interface; }
    std::optional<bool> isWindowOnScreen(quint32 window) override;

    // The check a real backend makes before it builds a filter: the display and every listed
    // window are in the snapshot `source`, and a `windows` plan lists at least one window.
    static void checkPlan(const RecordingFilterPlan& plan, const std::shared_ptr<const RecordingContentSource>& source);

private:
    RecordingContent m_content;
    std::optional<RecordingFailure> m_contentFailure;
    std::deque<RecordingFailure> m_makeStreamFailures;
    std::deque<RecordingFailure> m_makeAudioFailures;
    QSet<quint32> m_ownWindows;
    RecordingInterfaceWindows m_interface;
    QMap<quint32, std::optional<QRectF>> m_windowFrames;
    QMap<quint32, std::optional<bool>> m_onScreen;
    QList<double> m_sceneChanges;
    mutable std::mutex m_sceneMutex;
    QList<std::shared_ptr<SimulatedRecordingStream>> m_videoStreams;
    QList<std::shared_ptr<SimulatedRecordingStream>> m_audioStreams;
    int m_contentRequests = 0;
    bool m_contentHeld = false;
    QList<std::function<void()>> m_contentWaiters;
    bool m_videoStartsHeld = false;
    QList<std::function<void()>> m_videoStartWaiters;

    friend class SimulatedRecordingStream;
};

} // namespace vl::platform
