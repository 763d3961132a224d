#pragma once

// Crash and problem reporting for the process: decides when the crash reporter runs and in which
// variant (CrashReporterMachine), keeps the destination and the enabled capabilities, names the
// installation, and sends a problem report even while crash reports are off (the reporter then
// runs only to send it). Switching crash reports off deletes crash records and pending crash
// envelopes; problem reports stay. Main thread only.
#include "maintenance/crash_report_package.h"
#include "maintenance/crash_reporter_machine.h"
#include "maintenance/crash_reporting.h"

#include <QObject>

#include <memory>

namespace vl::platform {
class BundleInfo;
class UserDefaults;
} // namespace vl::platform

namespace vl::maintenance {

// The destination of the bundle: "VLCrashReportsDSN" when it is "https://KEY@HOST/PROJECT".
std::optional<QString> crashReportsDSN(const platform::BundleInfo& bundle);

class CrashReportingService final : public QObject, public CrashReporting {
public:
    static inline const QString installIdKey = QStringLiteral("crashReportsInstallID");

    CrashReportingService(platform::UserDefaults& defaults, CrashReportFolders folders, QString version,
                          QString build, QObject* parent = nullptr);

    void start(const std::optional<QString>& destination, bool sendsCrashReports) override;
    void updateTags(const std::set<core::Capability>& enabledCapabilities) override;
    void setSendsCrashReports(bool on) override;
    bool hasDestination() const override { return m_dsn.has_value(); }
    bool sendProblemReport(const CrashReportEvent& report, const std::set<core::Capability>& enabled) override;

    const CrashReporterMachine& machine() const { return m_machine; }
    CrashReportPackage& package() { return *m_package; }
    // The stored installation identifier, or a new one stored in its place.
    QString installId() const;
    const QStringList& capabilityList() const { return m_capabilities; }

    // Sorted identifiers of the capabilities (code-point order).
    static QStringList sortedIdentifiers(const std::set<core::Capability>& capabilities);
    // Whether any envelope waits below the problem-report folder.
    static bool hasPendingProblemReports(const CrashReportFolders& folders);
    // Moves the problem reports' pending envelopes to the same relative paths below the cache.
    static void handOverProblemReports(const CrashReportFolders& folders);

    // The os, device and app contexts (never the host name).
    std::map<QString, QJsonObject> baseContexts() const;

private:
    void perform(const CrashReporterMachine::Actions& actions, const std::optional<CrashReportEvent>& event = {});
    QJsonObject pluginsContext() const;
    void processCrashRecord();

    platform::UserDefaults& m_defaults;
    CrashReportFolders m_folders;
    QString m_version;
    QString m_build;
    std::optional<CrashReportsDSN> m_dsn;
    CrashReporterMachine m_machine;
    QStringList m_capabilities;
    bool m_capabilitiesKnown = false; // updateTags() ran
    bool m_recordWaits = false;       // the last run's crash record waits for the capabilities
    std::unique_ptr<CrashReportPackage> m_package;
};

} // namespace vl::maintenance
