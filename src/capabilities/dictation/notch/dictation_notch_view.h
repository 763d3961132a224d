#pragma once

// Draws the dictation indicator: a black shape hanging from the top edge of the screen, rounded
// at its two lower corners, with a coloured glow, a wing on each side (the red dot and the timer
// with the level bars while recording; the sparkles, "Transcribing" and the working dots while
// transcribing or inserting; the failure title) and, after a failure, its message below.
//
// A level change repaints only the bars. Without a compositor the window is cut to the shape.
// Main thread only.
#include "capabilities/dictation/notch/dictation_notch_state.h"

#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vl::platform {
class OverlayWindowSystem;
}

namespace vl::dictation {

class DictationNotchView final : public QWidget {
    Q_OBJECT
public:
    DictationNotchView(DictationNotchState& state, platform::OverlayWindowSystem* windows, QWidget* parent = nullptr);

    // The black shape within the view.
    QRectF shapeRect() const;
    // Where the level bars are drawn (the area a level change repaints).
    QRectF levelBarsRect() const;
    // Cuts an opaque window to the shape; a translucent one keeps its rectangle.
    void updateShape();
    bool reducesMotion() const;
    // The clock of the timer label and the working dots (tests fix it).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void phaseChanged();
    QColor glowColor() const;
    double wingWidth() const { return m_state.geometry().wingWidth(); }

    DictationNotchState& m_state;
    platform::OverlayWindowSystem* m_windows;
    QTimer m_tick;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace vl::dictation
