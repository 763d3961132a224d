#include "capabilities/keystrokes/ui/keystroke_drawing.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace vl::keystrokes::drawing {

QColor ink() { return QColor::fromRgbF(0.106f, 0.106f, 0.11f); }
QColor lavender() { return QColor::fromRgbF(0.667f, 0.612f, 1.0f); }
QColor keyFace() { return QColor::fromRgbF(0.98f, 0.969f, 0.941f); }
QColor keyEdge() { return QColor::fromRgbF(0.847f, 0.82f, 0.765f); }
QColor keySide() { return QColor::fromRgbF(0.788f, 0.761f, 0.702f); }

QFont systemFont(double pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

double textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

QPainterPath roundedShape(const QRectF& rect, double radius)
{
    QPainterPath path;
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, r, r);
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    return roundedShape(rect, rect.height() / 2);
}

namespace {
bool shadowsLeftOut = false;
}

ShadowsLeftOut::ShadowsLeftOut(bool leftOut)
    : m_before(shadowsLeftOut)
{
    shadowsLeftOut = shadowsLeftOut || leftOut;
}

ShadowsLeftOut::~ShadowsLeftOut()
{
    shadowsLeftOut = m_before;
}

void paintShadow(QPainter& painter, const QPainterPath& shape, double radius, QPointF offset, double opacity)
{
    if (radius <= 0 || opacity <= 0 || shadowsLeftOut)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QPainterPath moved = shape.translated(offset);
    // Four bands, each wider and fainter, approximate a blur of `radius`.
    constexpr int bands = 4;
    for (int band = bands; band >= 1; --band) {
        const double spread = radius * band / bands;
        QPainterPathStroker stroker;
        stroker.setWidth(spread * 2);
        stroker.setJoinStyle(Qt::RoundJoin);
        const QPainterPath ring = stroker.createStroke(moved).united(moved);
        QColor shade(0, 0, 0);
        shade.setAlphaF(float(opacity / bands));
        painter.setBrush(shade);
        painter.drawPath(ring);
    }
    painter.restore();
}

} // namespace vl::keystrokes::drawing
