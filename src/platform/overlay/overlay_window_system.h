#pragma once

// What the key display's overlay panels need of the window system: a window that covers a whole
// screen, has no frame, lets every click through (its input shape is empty), never takes the
// keyboard, stays above other windows and shows on every workspace. Where a compositing manager
// runs the window is translucent; where none runs (a plain X server) it is opaque, and its owner
// cuts it to the shape of what it draws (setOpaqueShape), so that the screen around the drawing
// stays visible.
//
// The window system also answers whether the desktop asks for less motion: its animation setting
// where one is readable, else no.
//
// Backends: SimulatedOverlayWindowSystem (tests, no desktop, Wayland) and X11OverlayWindowSystem
// (vl_platform_linux). Main thread only.
#include <QRegion>

class QWidget;

namespace vl::platform {

class OverlayWindowSystem {
public:
    virtual ~OverlayWindowSystem() = default;

    // Makes a new, not yet shown top-level widget an overlay window. Called once per window,
    // before its first showing; whether it is translucent is decided here, by hasCompositor().
    // A window keeps that visual: an owner that keeps its windows between showings follows
    // DesktopCompositing and makes a window again whose translucency no longer fits.
    virtual void prepare(QWidget& window) = 0;
    // Shows the prepared window above every other window without giving it the keyboard.
    virtual void orderFront(QWidget& window) = 0;
    // Whether a compositing manager draws translucent windows as such now (on X11, the program's
    // one watch of the manager's selection).
    virtual bool hasCompositor() const = 0;
    // Whether the desktop asks applications to leave animations out.
    virtual bool reducesMotion() const = 0;
    // Lets a shown overlay window take the pointer (drawing on it) or pass it through again. A window
    // cut to its drawing (no compositor) takes input only inside its cut, so the X11 backend grabs
    // the pointer for it then, with owner events: the program's other windows keep their clicks.
    virtual void setTakesPointer(QWidget& window, bool takes);
};

// Qt's part of letting an overlay window take the pointer or pass it through.
void setOverlayTakesPointer(QWidget& window, bool takes);

// Qt's part of an overlay window's preparation, shared by the backends: the frameless tool
// window that the window manager leaves alone, stays on top, is transparent for input and does
// not accept focus; translucent when `translucent`.
void prepareOverlayFlags(QWidget& window, bool translucent);

// Whether a prepared overlay window is translucent (prepared while a compositor ran).
bool isTranslucentOverlay(const QWidget& window);

// Cuts an opaque overlay window to `shape` (window coordinates). A translucent window keeps its
// full rectangle: its clear pixels show what lies behind already.
void setOpaqueShape(QWidget& window, const QRegion& shape);

} // namespace vl::platform
