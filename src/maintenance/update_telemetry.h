#pragma once

// One log line per step of an update's life, stamped with the running build and the milliseconds
// since the update controller was made.
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vl::maintenance {

enum class UpdateTelemetryStage { started, checking, available, downloading, downloaded, ready, deferred, current, failed };
QString toString(UpdateTelemetryStage stage);
std::optional<UpdateTelemetryStage> updateTelemetryStageFromString(const QString& text);

struct UpdateTelemetryEvent {
    UpdateTelemetryStage stage = UpdateTelemetryStage::started;
    std::optional<QString> version;
    QString build;
    qint64 elapsedMilliseconds = 0;
    std::optional<QString> failureCategory;

    friend bool operator==(const UpdateTelemetryEvent&, const UpdateTelemetryEvent&) = default;
};

class UpdateEventRecording {
public:
    virtual ~UpdateEventRecording() = default;
    virtual void record(const UpdateTelemetryEvent& event) = 0;
};

// Writes "stage=… version=… build=… elapsed_ms=… failure=…" at the info level, category "updates".
class LogUpdateEventRecorder final : public UpdateEventRecording {
public:
    void record(const UpdateTelemetryEvent& event) override;
    static QString line(const UpdateTelemetryEvent& event);
};

class UpdateTelemetry {
public:
    // `now` gives seconds on a monotonic clock; `startedAt` is its value when the controller was made.
    UpdateTelemetry(std::shared_ptr<UpdateEventRecording> recorder, QString build, std::function<double()> now,
                    double startedAt);

    void record(UpdateTelemetryStage stage, const std::optional<QString>& version = std::nullopt,
                const std::optional<QString>& failureCategory = std::nullopt);

    // Seconds since an arbitrary start on the monotonic clock.
    static double uptimeSeconds();

private:
    std::shared_ptr<UpdateEventRecording> m_recorder;
    QString m_build;
    std::function<double()> m_now;
    double m_startedAt = 0;
};

} // namespace vl::maintenance
