#pragma once

// One synchronisation pass at a time: reads the stored state, fetches what changed in the cloud,
// lets every collection apply its records, sends every collection's local changes, settles write
// conflicts in at most three rounds, keeps items the cloud refuses as too large here, holds back
// collections whose apply failed and retries them with back-off, heals a reset of the encrypted
// data once per pass, and saves the state. Confined to the main thread; the service runs at most
// one pass at a time.
#include "core/sync/sync_collection.h"
#include "sync/sync_cloud.h"
#include "sync/sync_store.h"
#include "support/cancellation_token.h"

#include <QDateTime>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vl::sync {

// A pass ended because its task was cancelled.
class SyncPassCancelled final : public std::exception {
public:
    const char* what() const noexcept override { return "sync pass cancelled"; }
};

class SyncEngine {
public:
    struct Parts {
        std::shared_ptr<SyncCloud> cloud;
        std::shared_ptr<SyncStore> store;
        // Settings, shortcuts, then the capability modules' collections.
        std::vector<SyncCollection*> collections;
        // Collections the engine keeps alive (those that nobody else owns).
        std::vector<std::shared_ptr<SyncCollection>> owned;
        SyncCollection::DeviceName deviceName;
        std::function<QDateTime()> now;
        QString build;
    };

    explicit SyncEngine(Parts parts);

    // Called once per pull before received records are applied, and after with the names of the
    // collections whose local data changed.
    std::function<void()> willApply;
    std::function<void(const std::set<QString>&)> didApply;

    SyncCloud& cloud() const { return *m_parts.cloud; }
    SyncStore& store() const { return *m_parts.store; }
    const std::vector<SyncCollection*>& collections() const { return m_parts.collections; }
    // A capability module's collection, which exists only once the modules are built; before the
    // service starts. Not owned.
    void addCollection(SyncCollection* collection) { m_parts.collections.push_back(collection); }

    // Throws SyncFailure, or SyncPassCancelled once `cancel` is cancelled.
    QCoro::Task<void> run(bool join, support::CancellationToken cancel = {});
    void startOver();

    std::vector<SyncCollection*> activeCollections() const;
    std::vector<SyncChange> outgoingChanges(const SyncState& state) const;
    qint64 tooLargeCount() const;
    QStringList retryingCollections() const;
    bool hasNewlyActiveCollections() const;
    SyncValue ledgerValue(const SyncChange& change) const;

private:
    struct Pass;
    QCoro::Task<std::vector<SyncRecord>> push(Pass& pass);
    QCoro::Task<void> pull(Pass& pass, bool joining, std::vector<SyncRecord> conflicts);
    QCoro::Task<void> recreateZone(Pass& pass);
    void recordFailedApply(SyncState& state, const QString& name, const std::optional<QByteArray>& before);
    void save(const SyncState& state);
    bool isActive(const SyncCollection& collection, const std::set<QString>& off) const;

    Parts m_parts;
    SyncLog m_log;
    std::optional<std::set<QString>> m_activeLastPass;
    std::optional<SyncState> m_lastSaved;
};

} // namespace vl::sync
