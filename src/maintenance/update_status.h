#pragma once

// What the update subsystem tells the rest of the application: the status the updater publishes,
// the snapshot around it, the contract of the update controller and its disabled twin, the What's
// New presenter, and the process-wide record of critical operations that holds an update back and
// makes quitting ask first.
#include "core/capability.h"
#include "core/capability_descriptor.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vl::maintenance {

struct UpdateStatus {
    enum class Kind {
        unavailable, // updates cannot be used in this run; `text` says why
        available,   // `text` is the version
        downloading, // `text` is the version
        downloaded,  // `text` is the version
        readyToRestart, // `text` is the version
        deferred,       // `text` is the version; `holder` names what holds it back
        failed,         // `text` is the failure
        idle,
        checking,
        current,
    };

    Kind kind = Kind::idle;
    QString text;
    // For `deferred`: the name of what holds the installation back (the capability of the first
    // active critical operation, else "Vellumet").
    QString holder;

    static UpdateStatus unavailable(QString reason) { return {Kind::unavailable, std::move(reason), {}}; }
    static UpdateStatus failed(QString message) { return {Kind::failed, std::move(message), {}}; }
    static UpdateStatus withVersion(Kind kind, QString version) { return {kind, std::move(version), {}}; }
    static UpdateStatus deferred(QString version, QString holder)
    {
        return {Kind::deferred, std::move(version), std::move(holder)};
    }

    // available, downloading, downloaded, readyToRestart or deferred: a version is named.
    bool announcesUpdate() const;
    // The status as one line of text.
    QString line() const;

    friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

struct UpdateSnapshot {
    UpdateStatus status;
    bool canCheck = false;   // a user-initiated check is possible now
    bool canRestart = false; // an immediate installation is held: restarting installs it
    std::optional<QString> knownUpdate; // the version the controller last learned of
    bool automaticallyChecks = false;

    // The menu line: the status's own line while it names an update, else "Version <known> is
    // available" while one is known, else the status's line.
    QString statusText() const;
    // Stores the status; versioned statuses set `knownUpdate`, failed and checking keep it, the
    // others clear it.
    void apply(const UpdateStatus& next);

    friend bool operator==(const UpdateSnapshot&, const UpdateSnapshot&) = default;
};

class UpdateControlling {
public:
    virtual ~UpdateControlling() = default;

    virtual UpdateSnapshot snapshot() const = 0;
    virtual void start() = 0;
    virtual void checkForUpdates() = 0;
    virtual void restartToUpdate() = 0;
    virtual void setAutomaticallyChecks(bool on) = 0;
    virtual void criticalOperationsChanged() = 0;

    // Called with every published snapshot, and when the update window asks for the version history.
    std::function<void(const UpdateSnapshot&)> changeHandler;
    std::function<void()> showVersionHistoryHandler;
};

// An updater that cannot update: its status is `unavailable` with the reason; every action does
// nothing and no handler is ever called.
class DisabledUpdateController final : public UpdateControlling {
public:
    static inline const QString notConfiguredReason = QStringLiteral("Update service is not configured");
    static inline const QString packageManagerReason = QStringLiteral("Updates come from the package manager");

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

class WhatsNewPresenting {
public:
    virtual ~WhatsNewPresenting() = default;
    // Shows the release notes (the Markdown-like text) of the running version.
    virtual void show(const QString& releaseNotes) = 0;
};

// Shows nothing; remembers what it was asked to show.
class InertWhatsNewPresenter final : public WhatsNewPresenting {
public:
    void show(const QString& releaseNotes) override { shown.append(releaseNotes); }
    QStringList shown;
};

// The process-wide set of critical operations that run now. While it is not empty an update is
// neither installed nor relaunched. Main thread only.
class UpdateInstallationSafetyPolicy {
public:
    static UpdateInstallationSafetyPolicy& shared();

    QSet<core::ApplicationCriticalOperation> activeCriticalOperations;

    // The quit reasons of the active operations that the catalogue declares, in catalogue order
    // and, within a capability, in declaration order; duplicates stay. Operations without a reason,
    // or declared by no capability, give none.
    QStringList activeQuitReasons() const;
    bool isSafeToInstall() const { return activeCriticalOperations.isEmpty(); }
    // The title of the capability that declares the first active operation (catalogue order),
    // else "Vellumet".
    QString holderName() const;
};

} // namespace vl::maintenance
