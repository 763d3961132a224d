#include "capabilities/windows/snap_preview_overlay.h"

#include <QPainter>

namespace vl::windows {

SnapPreviewOverlay::SnapPreviewOverlay(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("windows.snapPreview"));
    // The name other X clients (and the desktop tests) find the overlay by.
    setWindowTitle(QStringLiteral("Vellumet snap preview"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void SnapPreviewOverlay::showFrame(const std::optional<QRect>& frame)
{
    if (!frame) {
        hide();
        return;
    }
    setGeometry(*frame);
    show();
    update();
}

void SnapPreviewOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(6, 6, -6, -6);
    painter.setPen(QPen(QColor(48, 176, 199, 220), 3));
    painter.setBrush(QColor(48, 176, 199, 70));
    painter.drawRoundedRect(area, 10, 10);
}

} // namespace vl::windows
