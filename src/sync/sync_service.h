#pragma once

// The controller of sync: decides when a pass runs, whether sync is on, which account the synced
// data belongs to and what the user is told. Passes run once at start, every 900 seconds (60 while
// the server cannot be reached), about 2 seconds after a local change, at once on wake, and when
// Quick Search opens if the last pass is 15 seconds old. Confined to the main thread; requests
// that arrive during a pass are coalesced into one more iteration.
#include "sync/sync_engine.h"
#include "sync/sync_store.h"
#include "support/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>

namespace vl::platform {
class SystemWakeEvents;
class UserDefaults;
} // namespace vl::platform

namespace vl::support {
class Clock;
class Scheduler;
} // namespace vl::support

namespace vl::sync {

class SyncService final : public QObject {
    Q_OBJECT

public:
    enum class Status { idle, syncing, synced, unreachable, storageFull };
    enum class TurnOnFailure { unreachable, storageFull };
    enum class Availability { unavailable, signedOut, off, on };

    struct Seams {
        support::Scheduler* scheduler = nullptr;
        const support::Clock* clock = nullptr;
        // The defaults whose changes count as local changes (the application's).
        platform::UserDefaults* changes = nullptr;
        platform::SystemWakeEvents* wakes = nullptr;
    };

    SyncService(std::shared_ptr<SyncEngine> engine, Seams seams, QObject* parent = nullptr);
    ~SyncService() override;

    // The values kept across launches: on, stop reason, switched-off collections, held-back and
    // not-applied counts.
    void loadInitialValues();

    SyncEngine& engine() const { return *m_engine; }

    // ---- observable state ---------------------------------------------------------------------
    bool isOn() const { return m_isOn; }
    Status status() const { return m_status; }
    const std::optional<SyncAccount>& account() const { return m_account; }
    std::optional<bool> hasSyncedData() const { return m_hasSyncedData; }
    std::optional<SyncStore::Stop> stopped() const { return m_stopped; }
    const std::set<QString>& collectionsOff() const { return m_collectionsOff; }
    qint64 heldBack() const { return m_heldBack; }
    const QStringList& notApplied() const { return m_notApplied; }
    bool isBusy() const { return m_isBusy; }
    std::optional<TurnOnFailure> turnOnFailure() const { return m_turnOnFailure; }
    std::optional<QDateTime> lastPass() const { return m_lastPass; }

    bool isActive() const;
    Availability availability() const;
    std::vector<std::pair<QString, QString>> collectionTitles() const;

    // ---- operations ---------------------------------------------------------------------------
    void start();
    // Starts a pass when active and the last one is 15 seconds old or older; answers whether it did.
    bool passIfDue();
    QCoro::Task<void> runPass(bool join);
    QCoro::Task<void> refresh();
    QCoro::Task<void> refreshAccount();
    QCoro::Task<void> turnOn(bool join);
    void setOn(bool on, std::optional<SyncStore::Stop> stop);
    QCoro::Task<void> deleteSyncedData();
    void setCollection(const QString& name, bool on);
    void schedulePush();

    // The computer's host name, read off the main thread; "computer" when it has none.
    static QCoro::Task<QString> localDeviceName();

Q_SIGNALS:
    // Any observable field changed.
    void changed();

private:
    QCoro::Task<void> periodicLoop();
    QCoro::Task<void> delayedPush(support::CancellationToken token);
    bool stopIfAccountChanged();
    void handleFailure(std::exception_ptr error, const QString& stage);
    static SyncFailure failureOf(std::exception_ptr error);
    void observeChanges();

    template <class T>
    void assign(T& field, const T& value)
    {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }

    std::shared_ptr<SyncEngine> m_engine;
    Seams m_seams;
    SyncLog m_log;

    std::optional<QDateTime> m_lastPass;
    bool m_started = false;
    std::optional<support::CancellationSource> m_schedule;
    std::optional<support::CancellationSource> m_pendingPush;
    std::optional<support::CancellationSource> m_pass;
    bool m_isPassRunning = false;
    bool m_runsAgain = false;
    bool m_pendingJoin = false;

    bool m_isOn = false;
    Status m_status = Status::idle;
    std::optional<SyncAccount> m_account;
    std::optional<bool> m_hasSyncedData;
    std::optional<SyncStore::Stop> m_stopped;
    std::set<QString> m_collectionsOff;
    qint64 m_heldBack = 0;
    QStringList m_notApplied;
    bool m_isBusy = false;
    std::optional<TurnOnFailure> m_turnOnFailure;
};

} // namespace vl::sync
