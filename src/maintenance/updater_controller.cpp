#include "maintenance/updater_controller.h"

#include "platform/bundle_info.h"

#include <QUrl>

namespace vl::maintenance {

namespace {
const QString notReadyMessage = QStringLiteral("The update is not ready to restart yet");
const QString downloadFailedMessage = QStringLiteral("The update could not be downloaded. Try again.");
const QString verificationFailedMessage =
    QStringLiteral("The downloaded update failed verification and was not installed");
const QString cycleFailedMessage = QStringLiteral("The update check failed. Try again.");
const QString noVerifiableResultMessage =
    QStringLiteral("The update check completed without a verifiable result. Try again.");
} // namespace

std::optional<QUrl> UpdaterConfiguration::validatedFeedURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    if (!url.userName().isEmpty() || !url.password().isEmpty() || url.hasFragment())
        return std::nullopt;
    if (url.scheme().toLower() != QLatin1String("https"))
        return std::nullopt;
    if (url.host().toLower().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QByteArray> UpdaterConfiguration::decodedPublicKey(const QString& text)
{
    const QByteArray trimmed = text.trimmed().toLatin1();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        return std::nullopt;
    return decoded.decoded;
}

std::optional<UpdaterConfiguration> UpdaterConfiguration::load(const platform::BundleInfo& bundle)
{
    const auto feed = bundle.feedURL();
    if (!feed)
        return std::nullopt;
    const auto url = validatedFeedURL(*feed);
    if (!url)
        return std::nullopt;
    const auto key = bundle.publicEDKey();
    if (!key || key->trimmed().isEmpty() || !decodedPublicKey(*key))
        return std::nullopt;
    return UpdaterConfiguration{*url, *key};
}

QString bundleBuildVersion(const platform::BundleInfo& bundle)
{
    return bundle.build().value_or(QStringLiteral("unknown"));
}

UpdaterController::UpdaterController(UpdaterConfiguration configuration, UpdateInstallationSafetyPolicy& policy,
                                     std::unique_ptr<UpdateTelemetry> telemetry, EngineFactory makeEngine)
    : m_configuration(std::move(configuration))
    , m_coordinator(policy)
    , m_telemetry(std::move(telemetry))
    , m_makeEngine(std::move(makeEngine))
{
    m_coordinator.onStatusChange = [this, alive = std::weak_ptr<bool>(m_alive)](const UpdateStatus& status) {
        if (alive.lock())
            apply(status);
    };
}

void UpdaterController::publish(const std::optional<UpdateStatus>& status)
{
    if (status)
        m_snapshot.apply(*status);
    if (m_engine) {
        m_snapshot.automaticallyChecks = m_engine->automaticallyChecks();
        m_snapshot.canCheck = m_engine->canCheckForUpdates();
    }
    m_snapshot.canRestart = m_coordinator.holdsImmediateInstall();
    if (changeHandler)
        changeHandler(m_snapshot);
}

void UpdaterController::apply(const UpdateStatus& status)
{
    using Kind = UpdateStatus::Kind;
    using Stage = UpdateTelemetryStage;
    switch (status.kind) {
    case Kind::available: m_telemetry->record(Stage::available, status.text); break;
    case Kind::downloading: m_telemetry->record(Stage::downloading, status.text); break;
    case Kind::downloaded: m_telemetry->record(Stage::downloaded, status.text); break;
    case Kind::readyToRestart: m_telemetry->record(Stage::ready, status.text); break;
    case Kind::deferred: m_telemetry->record(Stage::deferred, status.text); break;
    case Kind::failed: m_telemetry->record(Stage::failed, std::nullopt, QStringLiteral("status")); break;
    case Kind::checking: m_telemetry->record(Stage::checking); break;
    case Kind::current: m_telemetry->record(Stage::current); break;
    case Kind::idle:
    case Kind::unavailable: break;
    }
    publish(status);
}

void UpdaterController::start()
{
    if (m_started)
        return;
    m_started = true;
    m_engine = m_makeEngine(*this);
    m_engine->start();
    m_engine->setAutomaticallyDownloads(true);
    publish(UpdateStatus{});
    m_telemetry->record(UpdateTelemetryStage::started);
    if (m_engine->automaticallyChecks()) {
        m_engine->checkInBackground();
        publish(UpdateStatus{UpdateStatus::Kind::checking, {}, {}});
        m_telemetry->record(UpdateTelemetryStage::checking);
    }
}

void UpdaterController::checkForUpdates()
{
    if (!m_engine || !m_engine->canCheckForUpdates())
        return;
    publish(UpdateStatus{UpdateStatus::Kind::checking, {}, {}});
    m_telemetry->record(UpdateTelemetryStage::checking);
    m_engine->checkForUpdates();
}

void UpdaterController::setAutomaticallyChecks(bool on)
{
    if (m_engine)
        m_engine->setAutomaticallyChecks(on);
    publish();
}

void UpdaterController::criticalOperationsChanged()
{
    m_coordinator.criticalOperationsChanged();
}

void UpdaterController::restartToUpdate()
{
    if (!m_coordinator.holdsImmediateInstall()) {
        publish(UpdateStatus::failed(notReadyMessage));
        return;
    }
    (void)m_coordinator.installNow();
}

void UpdaterController::didFindValidUpdate(const UpdateItem& item)
{
    m_telemetry->record(UpdateTelemetryStage::available, item.version);
    publish(UpdateStatus::withVersion(UpdateStatus::Kind::available, item.version));
}

void UpdaterController::willDownloadUpdate(const UpdateItem& item)
{
    m_telemetry->record(UpdateTelemetryStage::downloading, item.version);
    publish(UpdateStatus::withVersion(UpdateStatus::Kind::downloading, item.version));
}

void UpdaterController::didDownloadUpdate(const UpdateItem& item)
{
    m_coordinator.downloaded(item.version);
}

void UpdaterController::failedToDownloadUpdate(const UpdateItem& item, const UpdateEngineError& error)
{
    const bool verification = error.code == UpdateEngineError::verificationFailedCode;
    m_telemetry->record(UpdateTelemetryStage::failed, item.version,
                        verification ? QStringLiteral("verification") : QStringLiteral("download"));
    publish(UpdateStatus::failed(verification ? verificationFailedMessage : downloadFailedMessage));
}

bool UpdaterController::willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installAndRelaunch)
{
    m_coordinator.holdImmediateInstall(item.version, std::move(installAndRelaunch));
    return true;
}

bool UpdaterController::shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> relaunch)
{
    return m_coordinator.postponeRelaunch(item.version, std::move(relaunch));
}

UpdateStatus UpdaterController::noUpdateStatus(std::optional<int> reason, const QString& architecture)
{
    switch (reason.value_or(-1)) {
    case NoUpdateReason::onLatestVersion:
    case NoUpdateReason::onNewerThanLatestVersion:
        return UpdateStatus{UpdateStatus::Kind::current, {}, {}};
    case NoUpdateReason::systemIsTooOld:
        return UpdateStatus::failed(QStringLiteral("This update requires a newer version of your system"));
    case NoUpdateReason::systemIsTooNew:
        return UpdateStatus::failed(QStringLiteral("This update does not support this version of your system"));
    case NoUpdateReason::hardwareDoesNotSupport:
        return UpdateStatus::failed(QStringLiteral("This update requires a computer with an %1 processor")
                                        .arg(architecture.isEmpty() ? QStringLiteral("other") : architecture));
    default:
        return UpdateStatus::failed(noVerifiableResultMessage);
    }
}

void UpdaterController::handleNoUpdate(const UpdateEngineError& error)
{
    const auto reason = error.noUpdateReason;
    if (reason && *reason >= 1 && *reason <= 5)
        m_snapshot.knownUpdate.reset();
    apply(noUpdateStatus(reason, error.requiredArchitecture));
}

void UpdaterController::didNotFindUpdate(const UpdateEngineError& error)
{
    handleNoUpdate(error);
}

void UpdaterController::didAbortWithError(const UpdateEngineError& error)
{
    m_coordinator.reset();
    if (error.code == UpdateEngineError::noUpdateCode) {
        handleNoUpdate(error);
        return;
    }
    m_telemetry->record(UpdateTelemetryStage::failed, std::nullopt, QStringLiteral("update-cycle"));
    publish(UpdateStatus::failed(cycleFailedMessage));
}

void UpdaterController::userMadeChoice(int choice, const UpdateItem& item)
{
    (void)item;
    if (choice != skipVersionChoice)
        return;
    m_coordinator.reset();
    publish(UpdateStatus{});
}

void UpdaterController::didFinishUpdateCycle(const std::optional<UpdateEngineError>& error)
{
    (void)error;
    publish();
}

void UpdaterController::showVersionHistory(const UpdateItem& item)
{
    (void)item;
    if (showVersionHistoryHandler)
        showVersionHistoryHandler();
}

} // namespace vl::maintenance
