#pragma once

// One key cap: its label on a light face, a band of the cap's darker side below the face, a thin
// border and a soft shadow. At least as wide as it is tall; wider for a longer label (a typing
// run grows with its text and never wraps).
#include "capabilities/keystrokes/ui/keystroke_metrics.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace vl::keystrokes {

class KeystrokeKeycap {
public:
    KeystrokeKeycap(QString label, KeystrokeMetrics metrics);

    QSizeF size() const;
    // The face above the side band, relative to the cap's top left.
    QRectF faceRect() const;
    void paint(QPainter& painter, QPointF topLeft) const;

    const QString& label() const { return m_label; }

private:
    QString m_label;
    KeystrokeMetrics m_metrics;
};

} // namespace vl::keystrokes
