#pragma once

// What the dictation indicator shows: the engine's phase, the microphone level, the start of the
// running recording, the names of the two dictation shortcuts and the measured layout of the
// current screen. Every setter stores an equal value silently and reports a real change, so views
// that draw the level repaint only when it moves.
//
// Main thread only.
#include "speech/dictation/dictation_service.h"

#include <QDateTime>
#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

namespace vl::dictation {

struct DictationNotchGeometry {
    double notchWidth = 0;
    double notchHeight = 32;
    bool isFailure = false;
    double finishKeysWidth = 0;

    // Each of the two side areas: room for the keycaps plus 33, at least 116.
    double wingWidth() const;
    // The wider of the notch and 120, plus both wings with their 14-point margins.
    double baseWidth() const;
    // The black shape; a failure adds a message line and is at least 380 wide.
    QSizeF contentSize() const;
    // The window that carries the shape and its glow: 16 more at each side and below.
    QSizeF panelSize() const;

    friend bool operator==(const DictationNotchGeometry&, const DictationNotchGeometry&) = default;
};

class DictationNotchState final : public QObject {
    Q_OBJECT
public:
    explicit DictationNotchState(QDateTime now = QDateTime::currentDateTimeUtc(), QObject* parent = nullptr);

    const speech::DictationPhase& phase() const { return m_phase; }
    float level() const { return m_level; }
    const QDateTime& recordingStartedAt() const { return m_recordingStartedAt; }
    const std::optional<QString>& finishShortcut() const { return m_finishShortcut; }
    const std::optional<QString>& cancelShortcut() const { return m_cancelShortcut; }
    const DictationNotchGeometry& geometry() const { return m_geometry; }

    void setPhase(const speech::DictationPhase& phase);
    void setLevel(float level);
    void setRecordingStartedAt(const QDateTime& start);
    void setFinishShortcut(const std::optional<QString>& name);
    void setCancelShortcut(const std::optional<QString>& name);
    // `animated` false: the view draws the new size at once (the panel was not on screen yet).
    void setGeometry(const DictationNotchGeometry& geometry, bool animated = true);

Q_SIGNALS:
    void phaseChanged();
    void levelChanged();
    void recordingStartedAtChanged();
    void shortcutsChanged();
    void geometryChanged(bool animated);

private:
    speech::DictationPhase m_phase;
    float m_level = 0;
    QDateTime m_recordingStartedAt;
    std::optional<QString> m_finishShortcut;
    std::optional<QString> m_cancelShortcut = QStringLiteral("Escape");
    DictationNotchGeometry m_geometry;
};

// ---- What the views draw and say, as plain functions ------------------------------------------

// Whole seconds since `start`, 0 when `start` lies ahead, as minutes and two-digit seconds
// (minutes count on past 59: 75:00).
QString dictationElapsedText(const QDateTime& start, const QDateTime& now);
// The five level bars' heights for a level 0...1: m × level × 14 + 4, m = .55 .8 1 .8 .55.
std::array<double, 5> dictationLevelBarHeights(float level);
// How many of the three working dots are lit at `now`: the 0.3-second steps since 1 January
// 2001, modulo 4; all three with Reduce Motion.
int dictationWorkingDotsLit(const QDateTime& now, bool reduceMotion);
// The one accessibility label of the indicator. Shortcut names are read aloud through the
// shortcut registry; one that does not parse is left out.
QString dictationSpokenSummary(const DictationNotchState& state);
// The announcement posted when the indicator enters `phase`; none for idle and inserting.
std::optional<QString> dictationPhaseAnnouncement(const speech::DictationPhase& phase);
// The keys of a shortcut as drawn on the keycaps ("Super", "Alt", "Space"); empty when it
// does not parse.
QStringList dictationShortcutKeycaps(const std::optional<QString>& name);
// Width the keycaps of a shortcut need: each max(text width rounded up + 8, 16), 2 between.
double dictationMeasureFinishKeys(const std::optional<QString>& name);
// The keycap text font: 10 points, semibold.
QFont dictationKeycapFont();

// ---- Motion, as functions of the time since an animation began ---------------------------------

// How long a level change and a geometry change animate; the frames between are this far apart.
inline constexpr std::chrono::milliseconds dictationLevelAnimationDuration{80};
inline constexpr std::chrono::milliseconds dictationGeometryAnimationDuration{600};
inline constexpr std::chrono::milliseconds dictationFrameInterval{16};
// The timing curves: ease-in-out (0.42, 0, 0.58, 1) and ease-out (0, 0, 0.58, 1), for 0...1.
double dictationEaseInOut(double t);
double dictationEaseOut(double t);
// The recording dot: full, fading to 35 % over 0.8 s with an ease-in-out, back over 0.8 s, and
// again for as long as it shows; full all the time with Reduce Motion.
double dictationPulsingDotOpacity(std::chrono::milliseconds since, bool reduceMotion);
// The sparkles' pulse while transcribing or inserting: down to 35 % and back once a second;
// full with Reduce Motion.
double dictationSparklesOpacity(std::chrono::milliseconds since, bool reduceMotion);
// The level the bars draw `since` the level changed from `from` to `to`: an ease-out of 0.08 s;
// `to` at once with Reduce Motion.
float dictationAnimatedLevel(float from, float to, std::chrono::milliseconds since, bool reduceMotion);
// How far a geometry change has gone: a spring of response 0.35 s and damping fraction 0.75, which
// overshoots a little before it settles; exactly 1 from dictationGeometryAnimationDuration on.
double dictationSpringProgress(std::chrono::milliseconds since);

} // namespace vl::dictation
