#pragma once

// What the shell needs of crash reporting: start it with the bundle's destination and the user's
// choice, switch it, keep the enabled capabilities for the reports, and send a problem report.
// CrashReportingService (crash_reporting_service.h) is the real one; InertCrashReporting has no
// destination, so the problem-report window says that this build cannot send reports.
//
// Main thread only.
#include "core/capability.h"
#include "maintenance/crash_event.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>
#include <set>

namespace vl::maintenance {

class CrashReporting {
public:
    virtual ~CrashReporting() = default;

    // Keeps the destination and starts reporting when the user has crash reports on.
    virtual void start(const std::optional<QString>& destination, bool sendsCrashReports) = 0;
    // The enabled capabilities become the reports' tags (their sorted identifiers).
    virtual void updateTags(const std::set<core::Capability>& enabledCapabilities) = 0;
    virtual void setSendsCrashReports(bool on) = 0;

    // A crash-report destination was kept at launch: problem reports can be sent.
    virtual bool hasDestination() const = 0;
    // Records the enabled capabilities' identifiers for the report and hands its event (made by
    // ProblemReport::makeEvent) to the reporter. False when nothing was sent (no
    // destination); the caller then keeps the form as it was.
    virtual bool sendProblemReport(const CrashReportEvent& report, const std::set<core::Capability>& enabledCapabilities) = 0;
};

// The reporting package is not part of this build: the inert twin keeps what it was told, has
// no destination and sends nothing.
class InertCrashReporting final : public CrashReporting {
public:
    void start(const std::optional<QString>& destination, bool sendsCrashReports) override;
    void updateTags(const std::set<core::Capability>& enabledCapabilities) override;
    void setSendsCrashReports(bool on) override { sendsCrashReports = on; }
    bool hasDestination() const override { return false; }
    bool sendProblemReport(const CrashReportEvent&, const std::set<core::Capability>&) override { return false; }

    std::optional<QString> destination;
    bool isStarted = false;
    bool sendsCrashReports = false;
    QStringList tags;
};

} // namespace vl::maintenance
