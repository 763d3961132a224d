#pragma once

// Pictures of what the screens show right now: a still of every display for the screen picker and
// screenshots, and the pixels of one rectangle. Backends: X11ScreenGrabber (MIT-SHM, in
// vl_platform_capture_linux, loaded on first use) and none elsewhere.
//
// Space: the desktop's global coordinates as Qt has them (X11 root coordinates), device pixels.
#include <QImage>
#include <QRect>

#include <cstdint>
#include <utility>
#include <vector>

namespace vl::platform {

struct ScreenStill {
    // The display's identity as capture keeps it (on X11 the RandR monitor's name atom).
    uint32_t displayId = 0;
    // The display in global coordinates.
    QRect frame;
    // What it shows, frame.size() pixels, QImage::Format_RGB32.
    QImage image;
};

class ScreenGrabbing {
public:
    virtual ~ScreenGrabbing() = default;

    // One still per display, the primary first, then in the desktop's order; empty when the
    // screen cannot be read.
    virtual std::vector<ScreenStill> stills() = 0;
    // The pixels of a rectangle, cut to the screen (Format_RGB32); a null image when nothing of
    // it lies on the screen or the screen cannot be read.
    virtual QImage grab(const QRect& area) = 0;
    // The same pixels into `image`, whose buffer a backend reuses when it already has the size and
    // Format_RGB32 and nothing else shares it (a picker grabbing its still again); false, leaving
    // the image as it was, when nothing was read.
    virtual bool grabInto(const QRect& area, QImage& image)
    {
        QImage grabbed = grab(area);
        if (grabbed.isNull())
            return false;
        image = std::move(grabbed);
        return true;
    }
};

} // namespace vl::platform
