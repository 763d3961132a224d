#include "platform/overlay/overlay_window_system.h"

#include <QWidget>
#include <QWindow>

namespace vl::platform {

void prepareOverlayFlags(QWidget& window, bool translucent)
{
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                          | Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput
                          | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_TransparentForMouseEvents);
    window.setAttribute(Qt::WA_X11DoNotAcceptFocus);
    window.setAttribute(Qt::WA_X11NetWmWindowTypeNotification);
    window.setAttribute(Qt::WA_TranslucentBackground, translucent);
    window.setAttribute(Qt::WA_NoSystemBackground, translucent);
    window.setAutoFillBackground(false);
    window.setFocusPolicy(Qt::NoFocus);
    window.setProperty("vlOverlayTranslucent", translucent);
}

void setOverlayTakesPointer(QWidget& window, bool takes)
{
    window.setAttribute(Qt::WA_TransparentForMouseEvents, !takes);
    // The window flag sets the X input shape: empty while passing through, the window's own when not.
    if (QWindow* handle = window.windowHandle())
        handle->setFlag(Qt::WindowTransparentForInput, !takes);
    else
        window.setWindowFlag(Qt::WindowTransparentForInput, !takes);
}

void OverlayWindowSystem::setTakesPointer(QWidget& window, bool takes) { setOverlayTakesPointer(window, takes); }

bool isTranslucentOverlay(const QWidget& window)
{
    return window.property("vlOverlayTranslucent").toBool();
}

void setOpaqueShape(QWidget& window, const QRegion& shape)
{
    if (isTranslucentOverlay(window))
        return;
    // An empty mask would show the whole window; a window with nothing to show is cut to one
    // pixel outside its drawing instead.
    window.setMask(shape.isEmpty() ? QRegion(0, 0, 1, 1) : shape);
}

} // namespace vl::platform
