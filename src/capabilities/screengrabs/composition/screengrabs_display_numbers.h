#pragma once

// The recording controls number displays 1, 2, ... in the order Qt lists its screens; the X11
// capture names them by their RandR monitor. This capture system stands between the two: its
// content numbers each display as the controls do (the Qt screen with the same frame; displays no
// screen matches come after them, in the capture's order), and a stream asked for display n is
// made for the monitor that number stands for in the content it was planned from.
//
// Main thread only, as every capture system.
#include "platform/capture/recording_capture_system.h"

#include <QList>
#include <QRect>

#include <functional>
#include <memory>

namespace vl::screengrabs {

class NumberedDisplaysCapture final : public platform::RecordingCaptureSystem {
public:
    // `screens`: the frames of Qt's screens now, in its order (global pixels, top-left origin).
    NumberedDisplaysCapture(std::shared_ptr<platform::RecordingCaptureSystem> capture,
                            std::function<QList<QRect>()> screens);
    ~NumberedDisplaysCapture() override;

    // The frames of QGuiApplication's screens.
    static QList<QRect> qtScreens();

    const std::shared_ptr<platform::RecordingCaptureSystem>& capture() const { return m_capture; }

    QCoro::Task<platform::RecordingContent> content() override;
    std::shared_ptr<platform::RecordingStream> makeStream(const platform::RecordingFilterPlan& plan,
                                                          const platform::RecordingStreamConfiguration& configuration,
                                                          const platform::RecordingContent& content,
                                                          platform::RecordingSampleHandler handler) override;
    std::shared_ptr<platform::RecordingStream> makeAudioStream(const platform::RecordingAudio& audio,
                                                               const platform::RecordingContent& content,
                                                               platform::RecordingSampleHandler handler) override;
    std::optional<QRectF> windowFrame(quint32 window) override { return m_capture->windowFrame(window); }
    QSet<quint32> ownWindowNumbers() override { return m_capture->ownWindowNumbers(); }
    platform::RecordingInterfaceWindows interfaceWindows() override { return m_capture->interfaceWindows(); }
    std::optional<bool> isWindowOnScreen(quint32 window) override { return m_capture->isWindowOnScreen(window); }

private:
    std::shared_ptr<platform::RecordingCaptureSystem> m_capture;
    std::function<QList<QRect>()> m_screens;
};

} // namespace vl::screengrabs
