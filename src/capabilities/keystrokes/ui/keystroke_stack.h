#pragma once

// The lines of the key display stacked oldest first, the newest at the bottom, aligned on each
// other by the position (left edges, centres or right edges). The newest line is drawn at full
// size and opacity; older lines smaller (KeystrokeMetrics::older) and fainter (0.6, then 0.35).
#include "capabilities/keystrokes/ui/keystroke_line.h"

#include <QRectF>

#include <functional>
#include <vector>

namespace vl::keystrokes {

class KeystrokeStack {
public:
    KeystrokeStack(std::vector<OverlayLine> lines, OverlayStyle style, OverlayPosition position,
                   KeystrokeMetrics metrics);

    // Opacity of a line by its age (0 for the newest).
    static double opacityForAge(std::size_t age);

    QSizeF size() const;
    // Each line's rectangle relative to the stack's top left, in line order.
    std::vector<QRectF> lineRects() const;
    // Draws the stack with its top left at `topLeft`; `extraOpacity` scales a line's opacity
    // (its fade in or out), by line id; none draws every line at its own opacity.
    void paint(QPainter& painter, QPointF topLeft, const std::function<double(int id)>& extraOpacity = {}) const;

    const std::vector<KeystrokeLine>& lines() const { return m_lines; }
    const std::vector<double>& opacities() const { return m_opacities; }

private:
    std::vector<KeystrokeLine> m_lines;
    std::vector<double> m_opacities;
    OverlayPosition m_position;
    double m_spacing;
};

} // namespace vl::keystrokes
