#include "recording/control/views/control_bar_meter.h"

#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vl::recording::bar_meter {

std::array<QPointF, 9> wavePoints(QSizeF size, double level, double t)
{
    const double w = size.width();
    const double h = size.height();
    const double pi = std::numbers::pi;
    std::array<QPointF, 9> points;
    for (int j = 0; j <= 8; ++j) {
        const double arch = 0.35 + 0.65 * std::sin(pi * j / 8.0);
        const double unevenness = 0.6 + 0.4 * std::abs(std::sin(1.3 * j + 0.6));
        const double speed = 1.4 + 0.7 * (0.5 + 0.5 * std::sin(2.1 * j));
        const double ripple = 0.62 + 0.38 * std::sin(1.7 * j + t * speed);
        points[size_t(j)] = QPointF(w * j / 8.0, 0.72 * h - 0.45 * h * level * arch * unevenness * ripple);
    }
    return points;
}

QPainterPath wavePath(QSizeF size, double level, double t)
{
    const auto p = wavePoints(size, level, t);
    const auto at = [&p](int i) { return p[size_t(std::clamp(i, 0, 8))]; };
    QPainterPath path(p[0]);
    // A uniform Catmull-Rom curve through the nine points.
    for (int i = 0; i < 8; ++i)
        path.cubicTo(at(i) + (at(i + 1) - at(i - 1)) / 6.0, at(i + 1) - (at(i + 2) - at(i)) / 6.0, at(i + 1));
    path.lineTo(size.width(), size.height());
    path.lineTo(0, size.height());
    path.closeSubpath();
    return path;
}

void paintWave(QPainter& painter, QSizeF size, double level, double t)
{
    QLinearGradient fill(0, 0.27 * size.height(), 0, size.height());
    fill.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.2));
    fill.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0.02));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(wavePath(size, level, t));
    painter.restore();
}

double dotOpacity(bool isLive, bool isPaused, bool reducesMotion, double t)
{
    if (isPaused)
        return 0.35;
    if (!isLive || reducesMotion)
        return 1.0;
    const double period = 1.6;
    return 0.65 + 0.35 * std::cos(2 * std::numbers::pi * std::fmod(t, period) / period);
}

double referenceSeconds()
{
    // 978307200: the seconds from 1970 to 2001.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

} // namespace vl::recording::bar_meter
