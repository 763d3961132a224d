#pragma once

// The single entry to software updates: owns the update engine, acts as its delegate, turns each
// callback into a published UpdateSnapshot and a telemetry line, and never lets the engine install
// or relaunch while a critical operation runs (the handlers go to the coordinator). Main thread only.
#include "maintenance/safe_update_install_coordinator.h"
#include "maintenance/update_engine.h"
#include "maintenance/update_status.h"
#include "maintenance/update_telemetry.h"

#include <QUrl>

#include <memory>

namespace vl::platform {
class BundleInfo;
}

namespace vl::maintenance {

struct UpdaterConfiguration {
    QUrl feedURL;
    QString publicKey; // as the bundle gives it

    friend bool operator==(const UpdaterConfiguration&, const UpdaterConfiguration&) = default;

    // The feed address and public key of the bundle; none when either is missing or unusable
    // (a key that is not 32 bytes of Base64 counts as unusable).
    static std::optional<UpdaterConfiguration> load(const platform::BundleInfo& bundle);
    // An https address with a host and without user, password or fragment.
    static std::optional<QUrl> validatedFeedURL(const QString& text);
    // The 32-byte Ed25519 public key of a Base64 text (surrounding blanks ignored); none otherwise.
    static std::optional<QByteArray> decodedPublicKey(const QString& text);
};

// The bundle's "CFBundleVersion", else "unknown".
QString bundleBuildVersion(const platform::BundleInfo& bundle);

class UpdaterController final : public UpdateControlling, public UpdateEngineDelegate {
public:
    using EngineFactory = std::function<std::unique_ptr<UpdateEngine>(UpdateEngineDelegate&)>;

    UpdaterController(UpdaterConfiguration configuration, UpdateInstallationSafetyPolicy& policy,
                      std::unique_ptr<UpdateTelemetry> telemetry, EngineFactory makeEngine);

    UpdateSnapshot snapshot() const override { return m_snapshot; }
    void start() override;
    void checkForUpdates() override;
    void restartToUpdate() override;
    void setAutomaticallyChecks(bool on) override;
    void criticalOperationsChanged() override;

    // The engine's callbacks.
    QUrl feedURL() override { return m_configuration.feedURL; }
    void didFindValidUpdate(const UpdateItem& item) override;
    void willDownloadUpdate(const UpdateItem& item) override;
    void didDownloadUpdate(const UpdateItem& item) override;
    void failedToDownloadUpdate(const UpdateItem& item, const UpdateEngineError& error) override;
    bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installAndRelaunch) override;
    bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> relaunch) override;
    void didNotFindUpdate(const UpdateEngineError& error) override;
    void didAbortWithError(const UpdateEngineError& error) override;
    void userMadeChoice(int choice, const UpdateItem& item) override;
    void didFinishUpdateCycle(const std::optional<UpdateEngineError>& error) override;
    bool shouldPresentScheduledUpdate(const UpdateItem&, bool) override { return true; }
    void showVersionHistory(const UpdateItem& item) override;

    // The status of a no-update reason.
    static UpdateStatus noUpdateStatus(std::optional<int> reason, const QString& architecture = {});

    SafeUpdateInstallCoordinator& coordinator() { return m_coordinator; }
    UpdateEngine* engine() const { return m_engine.get(); }

private:
    void publish(const std::optional<UpdateStatus>& status = std::nullopt);
    void apply(const UpdateStatus& status);
    void handleNoUpdate(const UpdateEngineError& error);

    UpdaterConfiguration m_configuration;
    SafeUpdateInstallCoordinator m_coordinator;
    std::unique_ptr<UpdateTelemetry> m_telemetry;
    EngineFactory m_makeEngine;
    std::unique_ptr<UpdateEngine> m_engine;
    UpdateSnapshot m_snapshot{UpdateStatus{}, false, false, std::nullopt, true};
    bool m_started = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vl::maintenance
