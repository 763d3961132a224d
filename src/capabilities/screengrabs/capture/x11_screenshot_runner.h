#pragma once

// Screenshots without an outside tool: stills of the displays from the screen grabber (MIT-SHM of
// the root cut per RandR monitor, the primary first), a rectangle of the screen, or the area or
// window picked over the frozen displays; each written as a PNG whose pHYs says 72 dpi (2835 per
// metre: one pixel per point). Files are written under a hidden name and renamed into place
// without replacing anything, so they exist whole when the completion runs.
#include "capabilities/screengrabs/capture/screenshot_capture_running.h"

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>

namespace vl::platform {
class ScreenGrabbing;
class WindowSystem;
} // namespace vl::platform

namespace vl::app {
class ScreenPicker;
}

namespace vl::screengrabs {

class X11ScreenshotRunner final : public ScreenshotCaptureRunning {
public:
    // `grabber` is asked on each capture (made on first use by the caller); `windows` finds the
    // window under the pointer for a click in the picker.
    X11ScreenshotRunner(std::function<platform::ScreenGrabbing*()> grabber,
                        std::function<platform::WindowSystem*()> windows);
    ~X11ScreenshotRunner() override;

    void run(const ScreenshotCaptureRequest& request, std::function<void()> completion) override;

    // The picker while one is shown (tests drive it).
    app::ScreenPicker* picker() const;

    // PNG at 72 dpi, never replacing an existing file; 0 or an error number.
    static int writePng(const QImage& image, const QString& path);

private:
    std::function<platform::ScreenGrabbing*()> m_grabber;
    std::function<platform::WindowSystem*()> m_windows;
    QPointer<app::ScreenPicker> m_picker;
};

} // namespace vl::screengrabs
