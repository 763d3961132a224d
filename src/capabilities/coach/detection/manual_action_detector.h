#pragma once

// The shortcut coach's detector: it follows every left-button press, drag and release anywhere on
// the desktop, has the detection queue find out what was pressed, and turns a menu item chosen
// with the pointer whose shortcut the menu shows into a CoachingEvent; the window-button monitor's
// events pass through it too. Two presses on the same item within a second make one event.
//
// Main thread only. Every stop (and every start, which stops first) begins a new generation:
// whatever work of an older generation comes back to the main thread is dropped.
#include "capabilities/coach/detection/chrome/chrome_click_detector.h"
#include "capabilities/coach/detection/detection_pipeline.h"
#include "capabilities/coach/detection/detector_permissions.h"

#include "shortcuts/coaching_event.h"

#include "platform/input/pointer_event_monitoring.h"

#include <QDateTime>
#include <QSet>

#include <array>

#include <functional>
#include <memory>
#include <optional>

namespace vl::support {
class Clock;
}

namespace vl::coach {

struct DetectorStatus {
    enum class Kind { permissionRequired, failed, stopped, monitoring };
    Kind kind = Kind::stopped;
    // permissionRequired: what is missing, accessibility first.
    std::vector<RequiredPermission> permissions;
    // failed: why.
    QString failure;

    static DetectorStatus stopped() { return {}; }
    static DetectorStatus monitoring() { return {Kind::monitoring, {}, {}}; }
    static DetectorStatus permissionRequired(std::vector<RequiredPermission> missing)
    {
        return {Kind::permissionRequired, std::move(missing), {}};
    }
    static DetectorStatus failed(QString why) { return {Kind::failed, {}, std::move(why)}; }

    friend bool operator==(const DetectorStatus&, const DetectorStatus&) = default;
};

class ManualActionDetector : public std::enable_shared_from_this<ManualActionDetector> {
public:
    using EventHandler = std::function<void(const shortcuts::CoachingEvent&)>;
    using Execution = shortcuts::StandardWindowControlMonitor::Execution;
    // The program's own windows that let clicks through (the coach hint), to look through.
    using ClickThroughWindows = std::function<QSet<quint64>()>;

    struct Parts {
        std::unique_ptr<platform::PointerEventMonitoring> monitor;
        std::shared_ptr<DetectorPermissionProviding> permissions;
        std::shared_ptr<DetectionPipeline> detection;
        // Hops between the main thread and the detection queue.
        Execution execution;
        // The uptime of samples and the time of events.
        const support::Clock* clock = nullptr;
        ClickThroughWindows clickThroughWindows;
    };

    static constexpr double menuRepeatWindowSeconds = 1.0;
    // The delays of the post-click observations of a browser click, attempt by attempt.
    static constexpr std::array<int, 5> postObservationDelaysMs{80, 100, 150, 200, 300};
    // A menu that a press opened is read every so often while it is awaited and while it shows
    // (as often as while awaited when its items are still appearing);
    // awaited at most so long (a loaded machine may take seconds to show it), followed at most
    // so long while it stays open.
    static constexpr int menuAwaitedEveryMs = 40;
    static constexpr int menuFollowedEveryMs = 100;
    static constexpr double menuAwaitedSeconds = 10.0;
    static constexpr double menuFollowedSeconds = 300.0;
    static inline const QString monitorFailure = QStringLiteral("Linux did not create the pointer event monitor");

    static std::shared_ptr<ManualActionDetector> create(Parts parts);
    ~ManualActionDetector();

    void setOnEvent(EventHandler handler) { m_onEvent = std::move(handler); }
    const DetectorStatus& operationalStatus() const { return m_status; }
    qint64 generation() const { return m_generation; }
    DetectorPermissionProviding& permissions() const { return *m_parts.permissions; }
    const ChromeClickDetector& chromeClickDetector() const { return m_chrome; }

    void start();
    void stop();

    // The monitor's callbacks, open to tests.
    void handleSample(const shortcuts::PointerSample& sample);
    void handleTapRecovered();

    // The menu-item event a snapshot shows, if any (exactly one enabled, titled menu item with
    // a shortcut among the hit and its ancestors).
    static std::optional<shortcuts::CoachingEvent> menuItemEvent(const foundation::AccessibilitySnapshot& snapshot,
                                                                 const QDateTime& now);

private:
    explicit ManualActionDetector(Parts parts);
    void handleObservation(const shortcuts::PointerSample& sample, const DetectionObservation& observation);
    void emitEvent(const shortcuts::CoachingEvent& event);
    void schedulePostObservation(qint64 generation, int attempt);
    void scheduleMenuReading(qint64 generation, qint64 menu, double since, int delayMs);
    void finishPostObservation(qint64 generation, int attempt, qint32 pid, const std::optional<QString>& bundleIdentifier,
                               const ChromeRuntimeState& state);
    double uptime() const;
    // When the desktop says an event happened, on the uptime's time base: the main thread can take
    // a press and its release seconds apart on a loaded machine, and a quick click taken late is
    // still quick. The time it is taken when the event carries none.
    double eventTime(std::optional<std::chrono::milliseconds> timestamp) const;

    Parts m_parts;
    DetectorStatus m_status;
    EventHandler m_onEvent;
    qint64 m_generation = 0;
    ChromeClickDetector m_chrome;
    std::optional<QString> m_lastMenuSignature;
    std::optional<double> m_lastMenuEmission;
    // The menu opened by the latest press that may have opened one: its readings stop once
    // another one begins.
    qint64 m_followedMenu = 0;
};

} // namespace vl::coach
