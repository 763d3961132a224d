#pragma once

// Draws the dictation indicator: a black shape hanging from the top edge of the screen, rounded
// at its two lower corners, with a coloured glow, a wing on each side (the red dot and the timer
// with the level bars while recording; the sparkles, "Transcribing" and the working dots while
// transcribing or inserting; the failure title) and, after a failure, its message below.
//
// It moves: the dot fades in and out, the bars ease to a new level, the sparkles pulse, the dots
// light up in turn, and a new size springs into place. With Reduce Motion none of that happens:
// the dot and the sparkles stay full, the bars and the size jump, all three dots stay lit. Frames
// and ticks go through the scheduler and read the clock, and run only while the view is shown.
//
// A level change repaints only the bars. Without a compositor the window is cut to the shape.
// Main thread only.
#include "capabilities/dictation/notch/dictation_notch_state.h"
#include "support/clock.h"
#include "support/scheduler.h"

#include <QRectF>
#include <QWidget>

#include <chrono>
#include <functional>

namespace vl::platform {
class OverlayWindowSystem;
}

namespace vl::dictation {

class DictationNotchView final : public QWidget {
    Q_OBJECT
public:
    // Without a scheduler nothing moves or ticks; without a clock the scheduler's own, when it
    // is one, else the system's.
    DictationNotchView(DictationNotchState& state, platform::OverlayWindowSystem* windows,
                       support::Scheduler* scheduler = nullptr, support::Clock* clock = nullptr, QWidget* parent = nullptr);
    ~DictationNotchView() override;

    // The black shape within the view, at the size it is drawn now (a new size springs in).
    QRectF shapeRect() const;
    // Where the level bars are drawn (the area a level change repaints).
    QRectF levelBarsRect() const;
    // Cuts an opaque window to the shape; a translucent one keeps its rectangle.
    void updateShape();
    bool reducesMotion() const;
    // The clock of the timer label and the working dots (tests fix it).
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // What is drawn at this moment, for tests and benchmarks.
    QSizeF drawnContentSize() const;
    float drawnLevel() const;
    double dotOpacity() const;
    double sparklesOpacity() const;
    // Whether a frame or a tick is waiting on the scheduler.
    bool isAnimating() const { return m_frame.isPending(); }
    bool isTicking() const { return m_tick.isPending(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void phaseChanged();
    void levelChanged();
    void geometryChanged(bool animated);
    void scheduleFrame();
    void frame();
    void scheduleTick();
    bool hasMotion() const;
    std::chrono::milliseconds now() const;
    QRectF dotRect() const;
    QRectF sparklesRect() const;
    QRectF elapsedRect() const;
    QRectF workingDotsRect() const;
    QColor glowColor() const;
    double wingWidth() const { return m_state.geometry().wingWidth(); }

    DictationNotchState& m_state;
    platform::OverlayWindowSystem* m_windows;
    support::Scheduler* m_scheduler;
    support::Clock* m_clock;
    support::ScheduledCall m_frame;
    support::ScheduledCall m_tick;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    // When the phase's own motion began (the dot's fading, the sparkles' pulse).
    std::chrono::milliseconds m_phaseStart{0};
    // The level change in progress.
    float m_levelFrom = 0;
    float m_levelTo = 0;
    std::chrono::milliseconds m_levelStart{-1000000};
    // The size change in progress, from the size drawn when it began.
    QSizeF m_sizeFrom;
    QSizeF m_sizeTo;
    std::chrono::milliseconds m_sizeStart{-1000000};
};

} // namespace vl::dictation
