#pragma once

// The rules that decide, item by item, what a pass does with a collection's data. The ledger holds
// the value and version last synced of every item: a local value that still equals it was not
// changed here, so a newer cloud value may replace it; one that differs is a local change, which
// is sent and never overwritten (unless the user joins existing cloud data).
#include "core/sync/sync_record.h"
#include "core/sync/sync_state.h"

#include <QStringList>

#include <functional>
#include <map>
#include <vector>

namespace vl::sync {

struct SyncIncoming {
    // Local values to write; null removes the local value.
    std::map<QString, SyncValue> writes;
    SyncLedger ledger;
    friend bool operator==(const SyncIncoming&, const SyncIncoming&) = default;
};

namespace SyncReconcile {

using IdTest = std::function<bool(const QString&)>;

SyncIncoming incoming(const std::vector<SyncRecord>& records, const std::map<QString, SyncValue>& current,
                      const SyncLedger& ledger, const IdTest& syncs, bool joining, bool removesUnsyncedWhenJoining);

// In ascending order of item id.
std::vector<SyncChange> outgoing(const QString& collection, const std::map<QString, SyncValue>& current,
                                 const SyncLedger& ledger, const std::map<QString, SyncValue>& tooLarge,
                                 const IdTest& syncs);

void pushed(const std::vector<SyncPushResult>& results, const std::vector<SyncChange>& changes, SyncState& state,
            const std::function<SyncValue(const SyncChange&)>& ledgerValue);

// The local list with the synced entries this computer cannot represent kept in their places.
QStringList mergedList(const QStringList& local, const QStringList& synced, const IdTest& representable);

} // namespace SyncReconcile

} // namespace vl::sync
