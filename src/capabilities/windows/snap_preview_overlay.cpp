#include "capabilities/windows/snap_preview_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace vl::windows {

namespace {

const QColor outlineColour(48, 176, 199);
constexpr qreal margin = 6;
constexpr qreal radius = 10;

QPainterPath roundedShape(const QSize& size, qreal inset, qreal cornerRadius)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(inset, inset, -inset, -inset), cornerRadius,
                        cornerRadius);
    return path;
}

QPainterPath outerShape(const QSize& size)
{
    return roundedShape(size, margin, radius);
}

QPainterPath innerShape(const QSize& size)
{
    return roundedShape(size, margin + SnapPreviewOverlay::outlineWidth, radius - SnapPreviewOverlay::outlineWidth);
}

// The outline alone: the outer rounded rectangle less the one inside it.
QPainterPath outlineShape(const QSize& size)
{
    return outerShape(size).subtracted(innerShape(size));
}

} // namespace

SnapPreviewOverlay::SnapPreviewOverlay(bool composited, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                          | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint)
    , m_composited(composited)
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

void SnapPreviewOverlay::resizeEvent(QResizeEvent*)
{
    if (!m_composited)
        setMask(QRegion(outerShape(size()).toFillPolygon().toPolygon())
                - QRegion(innerShape(size()).toFillPolygon().toPolygon()));
}

void SnapPreviewOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_composited) {
        painter.fillPath(outlineShape(size()), outlineColour);
        return;
    }
    const QRectF area = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    QColor line = outlineColour;
    line.setAlpha(220);
    QColor fill = outlineColour;
    fill.setAlpha(70);
    painter.setPen(QPen(line, 3));
    painter.setBrush(fill);
    painter.drawRoundedRect(area, radius, radius);
}

} // namespace vl::windows
