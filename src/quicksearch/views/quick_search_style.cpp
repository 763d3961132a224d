#include "quicksearch/views/quick_search_style.h"

#include "platform/ui/system_color.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace vl::quicksearch {

bool QuickSearchStyle::isDark(const QPalette& palette)
{
    return platform::isDarkAppearance(palette);
}

QColor QuickSearchStyle::background(const QPalette& palette)
{
    return QColor::fromRgbF(isDark(palette) ? 0.075f : 0.93f, isDark(palette) ? 0.075f : 0.93f,
                            isDark(palette) ? 0.075f : 0.93f);
}

QColor QuickSearchStyle::surface(const QPalette& palette)
{
    return isDark(palette) ? QColor::fromRgbF(0.09f, 0.09f, 0.09f) : QColor(Qt::white);
}

QColor QuickSearchStyle::primary(const QPalette& palette, qreal opacity)
{
    QColor color = isDark(palette) ? QColor(Qt::white) : QColor(Qt::black);
    color.setAlphaF(float(opacity));
    return color;
}

QColor QuickSearchStyle::destructive(const QPalette& palette)
{
    return platform::systemColor(platform::SystemColor::red, palette);
}

QFont QuickSearchStyle::font(qreal pointSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // Design points are device-independent pixels.
    font.setPixelSize(int(pointSize));
    font.setWeight(weight);
    return font;
}

QPainterPath QuickSearchStyle::capsule(const QRectF& rect)
{
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    return roundedRect(rect, radius);
}

QPainterPath QuickSearchStyle::roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void QuickSearchStyle::paintOutlinedCapsule(QPainter& painter, const QRectF& rect, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow, 4 below: a few widening, fading capsules.
    for (int step = 4; step >= 1; --step) {
        QColor shade(0, 0, 0, int(0.35 * 255 / 4 / step));
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawPath(capsule(rect.translated(0, 4).adjusted(-step, -step + 1, step, step)));
    }
    painter.setBrush(surface(palette));
    painter.drawPath(capsule(rect));
    painter.restore();
    strokeInside(painter, rect, std::min(rect.width(), rect.height()) / 2, hairline(palette));
}

void QuickSearchStyle::strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, std::max<qreal>(0, radius - 0.5), std::max<qreal>(0, radius - 0.5));
    painter.restore();
}

} // namespace vl::quicksearch
