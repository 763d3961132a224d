#pragma once

// The frames of one recorded stream on X11, composed on a connection of its own:
// - `display` plans: the root cut to the source rectangle (MIT-SHM); where a window that is left
//   out shows, the picture is composed again from the pixmaps of every other window, bottom to
//   top as QueryTree lists them, over the root's background pixmap (_XROOTPMAP_ID) or, without
//   one, the colour the bare desktop shows around that place (a plain root colour, or what a
//   compositing manager paints there: neither can be asked of the server). The windows are
//   redirected (Composite, automatic) from the moment the composer connects and stay so until it
//   goes: a window redirected late would show stale pixels.
// - `windows` plans: exactly the listed windows' pixmaps (of their window-manager frames) on
//   black, in stacking order. ARGB windows (menus, overlays) are blended premultiplied when a
//   compositing manager shows them so, and taken as they are when none does: as the screen shows
//   them.
// A window shows only within its bounding shape (SHAPE, read through XFixes): its pixmap is read
// there alone, and a left-out window is composed again there alone. Without a compositing manager
// the overlays are cut to their drawing by a shape, and outside it their pixmaps hold the screen
// as it was when they were redirected.
// Then the pointer's cursor (XFixes; GetImage never has it) and the rings of recent clicks, and
// the picture is scaled into the frame size with its aspect kept.
//
// DAMAGE tells when nothing changed: with nothing damaged, the pointer still and no ring fading,
// compose() gives no frame.
//
// A compositing manager that comes or goes (the owner of _NET_WM_CM_S<screen>) leaves the screen
// broken for a moment: gone, the translucent windows made under it show black until their
// programs make them again; come, it redirects the windows, which vanish from the root until it
// paints them. compose() gives no frame until the screen is whole again (at most two seconds), so
// that the stream shows its last whole picture across the change.
//
// setPlan() and addClick() may come from any thread; compose() runs on the stream's capture thread.
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vl::platform {

struct X11FramePlan {
    enum class Kind { display, windows };
    Kind kind = Kind::display;
    // What is recorded, in root coordinates.
    QRect source;
    // The frame handed on, in pixels.
    QSize output;
    // `display`: windows (clients or their frames) left out of the picture.
    std::vector<uint32_t> leftOut;
    // `display`: every window of this process is left out too (its _NET_WM_PID, override-redirect
    // windows included), but for the `kept` ones.
    std::optional<int32_t> excludingProcess;
    std::vector<uint32_t> kept;
    // `windows`: the client windows shown.
    std::vector<uint32_t> windows;
    // `windows`: the window whose end ends the stream (the others may come and go).
    uint32_t followed = 0;
    bool showsCursor = true;
    bool showsClicks = false;

    friend bool operator==(const X11FramePlan&, const X11FramePlan&) = default;
};

class X11FrameComposer {
public:
    enum class Outcome {
        // A new frame is in the image.
        frame,
        // Nothing changed (or the followed window is unmapped): no frame.
        unchanged,
        // The followed window was destroyed.
        windowGone,
        // The connection to the X server broke.
        failed,
    };

    static constexpr double kClickRingSeconds = 0.5;

    // Connects to `displayName` (DISPLAY when empty) and starts redirecting the windows; none when
    // the server lacks Composite 0.2, DAMAGE or XFIXES, or is not a 24-bit screen.
    static std::unique_ptr<X11FrameComposer> connect(const QString& displayName = {}, bool useSharedMemory = true);
    ~X11FrameComposer();
    X11FrameComposer(const X11FrameComposer&) = delete;
    X11FrameComposer& operator=(const X11FrameComposer&) = delete;

    // Applies at the next compose.
    void setPlan(const X11FramePlan& plan);
    X11FramePlan plan() const;
    // A click at a point of the root: a ring fades there for kClickRingSeconds.
    void addClick(QPoint rootPoint);

    // Composes the next frame into `frame`, which is reused when it has the plan's output size and
    // Format_RGB32. The first compose after connecting or after a new plan always gives a frame.
    Outcome compose(QImage& frame);
    // Waits until the server reports a change (DAMAGE: what compose() would take as one) or
    // `deadline` comes or `wake` (a descriptor) turns readable; whether a change was reported (or
    // the connection broke, which the next compose() tells). A change already reported returns at
    // once. Runs on the capture thread, as compose() does.
    bool waitForChange(std::chrono::steady_clock::time_point deadline, int wake);
    // Makes each of `frames` an image that compose() reuses, and has the server write into each
    // once and into the memory the composer reads windows through (a whole source's worth): a
    // fresh page costs tens of microseconds at its first write on each side, some 2,000 a 1080p
    // picture. Left to the first frames, that stood a take's picture still for a second on a busy
    // machine, and again when a window left out first covered the screen (the drawing's).
    void prepare(std::vector<QImage>& frames);

    bool usesSharedMemory() const;

private:
    struct Server;
    explicit X11FrameComposer(std::unique_ptr<Server> server);

    std::unique_ptr<Server> m_x;
    mutable std::mutex m_planMutex;
    X11FramePlan m_plan;
    bool m_planChanged = true;
    struct Click {
        QPoint at;
        double time;
    };
    std::vector<Click> m_clicks;
};

} // namespace vl::platform
