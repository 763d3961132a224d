#pragma once

// The capture system of an X11 session with PulseAudio (see recording_capture_system.h):
// - content: the displays are the RandR monitors as X11WindowSystem lists them (identifier = the
//   monitor's name atom, scale 1); the windows follow _NET_CLIENT_LIST_STACKING (identifier = the
//   client window; frame = its window-manager frame), only those that name their process; the
//   snapshot is the content's source;
// - video streams: X11VideoStream over an X11FrameComposer of its own connection;
// - the audio stream: PulseAudioStream;
// - window questions read the window's attributes on a connection of the system's own
//   (BadWindow: not there);
// - our own windows: the visible top-level QWindows' winId().
//
// Main thread only, but for addClick, which may come from any thread.
#include "platform/capture/recording_capture_system.h"

#include "support/log.h"

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vl::platform {

class X11VideoStream;

class X11RecordingCaptureSystem final : public RecordingCaptureSystem {
public:
    struct Settings {
        // DISPLAY when empty.
        QString displayName;
        qint32 ownProcessID = 0;
        // The name the sound server shows for the recording.
        QString soundClientName = QStringLiteral("Vellumet");
        // This program's window numbers; the visible top-level QWindows when not set.
        std::function<QList<quint64>()> ownWindowIds;
        // The recording-interface windows; none when not set.
        std::function<RecordingInterfaceWindows()> interfaceWindows;
    };

    // None when no X server answers.
    static std::unique_ptr<X11RecordingCaptureSystem> connect(Settings settings);
    ~X11RecordingCaptureSystem() override;

    QCoro::Task<RecordingContent> content() override;
    std::shared_ptr<RecordingStream> makeStream(const RecordingFilterPlan& plan,
                                                const RecordingStreamConfiguration& configuration,
                                                const RecordingContent& content, RecordingSampleHandler handler) override;
    std::shared_ptr<RecordingStream> makeAudioStream(const RecordingAudio& audio, const RecordingContent& content,
                                                     RecordingSampleHandler handler) override;
    std::optional<QRectF> windowFrame(quint32 window) override;
    QSet<quint32> ownWindowNumbers() override;
    RecordingInterfaceWindows interfaceWindows() override;
    std::optional<bool> isWindowOnScreen(quint32 window) override;

    // A click of the pointer at a global point: the video streams that show clicks draw a ring.
    void addClick(QPoint globalPoint);

private:
    struct Desktop;
    X11RecordingCaptureSystem(Settings settings, std::unique_ptr<Desktop> desktop);

    // Keeps every window redirected from the take's start (its content read) while streams live:
    // a window redirected late, as when a stream is made again for another display, would show
    // stale pixels of what covered it.
    void holdRedirection();
    void releaseIdleRedirection();

    Settings m_settings;
    std::unique_ptr<Desktop> m_x;
    QTimer* m_redirectCheck = nullptr;
    QObject m_context;
    support::Log m_log{QStringLiteral("screencast")};
    qint64 m_loggedDroppedWindowNumbers = 0;
    std::mutex m_streamsMutex;
    std::vector<std::weak_ptr<X11VideoStream>> m_videoStreams;
};

} // namespace vl::platform
