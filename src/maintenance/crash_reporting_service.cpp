#include "maintenance/crash_reporting_service.h"

#include "maintenance/update_feed.h"
#include "platform/bundle_info.h"
#include "platform/user_defaults.h"
#include "support/log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <unistd.h>

namespace vl::maintenance {
namespace {

const support::Log& crashReportsLog()
{
    static const support::Log log(QStringLiteral("crash-reports"));
    return log;
}

} // namespace

std::optional<QString> crashReportsDSN(const platform::BundleInfo& bundle)
{
    const auto value = bundle.crashReportsDSN();
    if (!value || !CrashReportsDSN::parse(*value))
        return std::nullopt;
    return value;
}

CrashReportingService::CrashReportingService(platform::UserDefaults& defaults, CrashReportFolders folders,
                                             QString version, QString build, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_folders(std::move(folders))
    , m_version(std::move(version))
    , m_build(std::move(build))
    , m_package(std::make_unique<CrashReportPackage>())
{
}

QStringList CrashReportingService::sortedIdentifiers(const std::set<core::Capability>& capabilities)
{
    QStringList identifiers;
    for (const core::Capability capability : capabilities)
        identifiers.append(core::toString(capability));
    std::sort(identifiers.begin(), identifiers.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
    return identifiers;
}

QString CrashReportingService::installId() const
{
    const auto stored = m_defaults.string(installIdKey);
    if (stored) {
        const QUuid parsed = QUuid::fromString(*stored);
        if (!parsed.isNull() && parsed.toString(QUuid::WithoutBraces).compare(*stored, Qt::CaseInsensitive) == 0)
            return *stored;
    }
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_defaults.set(installIdKey, fresh);
    return fresh;
}

bool CrashReportingService::hasPendingProblemReports(const CrashReportFolders& folders)
{
    QDirIterator it(folders.problemReports, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.dir().dirName() == QLatin1String("envelopes"))
            return true;
    }
    return false;
}

void CrashReportingService::handOverProblemReports(const CrashReportFolders& folders)
{
    QStringList entries;
    QDirIterator it(folders.problemReports, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).dir().dirName() == QLatin1String("envelopes"))
            entries.append(path);
    }
    const QDir source(folders.problemReports);
    for (const QString& path : entries) {
        const QString target = folders.cache + QLatin1Char('/') + source.relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            continue;
        QFile::rename(path, target);
    }
}

std::map<QString, QJsonObject> CrashReportingService::baseContexts() const
{
    std::map<QString, QJsonObject> contexts;
    contexts[QStringLiteral("os")] = QJsonObject{
        {QStringLiteral("name"), QStringLiteral("Linux")},
        {QStringLiteral("version"), osReleaseVersionId()},
        {QStringLiteral("kernel_version"), QSysInfo::kernelVersion()},
        {QStringLiteral("distribution"), QSysInfo::productType()},
    };
    contexts[QStringLiteral("device")] = QJsonObject{
        {QStringLiteral("arch"), QSysInfo::currentCpuArchitecture()},
        {QStringLiteral("memory_size"), static_cast<qint64>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE)},
        {QStringLiteral("processor_count"), static_cast<qint64>(sysconf(_SC_NPROCESSORS_ONLN))},
    };
    contexts[QStringLiteral("app")] = QJsonObject{
        {QStringLiteral("app_name"), QStringLiteral("Vellumet")},
        {QStringLiteral("app_version"), m_version},
        {QStringLiteral("app_build"), m_build},
    };
    contexts[QStringLiteral("plugins")] = pluginsContext();
    return contexts;
}

QJsonObject CrashReportingService::pluginsContext() const
{
    return QJsonObject{{QStringLiteral("on"), QJsonArray::fromStringList(m_capabilities)}};
}

void CrashReportingService::perform(const CrashReporterMachine::Actions& actions,
                                    const std::optional<CrashReportEvent>& event)
{
    using Action = CrashReporterMachine::Action;
    for (const Action action : actions) {
        switch (action) {
        case Action::startReporting:
        case Action::startSendingOnly: {
            if (!m_dsn)
                return; // nothing runs without a destination
            const bool full = action == Action::startReporting;
            if (full)
                handOverProblemReports(m_folders);
            CrashReportPackage::Options options;
            options.dsn = *m_dsn;
            options.cacheFolder = full ? m_folders.cache : m_folders.problemReports;
            options.records = m_folders.records;
            options.installId = installId();
            options.capturesCrashes = full;
            options.release = QStringLiteral("vellumet@") + m_version;
            options.contexts = baseContexts();
            m_package->start(options);
            // The crash record of the last run becomes an event once the composition has named
            // the capabilities that are on, so that the report lists them.
            m_recordWaits = full;
            if (full && m_capabilitiesKnown)
                processCrashRecord();
            break;
        }
        case Action::capture:
            if (event)
                m_package->capture(*event);
            break;
        case Action::flush:
            m_package->flush(15, [this] { perform(m_machine.sendFinished()); });
            break;
        case Action::close:
            m_package->close();
            break;
        }
    }
}

void CrashReportingService::start(const std::optional<QString>& destination, bool sendsCrashReports)
{
    m_dsn = destination ? CrashReportsDSN::parse(*destination) : std::nullopt;
    if (!m_dsn) {
        deleteCrashReports(m_folders);
        return;
    }
    if (sendsCrashReports) {
        perform(m_machine.setEnabled(true));
        return;
    }
    deleteCrashReports(m_folders);
    const bool pending = hasPendingProblemReports(m_folders);
    // The log tells that this start has dropped what crashes left and sends no crash report, as it
    // tells when a start with reports on has sent what waited; only problem reports a user sent
    // and that are still on their way go.
    crashReportsLog().info(QStringLiteral("start reports off problem reports pending=%1").arg(pending ? 1 : 0));
    if (pending)
        perform(m_machine.deliverPending());
}

void CrashReportingService::setSendsCrashReports(bool on)
{
    perform(m_machine.setEnabled(on));
    if (!on)
        deleteCrashReports(m_folders);
}

void CrashReportingService::updateTags(const std::set<core::Capability>& enabledCapabilities)
{
    m_capabilities = sortedIdentifiers(enabledCapabilities);
    m_capabilitiesKnown = true;
    if (m_machine.mode != CrashReporterMachine::Mode::off)
        m_package->setContext(QStringLiteral("plugins"), pluginsContext());
    if (m_recordWaits && m_machine.mode == CrashReporterMachine::Mode::reporting)
        processCrashRecord();
}

void CrashReportingService::processCrashRecord()
{
    m_recordWaits = false;
    // The log tells when the reports that waited at this start (the last run's crash among them)
    // have been sent, and how many are left for a later flush: what went at a start can then be
    // told apart from what the running program reports later, such as a hang.
    m_package->processCrashRecord([this, cache = m_folders.cache] {
        m_package->flush(15, [cache] {
            crashReportsLog().info(QStringLiteral("start flush finished pending=%1")
                                       .arg(CrashReportPackage::pendingEnvelopes(cache).size()));
        });
    });
}

bool CrashReportingService::sendProblemReport(const CrashReportEvent& report, const std::set<core::Capability>& enabled)
{
    if (!m_dsn)
        return false;
    m_capabilities = sortedIdentifiers(enabled);
    if (m_machine.mode != CrashReporterMachine::Mode::off)
        m_package->setContext(QStringLiteral("plugins"), pluginsContext());
    perform(m_machine.reportProblem(), report);
    return true;
}

} // namespace vl::maintenance
