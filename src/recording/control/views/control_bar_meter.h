#pragma once

// The two moving parts of the control bar: the microphone's level as a soft white wave along the
// bottom of the bar, and the red dot before the timer that pulses while a take records. Both are
// pure functions of the level and the time, so the view only asks them at its frame ticks.
// Times are seconds since 1 January 2001 (any steady origin would do; the pulse only needs one).
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>

#include <array>

class QPainter;

namespace vl::recording::bar_meter {

// The meter redraws at most 30 times a second, the dot at most 15.
inline constexpr int meterIntervalMs = 33;
inline constexpr int dotIntervalMs = 66;

// Nine points across the bar, top-left origin, y down: a flat line at 0.72 of the height for level 0,
// never above 0.27 of the height for level 1; `t` ripples the points (0 stands still).
std::array<QPointF, 9> wavePoints(QSizeF size, double level, double t);
// A smooth curve through the points, closed along the bottom of the bar.
QPainterPath wavePath(QSizeF size, double level, double t);
// Fills the wave with its white gradient over `size` at the painter's origin.
void paintWave(QPainter& painter, QSizeF size, double level, double t);

// The dot's opacity: a 1.6 s pulse between 0.3 and 1 while recording (1 when motion is reduced),
// 0.35 while paused, 1 while the take starts.
double dotOpacity(bool isLive, bool isPaused, bool reducesMotion, double t);

// Now, in seconds since 1 January 2001.
double referenceSeconds();

} // namespace vl::recording::bar_meter
