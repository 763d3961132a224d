#pragma once

// The one way a problem report leaves the machine: as an event of the crash-reporting package.
// This is the seam the shell needs of crash reporting; the package itself (its destination,
// scrubbing of paths, links and addresses from report messages, the reporter's start and tags)
// lives behind it. Until a backend is built the application uses InertCrashReporting, which has
// no destination, so the problem-report window says that this build cannot send reports.
//
// Main thread only.
#include "core/capability.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <map>
#include <optional>
#include <set>

namespace vl::app {

struct ProblemReport;

// One event as the crash-reporting package receives it.
struct CrashReportEvent {
    enum class Level { debug, info, warning, error, fatal };

    QUuid eventId; // the event's own identifier
    Level level = Level::info;
    QString message;
    std::map<QString, QString> tags;
    QStringList fingerprint;
    std::map<QString, QJsonObject> contexts;

    friend bool operator==(const CrashReportEvent&, const CrashReportEvent&) = default;
};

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
    // Records the enabled capabilities' identifiers for the report, builds its event
    // (ProblemReport::makeEvent) and hands it to the package. False when nothing was sent (no
    // destination); the caller then keeps the form as it was.
    virtual bool sendProblemReport(const ProblemReport& report, const std::set<core::Capability>& enabledCapabilities) = 0;
};

// The reporting package is not part of this build: the inert twin keeps what it was told, has
// no destination and sends nothing.
class InertCrashReporting final : public CrashReporting {
public:
    void start(const std::optional<QString>& destination, bool sendsCrashReports) override;
    void updateTags(const std::set<core::Capability>& enabledCapabilities) override;
    void setSendsCrashReports(bool on) override { sendsCrashReports = on; }
    bool hasDestination() const override { return false; }
    bool sendProblemReport(const ProblemReport&, const std::set<core::Capability>&) override { return false; }

    std::optional<QString> destination;
    bool isStarted = false;
    bool sendsCrashReports = false;
    QStringList tags;
};

} // namespace vl::app
