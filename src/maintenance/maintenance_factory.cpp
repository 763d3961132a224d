#include "maintenance/maintenance_factory.h"

#include "maintenance/feed_update_engine.h"
#include "maintenance/updater_controller.h"
#include "maintenance/crash_reporting_service.h"
#include "maintenance/update_reminder.h"
#include "maintenance/user_installation.h"
#include "platform/bundle_info.h"

#include <QCoreApplication>
#include <QDir>

namespace vl::maintenance {

InstallationKind installationKind(const platform::BundleInfo& bundle)
{
    const QString kind = bundle.value(QStringLiteral("VLInstallation")).value_or(QString());
    if (kind == QLatin1String("user"))
        return InstallationKind::user;
    if (kind == QLatin1String("package"))
        return InstallationKind::package;
    return InstallationKind::buildTree;
}

std::shared_ptr<UpdateControlling> makeUpdateController(const platform::BundleInfo& bundle,
                                                        UpdateInstallationSafetyPolicy& policy)
{
    const InstallationKind kind = installationKind(bundle);
    if (kind == InstallationKind::package)
        return std::make_shared<DisabledUpdateController>(DisabledUpdateController::packageManagerReason);
    const auto configuration = UpdaterConfiguration::load(bundle);
    if (kind != InstallationKind::user || !configuration)
        return std::make_shared<DisabledUpdateController>(DisabledUpdateController::notConfiguredReason);
    auto telemetry = std::make_unique<UpdateTelemetry>(std::make_shared<LogUpdateEventRecorder>(),
                                                       bundleBuildVersion(bundle), &UpdateTelemetry::uptimeSeconds,
                                                       UpdateTelemetry::uptimeSeconds());
    const QString running = bundle.version().value_or(QString());
    const QByteArray key = *UpdaterConfiguration::decodedPublicKey(configuration->publicKey);
    auto controller = std::make_shared<UpdaterController>(
        *configuration, policy, std::move(telemetry), [running, key](UpdateEngineDelegate& delegate) {
            auto engine = std::make_unique<FeedUpdateEngine>(delegate, FeedUpdateEngine::Settings::live(running, key));
            // Install Update in the update window restarts through the controller, which waits for
            // critical operations.
            if (auto* owner = dynamic_cast<UpdaterController*>(&delegate))
                engine->installRequested = [owner] { owner->restartToUpdate(); };
            return engine;
        });
    return controller;
}

std::shared_ptr<UpdateReminder> makeUpdateReminder(std::shared_ptr<UpdateControlling> updater, bool showsPrompt,
                                                   support::Scheduler& scheduler)
{
    if (!updater || dynamic_cast<DisabledUpdateController*>(updater.get()))
        return nullptr;
    std::shared_ptr<UpdatePromptPresenting> presenter;
    if (showsPrompt)
        presenter = std::make_shared<UpdatePromptWindowController>();
    else
        presenter = std::make_shared<InertUpdatePromptPresenter>();
    const std::weak_ptr<UpdateControlling> weak = updater;
    return std::make_shared<UpdateReminder>(
        [weak] {
            const auto held = weak.lock();
            return held ? held->snapshot() : UpdateSnapshot{};
        },
        [] { return UpdateInstallationSafetyPolicy::shared().isSafeToInstall(); },
        [weak] {
            if (const auto held = weak.lock())
                held->restartToUpdate();
        },
        presenter, [] { return QDateTime::currentDateTimeUtc(); }, scheduler);
}

std::shared_ptr<CrashReporting> makeCrashReporting(const platform::BundleInfo& bundle, platform::UserDefaults& defaults)
{
    return std::make_shared<CrashReportingService>(defaults, CrashReportFolders::standard(),
                                                   bundle.version().value_or(QString()),
                                                   bundle.build().value_or(QStringLiteral("unknown")));
}

void noteInstallationStart(const platform::BundleInfo& bundle, char** argv)
{
    // The launcher counted this start already; the processes this one starts count their own.
    const bool counted = qEnvironmentVariableIsSet(UserInstallation::countedStartVariable);
    qunsetenv(UserInstallation::countedStartVariable);
    if (installationKind(bundle) != InstallationKind::user || counted)
        return;
    UserInstallation installation(QDir::homePath());
    if (!installation.contains(QCoreApplication::applicationFilePath()))
        return;
    if (const auto previous = installation.noteStart(bundle.version().value_or(QString())))
        UpdateRelaunch::exec(*previous, argv);
}

void confirmInstallationReady(const platform::BundleInfo& bundle)
{
    if (installationKind(bundle) != InstallationKind::user)
        return;
    UserInstallation(QDir::homePath()).confirmReady(bundle.version().value_or(QString()));
}

} // namespace vl::maintenance
