#include "core/sync/sync_collection.h"

#include "core/sync/sync_reconcile.h"

namespace vl::sync {

SyncCollection::~SyncCollection() = default;

KeyedSyncCollection::Applied KeyedSyncCollection::applyNow(const std::vector<SyncRecord>& records,
                                                          const SyncLedger& ledger, bool joining)
{
    const SyncIncoming merged =
        SyncReconcile::incoming(records, currentValues(ledger), ledger, [this](const QString& key) { return syncs(key); },
                                joining, removesUnsyncedWhenJoining());
    if (!merged.writes.empty())
        write(merged.writes);
    return Applied{merged.ledger, !merged.writes.empty()};
}

QCoro::Task<SyncCollection::Applied> KeyedSyncCollection::apply(std::vector<SyncRecord> records, SyncLedger ledger,
                                                                bool joining, DeviceName)
{
    co_return applyNow(records, ledger, joining);
}

std::vector<SyncChange> KeyedSyncCollection::outgoing(const SyncLedger& ledger,
                                                      const std::map<QString, SyncValue>& tooLarge)
{
    return SyncReconcile::outgoing(name(), currentValues(ledger), ledger, tooLarge,
                                   [this](const QString& key) { return syncs(key); });
}

SyncValue KeyedSyncCollection::ledgerValue(const SyncChange& change) const
{
    return change.deleted ? SyncValue() : change.content;
}

SyncLedger KeyedSyncCollection::ledgerValues(const SyncLedger& ledger) const
{
    SyncLedger kept;
    for (const auto& [key, entry] : ledger)
        kept.emplace(key, SyncLedgerEntry{0, entry.value, std::nullopt});
    return kept;
}

} // namespace vl::sync
