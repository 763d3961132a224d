#pragma once

// Whether the desktop draws translucent windows as such, and the cut an opaque window needs where
// it does not. Without a compositing manager (an X server whose _NET_WM_CM_S0 has no owner) the
// clear pixels of a translucent window show black: a floating card, notice or overlay is then cut
// to what it paints by a shape, and leaves its shadow out.
//
// The X11 session installs its probe at start; until then, and off X11 (no display, Wayland,
// where the display server composites), the desktop counts as compositing. Main thread only.
#include <QImage>
#include <QRegion>

#include <functional>

class QWidget;

namespace vl::platform {

bool desktopComposites();
// Installs the probe desktopComposites() asks; an empty one puts the default back.
void setDesktopCompositingProbe(std::function<bool()> probe);

// What `widget` and its children paint over a clear background, in the widget's coordinates:
// every pixel at least `alphaThreshold` (of 255) opaque. Empty when it paints nothing.
QRegion paintedRegion(QWidget& widget, int alphaThreshold = 128);
// The pixels of a premultiplied ARGB picture that are at least `alphaThreshold` opaque.
QRegion opaqueRegion(const QImage& image, int alphaThreshold = 128);

// Cuts the top-level `window` to what it paints when the desktop does not composite; puts the
// whole window back when it does.
void cutToDrawingWithoutCompositor(QWidget& window);

} // namespace vl::platform
