#pragma once

// What a floating panel (the Quick Search panel) needs of the window system: a frameless tool
// window that stays above other windows and shows on every workspace, placed on the screen that
// holds the pointer, and activated with the time of the user's key press so that the window
// manager hands it the keyboard (X11 window managers refuse focus to windows that appear without
// a user time).
//
// Backends: SimulatedPanelWindowSystem (tests, no desktop; also Wayland, where Qt's own flags are
// all a client can ask for) and X11PanelWindowSystem (vl_platform_linux).
// Main thread only.
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace vl::platform {

class PanelWindowSystem {
public:
    virtual ~PanelWindowSystem() = default;

    // Makes the widget a panel: frameless tool window, above others, on every workspace. Called
    // once, before the first showing.
    virtual void prepare(QWidget& window) = 0;
    // The available area (without panels and docks) of the screen that holds the pointer; an
    // empty rectangle when there is no screen.
    virtual QRect availableGeometryAtPointer() const = 0;
    // Shows the (placed) window in front and asks for the keyboard. `userTime` is the server time
    // of the key press that opened it, when the caller has it; otherwise the backend takes the
    // server's current time.
    virtual void activate(QWidget& window, std::optional<quint32> userTime) = 0;
};

// Where a panel of `size` stands on a screen whose available area is `available`: centred
// horizontally, its top edge `topOffset` below the top of the area. An empty area leaves it at
// the origin.
QRect panelFrame(QSize size, QRect available, int topOffset = 110);

} // namespace vl::platform
