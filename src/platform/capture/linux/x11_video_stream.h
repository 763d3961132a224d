#pragma once

// One display stream of the X11 backend: a capture thread of its own hands the handler a frame
// for every turn of a grid at the stream's rate (1...120 a second), stamped with the turn's time
// on the host clock. It composes pictures into the images of a pool as deep as the queue depth:
// as soon as the screen reports a change between turns, and on a turn that finds none waiting
// (FrameTurnPacer says when); a turn shows the oldest picture waiting, or the one before again
// (a still screen). A click is a change too: its ring damages nothing. A pool with no free image
// (every frame still held downstream) drops that look's picture. New plans and source rectangles
// apply at the next picture. start() returns once the pool's images and the composer's memory are
// made and written once: the take's clock then starts with the first frame due.
//
// It stops by itself, once, through the handler's `stopped`: targetUnavailable when its monitor
// is no longer listed or the recorded window was destroyed, captureFailed when the connection to
// the X server broke. Never after stop() began.
#include "platform/capture/linux/x11_capture_content.h"
#include "platform/capture/recording_sample_handler.h"
#include "platform/capture/recording_stream.h"

#include <QPromise>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vl::platform {

class X11FrameComposer;

class X11VideoStream final : public RecordingStream {
public:
    struct Setup {
        QString displayName;
        quint32 displayID = 0;
        RecordingStreamConfiguration configuration;
        qint32 ownProcessID = 0;
        X11FramePlan plan;
        std::shared_ptr<const X11ContentSource> content;
    };

    // Frames in flight: what about 300 MB holds, never fewer than 4 nor more than 6.
    static int queueDepth(int pixelWidth, int pixelHeight);
    // Seconds between two frames: the rate clamped to 1...120.
    static double frameInterval(int framesPerSecond);

    X11VideoStream(Setup setup, std::unique_ptr<X11FrameComposer> composer, RecordingSampleHandler handler);
    ~X11VideoStream() override;

    QCoro::Task<void> start() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> updateConfiguration(QRectF sourceRect) override;
    QCoro::Task<void> updateFilter(RecordingFilterPlan plan, std::shared_ptr<const RecordingContentSource> source) override;

    // A click at a global point (desktop points, as the pointer monitor gives them).
    void addClick(QPoint globalPoint);

    // Frames handed on and frames dropped for want of a free image, so far.
    int deliveredFrames() const;
    int droppedFrames() const;
    // Turns that showed the picture before them again (nothing new, or no time to take it).
    int repeatedFrames() const;

private:
    void run(QPromise<void>& prepared);
    void report(RecordingFailure failure);
    void wake();
    void join();

    Setup m_setup;
    std::unique_ptr<X11FrameComposer> m_composer;
    RecordingSampleHandler m_handler;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_started = false;
    bool m_stopping = false;
    bool m_reported = false;
    int m_delivered = 0;
    int m_dropped = 0;
    int m_repeated = 0;
    // A click came since the capture thread last waited: its ring is a change to look at.
    bool m_clickAdded = false;
    // Written to stop a wait for the screen's next change.
    int m_wakeDescriptor = -1;
    std::thread m_thread;
};

} // namespace vl::platform
