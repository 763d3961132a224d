#include "maintenance/update_telemetry.h"

#include "support/log.h"

#include <array>
#include <cmath>
#include <ctime>

namespace vl::maintenance {

namespace {
constexpr std::array stageNames{"started", "checking", "available", "downloading", "downloaded",
                                "ready",   "deferred", "current",   "failed"};
}

QString toString(UpdateTelemetryStage stage)
{
    return QString::fromLatin1(stageNames[static_cast<size_t>(stage)]);
}

std::optional<UpdateTelemetryStage> updateTelemetryStageFromString(const QString& text)
{
    for (size_t i = 0; i < stageNames.size(); ++i) {
        if (text == QLatin1String(stageNames[i]))
            return static_cast<UpdateTelemetryStage>(i);
    }
    return std::nullopt;
}

QString LogUpdateEventRecorder::line(const UpdateTelemetryEvent& event)
{
    return QStringLiteral("stage=%1 version=%2 build=%3 elapsed_ms=%4 failure=%5")
        .arg(toString(event.stage), event.version.value_or(QStringLiteral("none")), event.build,
             QString::number(event.elapsedMilliseconds), event.failureCategory.value_or(QStringLiteral("none")));
}

void LogUpdateEventRecorder::record(const UpdateTelemetryEvent& event)
{
    static const support::Log log(QStringLiteral("updates"));
    log.info(line(event));
}

UpdateTelemetry::UpdateTelemetry(std::shared_ptr<UpdateEventRecording> recorder, QString build,
                                 std::function<double()> now, double startedAt)
    : m_recorder(std::move(recorder))
    , m_build(std::move(build))
    , m_now(std::move(now))
    , m_startedAt(startedAt)
{
}

void UpdateTelemetry::record(UpdateTelemetryStage stage, const std::optional<QString>& version,
                             const std::optional<QString>& failureCategory)
{
    const double milliseconds = std::trunc((m_now() - m_startedAt) * 1000.0);
    const qint64 elapsed = milliseconds < 0 ? 0 : static_cast<qint64>(milliseconds);
    m_recorder->record({stage, version, m_build, elapsed, failureCategory});
}

double UpdateTelemetry::uptimeSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace vl::maintenance
