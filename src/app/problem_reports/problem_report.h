#pragma once

// A problem the user reports: what happened, an optional address for a reply, and the
// diagnostics that go with it. The diagnostics are six fixed text lines (shown in the form, sent
// with the event, and what two diagnostics are compared by); the report becomes one event of the
// crash-reporting package (crash_reporting.h) and is never written to disk here.
//
// How the diagnostics differ on Linux from a Mac's: the second line is the operating system's
// own version string (there is no "macOS " to put in front of it), the machine model and processor
// come from the firmware tables and /proc/cpuinfo (problem_report_machine.h), and an unreadable
// model reads "Unknown computer".
#include "app/problem_reports/crash_reporting.h"
#include "core/capability.h"
#include "core/mac_permission.h"
#include "core/permission_authorization_state.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vl::platform {
class BundleInfo;
}

namespace vl::app {

class ProblemReportMachine;

struct ProblemReportDiagnostics {
    QString appVersion;
    QString systemVersion;
    QString machineModel;
    QString chip;
    qint64 memoryGB = 0;
    QStringList pluginsOn;                            // titles, in catalogue order
    std::vector<std::pair<QString, QString>> permissions; // (name, state word), permission order
    bool sendsCrashReports = true;

    static inline const QString unknownMachine = QStringLiteral("Unknown computer");
    static inline const QString unknownChip = QStringLiteral("Unknown chip");

    // Where collect() reads the application's side of the diagnostics.
    struct Sources {
        const platform::BundleInfo* bundle = nullptr; // none: BundleInfo::main()
        std::set<core::Capability> enabledCapabilities;
        std::function<core::PermissionAuthorizationState(core::MacPermission)> permissionState;
        bool sendsCrashReports = true;
    };

    // Gathers the diagnostics; never fails (unreadable values become the fallback texts).
    // Reads the capability catalogue. Main thread only.
    static ProblemReportDiagnostics collect(const Sources& sources, const ProblemReportMachine& machine);

    // The six detail lines.
    QStringList lines() const;

    friend bool operator==(const ProblemReportDiagnostics& a, const ProblemReportDiagnostics& b)
    {
        return a.lines() == b.lines();
    }
};

// "Not Requested", "Required", "Denied", "Restricted", "Granted".
QString problemReportStateWord(core::PermissionAuthorizationState state);

struct ProblemReport {
    QString description; // as typed
    QString contactEmail; // as typed
    ProblemReportDiagnostics diagnostics;

    friend bool operator==(const ProblemReport&, const ProblemReport&) = default;

    // Trimmed of white space and newlines.
    QString trimmedDescription() const { return description.trimmed(); }
    QString trimmedEmail() const { return contactEmail.trimmed(); }

    // A description is required; an e-mail address is optional but must be valid when given.
    bool isSendable() const;
    // The crash-reporting package's event; each call makes an event with its own identifier.
    CrashReportEvent makeEvent() const;
};

// Whether a trimmed address is a plausible e-mail address (letters, marks and digits of any
// script; dots, "_", "%", "+", "'" and "-" before the at sign; a domain whose last label has two
// or more letters).
bool isValidProblemReportEmail(const QString& trimmedEmail);

// Shows the form for the diagnostics; `send` hands a report over and says whether it went.
class ProblemReportPresenting {
public:
    using Send = std::function<bool(const ProblemReport&)>;
    virtual ~ProblemReportPresenting() = default;
    virtual void present(const ProblemReportDiagnostics& diagnostics, Send send) = 0;
};

// Tests and builds without windows: remembers the diagnostics, shows nothing, never sends.
class InertProblemReportPresenter final : public ProblemReportPresenting {
public:
    void present(const ProblemReportDiagnostics& diagnostics, Send) override { shownDiagnostics = diagnostics; }

    std::optional<ProblemReportDiagnostics> shownDiagnostics;
};

} // namespace vl::app
