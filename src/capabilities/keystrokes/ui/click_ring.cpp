#include "capabilities/keystrokes/ui/click_ring.h"

#include "capabilities/keystrokes/ui/keystroke_drawing.h"

#include <QPainter>

#include <algorithm>

namespace vl::keystrokes {

double easeOut(double t)
{
    const double clamped = std::clamp(t, 0.0, 1.0);
    const double rest = 1 - clamped;
    return 1 - rest * rest * rest;
}

ClickRing::ClickRing(double diameter, bool reduceMotion)
    : m_diameter(diameter)
    , m_reduceMotion(reduceMotion)
{
}

double ClickRing::scale(double progress) const
{
    if (m_reduceMotion)
        return 1.0;
    return 0.45 + 0.55 * easeOut(progress);
}

double ClickRing::opacity(double progress) const
{
    return 1.0 - easeOut(progress);
}

void ClickRing::paint(QPainter& painter, QPointF centre, double progress) const
{
    const double alpha = opacity(progress);
    if (alpha <= 0)
        return;
    const double size = m_diameter * scale(progress);
    constexpr double width = 3;
    // Stroked inside its bounds.
    const QRectF bounds(centre.x() - size / 2, centre.y() - size / 2, size, size);
    const QRectF stroke = bounds.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * alpha);
    QPainterPath ring;
    ring.addEllipse(bounds);
    QPainterPath inner;
    inner.addEllipse(bounds.adjusted(width, width, -width, -width));
    drawing::paintShadow(painter, ring.subtracted(inner), 3, QPointF(0, 0), 0.35);
    painter.setPen(QPen(drawing::lavender(), width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(stroke);
    painter.restore();
}

} // namespace vl::keystrokes
