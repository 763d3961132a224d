#include "capabilities/keystrokes/ui/keystroke_stack.h"

#include <QPainter>

#include <algorithm>

namespace vl::keystrokes {

KeystrokeStack::KeystrokeStack(std::vector<OverlayLine> lines, OverlayStyle style, OverlayPosition position,
                               KeystrokeMetrics metrics)
    : m_position(position)
    , m_spacing(metrics.keycap * 0.25)
{
    const std::size_t count = lines.size();
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t age = count - 1 - i;
        m_lines.emplace_back(std::move(lines[i]), style, age == 0 ? metrics : metrics.older());
        m_opacities.push_back(opacityForAge(age));
    }
}

double KeystrokeStack::opacityForAge(std::size_t age)
{
    return age == 0 ? 1.0 : age == 1 ? 0.6 : 0.35;
}

std::vector<QRectF> KeystrokeStack::lineRects() const
{
    double width = 0;
    for (const KeystrokeLine& line : m_lines)
        width = std::max(width, line.size().width());
    std::vector<QRectF> rects;
    double y = 0;
    for (const KeystrokeLine& line : m_lines) {
        const QSizeF size = line.size();
        double x = 0;
        if (m_position == OverlayPosition::bottomCenter)
            x = (width - size.width()) / 2;
        else if (m_position == OverlayPosition::bottomRight)
            x = width - size.width();
        rects.emplace_back(QPointF(x, y), size);
        y += size.height() + m_spacing;
    }
    return rects;
}

QSizeF KeystrokeStack::size() const
{
    QRectF bounds;
    for (const QRectF& rect : lineRects())
        bounds = bounds.united(rect);
    return bounds.size();
}

void KeystrokeStack::paint(QPainter& painter, QPointF topLeft, const std::function<double(int id)>& extraOpacity) const
{
    const std::vector<QRectF> rects = lineRects();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const double fade = extraOpacity ? extraOpacity(m_lines[i].line().id) : 1.0;
        if (fade <= 0)
            continue;
        painter.save();
        painter.setOpacity(painter.opacity() * m_opacities[i] * fade);
        m_lines[i].paint(painter, topLeft + rects[i].topLeft());
        painter.restore();
    }
}

} // namespace vl::keystrokes
