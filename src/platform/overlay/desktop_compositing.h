#pragma once

// Whether the desktop draws translucent windows as such, and the cut an opaque window needs where
// it does not. Without a compositing manager (an X server whose _NET_WM_CM_S0 has no owner) the
// clear pixels of a translucent window show black: a floating card, notice or overlay is then cut
// to what it paints by a shape, and leaves its shadow out.
//
// The X11 session installs its probe at start; until then, and off X11 (no display, Wayland,
// where the display server composites), the desktop counts as compositing. Main thread only.
//
// A compositing manager can start or stop while the program runs. DesktopCompositing tells every
// window the program keeps between showings when it did, so that each one fits the desktop again:
// a translucent window left without a manager shows its clear pixels black, over the whole screen
// for a full-screen overlay. The X11 session follows the owner of the selection through one watch
// of the program (x11_compositing_watch.h), which asks recheck() at each change.
#include <QImage>
#include <QObject>
#include <QRegion>

#include <functional>
#include <optional>

class QWidget;

namespace vl::platform {

bool desktopComposites();
// Installs the probe desktopComposites() asks; an empty one puts the default back.
void setDesktopCompositingProbe(std::function<bool()> probe);

// The program's one notice of a compositing manager coming or going.
class DesktopCompositing final : public QObject {
    Q_OBJECT
public:
    static DesktopCompositing& shared();

    // Asks desktopComposites() again and says changed() when the answer is not the last one told
    // (the first time always): the watch of the display calls it when the manager may have come
    // or gone, tests when they changed their probe.
    void recheck();

Q_SIGNALS:
    // Whether the desktop composites now. Followers compare each of their windows with it, so a
    // repeated notice changes nothing.
    void changed(bool composites);

private:
    DesktopCompositing() = default;
    std::optional<bool> m_told;
};

// What `widget` and its children paint over a clear background, in the widget's coordinates:
// every pixel at least `alphaThreshold` (of 255) opaque. Empty when it paints nothing.
QRegion paintedRegion(QWidget& widget, int alphaThreshold = 128);
// The pixels of a premultiplied ARGB picture that are at least `alphaThreshold` opaque.
QRegion opaqueRegion(const QImage& image, int alphaThreshold = 128);

// Cuts the top-level `window` to what it paints when the desktop does not composite; puts the
// whole window back when it does.
void cutToDrawingWithoutCompositor(QWidget& window);
// Cuts the translucent top-level `window` again (cutToDrawingWithoutCompositor) each time a
// compositing manager comes or goes while it shows, for as long as the window lives; its owner
// still cuts it as it shows it.
void followCompositingWithCut(QWidget& window);

} // namespace vl::platform
