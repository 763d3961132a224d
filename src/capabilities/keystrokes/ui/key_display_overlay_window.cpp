#include "capabilities/keystrokes/ui/key_display_overlay_window.h"

#include "platform/overlay/overlay_window_system.h"

namespace vl::keystrokes {

KeyDisplayOverlayWindow::KeyDisplayOverlayWindow(const QRectF& frame, platform::OverlayWindowSystem& system)
    : QWidget(nullptr)
{
    setObjectName(QStringLiteral("keyDisplay"));
    setWindowTitle(QStringLiteral("Keystrokes"));
    setAccessibleName(QString());
    system.prepare(*this);
    setFrame(frame);
}

void KeyDisplayOverlayWindow::setContentView(KeyDisplayOverlayView* view)
{
    removeContentView();
    m_view = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
        // A window without a compositor is opaque: it shows only what the view draws.
        view->refreshShape();
    }
}

void KeyDisplayOverlayWindow::removeContentView()
{
    if (m_view)
        delete m_view.data();
}

void KeyDisplayOverlayWindow::setFrame(const QRectF& frame)
{
    setGeometry(frame.toAlignedRect());
    setFixedSize(frame.toAlignedRect().size());
    if (m_view)
        m_view->setGeometry(rect());
}

} // namespace vl::keystrokes
