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

} // namespace vl::dictation
