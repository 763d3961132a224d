#pragma once

// Where each window action puts a window: a pure function of the screen's usable area and the
// window's own frame. Frames are in the window manager's model space: desktop pixels as doubles,
// origin at the lower-left corner of the primary display, y growing upward, so the "top" half
// of a screen is the half with the larger y. Nothing is rounded or clamped unless the action
// says so; the conversion to the desktop's top-left space happens where windows are written.
#include "shortcuts/window_action.h"

#include <QRectF>

namespace vl::windows {

// The frame the window takes when the action runs with `visible` as the screen's usable area and
// `window` as its current frame. restore, nextDisplay and previousDisplay return the window's
// frame: the mover handles them.
QRectF targetFrame(shortcuts::WindowAction action, const QRectF& visible, const QRectF& window);

} // namespace vl::windows
