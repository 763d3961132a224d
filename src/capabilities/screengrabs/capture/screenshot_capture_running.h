#pragma once

// Takes the pictures of one screenshot into the files the capturer chose: every display, a given
// rectangle, or an area or window the user picks over the frozen screens. The completion runs on
// the main thread once, after every file that will be written is in place (none when the user
// pressed Escape or the screen could not be read).
#include <QRect>
#include <QStringList>

#include <functional>

namespace vl::screengrabs {

enum class ScreenshotCaptureKind { screen, area, rect };

struct ScreenshotCaptureRequest {
    ScreenshotCaptureKind kind = ScreenshotCaptureKind::screen;
    // rect only: global coordinates.
    QRect rect;
    // One per display for screen (the primary's first), one otherwise.
    QStringList files;
};

class ScreenshotCaptureRunning {
public:
    virtual ~ScreenshotCaptureRunning() = default;
    virtual void run(const ScreenshotCaptureRequest& request, std::function<void()> completion) = 0;
};

} // namespace vl::screengrabs
