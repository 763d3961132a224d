#pragma once

// One line of the key display, in one of two styles:
// - keycaps: a row of key caps (with a "×n" badge for a repeated shortcut) and, below it, the
//   action's name on a lavender capsule;
// - bezel: one dark rounded bar holding the text, the repeat count and the name.
#include "capabilities/keystrokes/ui/keystroke_metrics.h"
#include "capabilities/keystrokes/ui/overlay_content.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace vl::keystrokes {

class KeystrokeLine {
public:
    KeystrokeLine(OverlayLine line, OverlayStyle style, KeystrokeMetrics metrics);

    QSizeF size() const;
    void paint(QPainter& painter, QPointF topLeft) const;

    // "×" and the count for a repeated shortcut; none for a single press.
    std::optional<QString> repeatText() const;
    const OverlayLine& line() const { return m_line; }

private:
    QSizeF keyRowSize() const;
    QSizeF badgeSize() const;
    QSizeF nameSize() const;
    void paintKeycaps(QPainter& painter, QPointF topLeft) const;
    void paintBezel(QPainter& painter, QPointF topLeft) const;

    OverlayLine m_line;
    OverlayStyle m_style;
    KeystrokeMetrics m_metrics;
};

} // namespace vl::keystrokes
