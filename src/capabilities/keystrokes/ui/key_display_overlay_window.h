#pragma once

// One overlay panel: a window exactly as large as its screen, prepared by the overlay window
// system (frameless, click-through, never focused, above every window, on every workspace),
// named "keyDisplay" and hidden from accessibility. It hosts one KeyDisplayOverlayView; a new
// view replaces the old one.
#include "capabilities/keystrokes/ui/key_display_overlay_view.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

namespace vl::platform {
class OverlayWindowSystem;
}

namespace vl::keystrokes {

class KeyDisplayOverlayWindow final : public QWidget {
    Q_OBJECT
public:
    KeyDisplayOverlayWindow(const QRectF& frame, platform::OverlayWindowSystem& system);

    // Takes the view (and deletes the one before).
    void setContentView(KeyDisplayOverlayView* view);
    KeyDisplayOverlayView* contentView() const { return m_view; }
    void removeContentView();
    // Moves and sizes the window to `frame` without drawing at once.
    void setFrame(const QRectF& frame);

private:
    QPointer<KeyDisplayOverlayView> m_view;
};

} // namespace vl::keystrokes
