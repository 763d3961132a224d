#pragma once

// The mark of a click: a lavender ring that grows from 45 % to its full diameter while it fades
// out over half a second (ease-out). With reduced motion it stays at full size and only fades.
#include <QPointF>

class QPainter;

namespace vl::keystrokes {

class ClickRing {
public:
    static constexpr double duration = 0.5; // seconds

    ClickRing(double diameter, bool reduceMotion);

    // Scale and opacity at `progress` (0 when it comes on screen, 1 when done).
    double scale(double progress) const;
    double opacity(double progress) const;
    void paint(QPainter& painter, QPointF centre, double progress) const;

private:
    double m_diameter;
    bool m_reduceMotion;
};

// The ease-out curve of the display's animations at `t` in 0...1.
double easeOut(double t);

} // namespace vl::keystrokes
