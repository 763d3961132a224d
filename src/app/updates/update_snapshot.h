#pragma once

// What the shell needs of software updates: the status the updater publishes, the controller
// that publishes it, the What's New presenter, and the process-wide record of critical operations
// that holds an update back and makes quitting ask first.
//
// Linux builds have no update engine yet: a bundle without a feed gets DisabledUpdateController,
// whose status says why, and so does a bundle with one until the engine exists.
#include "core/capability.h"
#include "core/capability_descriptor.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vl::platform {
class BundleInfo;
}

namespace vl::app {

struct UpdateStatus {
    enum class Kind {
        unavailable, // the build has no configured update feed; `text` says why
        idle,
        checking,
        available,      // `text` is the version
        downloading,    // `text` is the version
        downloaded,     // `text` is the version
        readyToRestart, // `text` is the version
        deferred,       // `text` is the version
        current,
        failed, // `text` is the failure
    };

    Kind kind = Kind::idle;
    QString text;

    static UpdateStatus unavailable(QString reason) { return {Kind::unavailable, std::move(reason)}; }
    static UpdateStatus withVersion(Kind kind, QString version) { return {kind, std::move(version)}; }

    // An update is known to exist in this status.
    bool announcesUpdate() const;
    // The one-line text of the status with its version.
    QString line() const;

    friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

struct UpdateSnapshot {
    UpdateStatus status;
    bool canCheck = false;   // a user-initiated check is possible now
    bool canRestart = false; // a downloaded update can be installed by relaunching
    std::optional<QString> knownUpdate;
    bool automaticallyChecks = false; // the updater checks in the background on its own

    // "Version <v> is available" when an update is known, else the status's own line.
    QString statusText() const;

    friend bool operator==(const UpdateSnapshot&, const UpdateSnapshot&) = default;
};

class UpdateControlling {
public:
    virtual ~UpdateControlling() = default;

    virtual UpdateSnapshot snapshot() const = 0;
    // Starts the updater (automatic downloads; a background check when automatic checks are on).
    virtual void start() = 0;
    virtual void checkForUpdates() = 0;
    virtual void restartToUpdate() = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    // Re-evaluates a deferred installation after the active critical operations changed.
    virtual void criticalOperationsChanged() = 0;

    // Called with every new snapshot, and when the user asks for the version history.
    std::function<void(const UpdateSnapshot&)> changeHandler;
    std::function<void()> showVersionHistoryHandler;
};

// An updater that cannot update: its status is `unavailable` with the reason, nothing can be
// checked or restarted, and every action does nothing.
class DisabledUpdateController final : public UpdateControlling {
public:
    static inline const QString notConfiguredReason = QStringLiteral("Update service is not configured");

    explicit DisabledUpdateController(QString reason);

    UpdateSnapshot snapshot() const override;
    void start() override {}
    void checkForUpdates() override {}
    void restartToUpdate() override {}
    void setAutomaticallyChecks(bool on) override { (void)on; }
    void criticalOperationsChanged() override {}

private:
    QString m_reason;
};

// The updater for a bundle: without a feed address the disabled controller with
// "Update service is not configured".
std::shared_ptr<UpdateControlling> makeUpdater(const platform::BundleInfo& bundle);

class WhatsNewPresenting {
public:
    virtual ~WhatsNewPresenting() = default;
    // Shows the release notes (Markdown) of the running version.
    virtual void show(const QString& releaseNotes) = 0;
};

// Shows nothing; remembers what it was asked to show.
class InertWhatsNewPresenter final : public WhatsNewPresenting {
public:
    void show(const QString& releaseNotes) override { shown.append(releaseNotes); }
    QStringList shown;
};

// The process-wide set of critical operations that run now. While it is not empty an update is
// not installed and quitting asks first. Main thread only.
class UpdateInstallationSafetyPolicy {
public:
    static UpdateInstallationSafetyPolicy& shared();

    QSet<core::ApplicationCriticalOperation> activeCriticalOperations;

    // The quit reasons of the active operations, in catalogue order and, within a capability, in
    // declaration order; an active operation no descriptor declares follows, by identifier (it
    // still makes quitting ask). Operations without a reason give none; a reason is listed once.
    QStringList activeQuitReasons() const;
    bool isSafeToInstall() const { return activeCriticalOperations.isEmpty(); }
};

} // namespace vl::app
