#include "capabilities/keystrokes/ui/keystroke_keycap.h"

#include "capabilities/keystrokes/ui/keystroke_drawing.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace vl::keystrokes {

namespace {

QFont labelFont(const KeystrokeMetrics& metrics)
{
    return drawing::systemFont(metrics.font, QFont::DemiBold);
}

} // namespace

KeystrokeKeycap::KeystrokeKeycap(QString label, KeystrokeMetrics metrics)
    : m_label(std::move(label))
    , m_metrics(metrics)
{
}

QSizeF KeystrokeKeycap::size() const
{
    const double k = m_metrics.keycap;
    const double depth = m_metrics.keycapDepth();
    const QFontMetricsF font(labelFont(m_metrics));
    const double width = std::max(k, font.horizontalAdvance(m_label) + 2 * k * 0.25);
    const double faceHeight = std::max(k - depth, font.height());
    return {width, faceHeight + depth};
}

QRectF KeystrokeKeycap::faceRect() const
{
    const QSizeF whole = size();
    return {0, 0, whole.width(), whole.height() - m_metrics.keycapDepth()};
}

void KeystrokeKeycap::paint(QPainter& painter, QPointF topLeft) const
{
    const double k = m_metrics.keycap;
    const QRectF whole(topLeft, size());
    const QRectF face = faceRect().translated(topLeft);
    const double radius = k * 0.23;
    const QPainterPath shape = drawing::roundedShape(whole, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    drawing::paintShadow(painter, shape, k * 0.2, QPointF(0, k * 0.08), 0.3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(drawing::keySide());
    painter.drawPath(shape);
    painter.setBrush(drawing::keyFace());
    painter.drawPath(drawing::roundedShape(face, radius));
    QPen edge(drawing::keyEdge(), 1.0);
    edge.setMiterLimit(10);
    painter.setPen(edge);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(drawing::roundedShape(whole.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    painter.setPen(drawing::ink());
    painter.setFont(labelFont(m_metrics));
    painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, m_label);
    painter.restore();
}

} // namespace vl::keystrokes
