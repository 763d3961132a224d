#pragma once

// The displays as the window manager sees them, in its model space (origin at the lower-left
// corner of the primary display, y upward): each display's frame and usable (visible) frame, the
// primary first.
#include "platform/windowing/window_system.h"

#include <QRectF>

#include <vector>

namespace vl::windows {

struct WindowScreens {
    struct Screen {
        QRectF frame;
        QRectF visibleFrame;
        friend bool operator==(const Screen&, const Screen&) = default;
    };
    std::vector<Screen> screens;

    friend bool operator==(const WindowScreens&, const WindowScreens&) = default;

    // The top edge of the primary display: the line the desktop's top-left space flips about.
    double flipLine() const { return screens.empty() ? 0 : screens.front().frame.y() + screens.front().frame.height(); }

    // The window system's displays (top-left space, origin at the primary's top-left corner).
    static WindowScreens from(const std::vector<platform::WindowSystemScreen>& screens);
    // A top-left rectangle of the window system in model space, and back (rounded to whole
    // pixels on the way back, edges rounded so that neighbouring pieces meet).
    static QRectF toModel(const QRect& rect, double flipLine);
    static QRect toDesktop(const QRectF& frame, double flipLine);
    static QPointF pointToModel(QPoint point, double flipLine);
};

} // namespace vl::windows
