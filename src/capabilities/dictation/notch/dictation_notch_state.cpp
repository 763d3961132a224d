#include "capabilities/dictation/notch/dictation_notch_state.h"

#include "core/keyboard_shortcut_registry.h"
#include "core/shortcut_display.h"

#include <QFont>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vl::dictation {

using speech::DictationPhase;

double DictationNotchGeometry::wingWidth() const
{
    return finishKeysWidth > 0 ? std::max(finishKeysWidth + 33, 116.0) : 116.0;
}

double DictationNotchGeometry::baseWidth() const
{
    return std::max(notchWidth, 120.0) + 2 * (wingWidth() + 14);
}

QSizeF DictationNotchGeometry::contentSize() const
{
    if (isFailure)
        return {std::max(baseWidth(), 380.0), notchHeight + 40};
    return {baseWidth(), notchHeight};
}

QSizeF DictationNotchGeometry::panelSize() const
{
    return {std::max(baseWidth(), 380.0) + 32, notchHeight + 56};
}

DictationNotchState::DictationNotchState(QDateTime now, QObject* parent)
    : QObject(parent), m_recordingStartedAt(std::move(now))
{
}

void DictationNotchState::setPhase(const DictationPhase& phase)
{
    if (m_phase == phase)
        return;
    m_phase = phase;
    Q_EMIT phaseChanged();
}

void DictationNotchState::setLevel(float level)
{
    if (m_level == level)
        return;
    m_level = level;
    Q_EMIT levelChanged();
}

void DictationNotchState::setRecordingStartedAt(const QDateTime& start)
{
    if (m_recordingStartedAt == start)
        return;
    m_recordingStartedAt = start;
    Q_EMIT recordingStartedAtChanged();
}

void DictationNotchState::setFinishShortcut(const std::optional<QString>& name)
{
    if (m_finishShortcut == name)
        return;
    m_finishShortcut = name;
    Q_EMIT shortcutsChanged();
}

void DictationNotchState::setCancelShortcut(const std::optional<QString>& name)
{
    if (m_cancelShortcut == name)
        return;
    m_cancelShortcut = name;
    Q_EMIT shortcutsChanged();
}

void DictationNotchState::setGeometry(const DictationNotchGeometry& geometry, bool animated)
{
    if (m_geometry == geometry)
        return;
    m_geometry = geometry;
    Q_EMIT geometryChanged(animated);
}

QString dictationElapsedText(const QDateTime& start, const QDateTime& now)
{
    const qint64 seconds = std::max<qint64>(start.msecsTo(now) / 1000, 0);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::array<double, 5> dictationLevelBarHeights(float level)
{
    static constexpr std::array<double, 5> multipliers{0.55, 0.8, 1.0, 0.8, 0.55};
    std::array<double, 5> heights{};
    for (std::size_t i = 0; i < heights.size(); ++i)
        heights[i] = multipliers[i] * (double(level) * 14) + 4;
    return heights;
}

int dictationWorkingDotsLit(const QDateTime& now, bool reduceMotion)
{
    if (reduceMotion)
        return 3;
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const double seconds = reference.msecsTo(now) / 1000.0;
    const auto steps = static_cast<long long>(std::floor(seconds / 0.3));
    return int(((steps % 4) + 4) % 4);
}

namespace {

std::optional<QString> spokenShortcut(const std::optional<QString>& name)
{
    if (!name)
        return std::nullopt;
    const auto parsed = core::KeyboardShortcutRegistry::parsedShortcut(*name);
    if (!parsed)
        return std::nullopt;
    return core::ShortcutDisplay::text(*parsed, core::ShortcutScope::global);
}

} // namespace

QString dictationSpokenSummary(const DictationNotchState& state)
{
    const DictationPhase& phase = state.phase();
    switch (phase.kind) {
    case DictationPhase::Kind::idle: return QStringLiteral("Dictation ready");
    case DictationPhase::Kind::transcribing: return QStringLiteral("Dictation transcribing");
    case DictationPhase::Kind::inserting: return QStringLiteral("Dictation inserting");
    case DictationPhase::Kind::failed: return QStringLiteral("Dictation failed. ") + phase.message;
    case DictationPhase::Kind::recording: break;
    }
    const auto finish = spokenShortcut(state.finishShortcut());
    const auto cancel = spokenShortcut(state.cancelShortcut());
    if (finish && cancel)
        return QStringLiteral("Dictation recording. Press %1 to finish, or %2 to cancel.").arg(*finish, *cancel);
    if (finish)
        return QStringLiteral("Dictation recording. Press %1 to finish.").arg(*finish);
    if (cancel)
        return QStringLiteral("Dictation recording. Press %1 to cancel.").arg(*cancel);
    return QStringLiteral("Dictation recording.");
}

std::optional<QString> dictationPhaseAnnouncement(const DictationPhase& phase)
{
    switch (phase.kind) {
    case DictationPhase::Kind::recording: return QStringLiteral("Dictation recording");
    case DictationPhase::Kind::transcribing: return QStringLiteral("Dictation transcribing");
    case DictationPhase::Kind::failed: return QStringLiteral("Dictation failed. ") + phase.message;
    case DictationPhase::Kind::idle:
    case DictationPhase::Kind::inserting: return std::nullopt;
    }
    return std::nullopt;
}

QStringList dictationShortcutKeycaps(const std::optional<QString>& name)
{
    if (!name)
        return {};
    const auto parsed = core::KeyboardShortcutRegistry::parsedShortcut(*name);
    if (!parsed)
        return {};
    return core::ShortcutDisplay::keys(*parsed, core::ShortcutScope::global);
}

QFont dictationKeycapFont()
{
    QFont font;
    font.setPixelSize(10);
    font.setWeight(QFont::DemiBold);
    return font;
}

double dictationMeasureFinishKeys(const std::optional<QString>& name)
{
    const QStringList keycaps = dictationShortcutKeycaps(name);
    if (keycaps.isEmpty())
        return 0;
    const QFontMetricsF metrics(dictationKeycapFont());
    double width = 0;
    for (const QString& keycap : keycaps)
        width += std::max(std::ceil(metrics.horizontalAdvance(keycap)) + 8, 16.0);
    return width + 2 * double(keycaps.size() - 1);
}

// ---- Motion ------------------------------------------------------------------------------------

namespace {

// A cubic Bézier timing curve from (0, 0) to (1, 1) with the control points (x1, y1), (x2, y2):
// the y for a given x, found by bisection on x (monotonic for these curves).
double bezierTiming(double x, double x1, double y1, double x2, double y2)
{
    if (x <= 0)
        return 0;
    if (x >= 1)
        return 1;
    const auto at = [](double t, double a, double b) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    double low = 0;
    double high = 1;
    double t = x;
    for (int step = 0; step < 40; ++step) {
        t = (low + high) / 2;
        if (at(t, x1, x2) < x)
            low = t;
        else
            high = t;
    }
    return at(t, y1, y2);
}

double seconds(std::chrono::milliseconds duration)
{
    return double(duration.count()) / 1000.0;
}

// Full to `low` and back: `half` seconds each way with an ease-in-out, repeating.
double breathing(std::chrono::milliseconds since, double half, double low)
{
    const double t = std::max(0.0, seconds(since));
    const double cycle = std::fmod(t, 2 * half) / half; // 0...2
    const double way = cycle <= 1 ? cycle : 2 - cycle;
    return 1 - (1 - low) * dictationEaseInOut(way);
}

} // namespace

double dictationEaseInOut(double t)
{
    return bezierTiming(t, 0.42, 0, 0.58, 1);
}

double dictationEaseOut(double t)
{
    return bezierTiming(t, 0, 0, 0.58, 1);
}

double dictationPulsingDotOpacity(std::chrono::milliseconds since, bool reduceMotion)
{
    return reduceMotion ? 1.0 : breathing(since, 0.8, 0.35);
}

double dictationSparklesOpacity(std::chrono::milliseconds since, bool reduceMotion)
{
    return reduceMotion ? 1.0 : breathing(since, 0.5, 0.35);
}

float dictationAnimatedLevel(float from, float to, std::chrono::milliseconds since, bool reduceMotion)
{
    if (reduceMotion || since >= dictationLevelAnimationDuration)
        return to;
    const double t = std::max(0.0, double(since.count()) / double(dictationLevelAnimationDuration.count()));
    return float(from + (to - from) * dictationEaseOut(t));
}

double dictationSpringProgress(std::chrono::milliseconds since)
{
    if (since >= dictationGeometryAnimationDuration)
        return 1;
    const double t = std::max(0.0, seconds(since));
    constexpr double response = 0.35;
    constexpr double damping = 0.75;
    const double omega = 2 * M_PI / response;
    const double decay = damping * omega;
    const double damped = omega * std::sqrt(1 - damping * damping);
    return 1 - std::exp(-decay * t) * (std::cos(damped * t) + decay / damped * std::sin(damped * t));
}

} // namespace vl::dictation
