#include "core/sync/sync_reconcile.h"

#include <QHash>

#include <algorithm>
#include <set>

namespace vl::sync::SyncReconcile {

SyncIncoming incoming(const std::vector<SyncRecord>& records, const std::map<QString, SyncValue>& current,
                      const SyncLedger& ledger, const IdTest& syncs, bool joining, bool removesUnsyncedWhenJoining)
{
    SyncIncoming result{{}, ledger};
    for (const SyncRecord& record : records) {
        if (!syncs(record.id))
            continue;
        auto old = result.ledger.find(record.id);
        if (old != result.ledger.end() && old->second.version >= record.version)
            continue;
        SyncValue cur;
        if (auto written = result.writes.find(record.id); written != result.writes.end())
            cur = written->second;
        else if (auto local = current.find(record.id); local != current.end())
            cur = local->second;
        const bool unchanged = old == result.ledger.end() || cur == old->second.value || joining;
        result.ledger[record.id] = SyncLedgerEntry{record.version, record.content, record.systemFields};
        if (unchanged && !(cur == record.content))
            result.writes[record.id] = record.content;
    }
    if (joining && removesUnsyncedWhenJoining) {
        for (const auto& [id, value] : current) {
            if (syncs(id) && !result.ledger.contains(id))
                result.writes[id] = SyncValue();
        }
    }
    return result;
}

std::vector<SyncChange> outgoing(const QString& collection, const std::map<QString, SyncValue>& current,
                                 const SyncLedger& ledger, const std::map<QString, SyncValue>& tooLarge,
                                 const IdTest& syncs)
{
    std::set<QString> ids;
    for (const auto& [id, value] : current)
        if (syncs(id))
            ids.insert(id);
    for (const auto& [id, entry] : ledger)
        if (syncs(id))
            ids.insert(id);
    // The ids in use are ASCII; std::set orders QString by UTF-16 code units, which for them is
    // byte order.
    std::vector<SyncChange> changes;
    for (const QString& id : ids) {
        auto local = current.find(id);
        const bool present = local != current.end();
        const SyncValue v = present ? local->second : SyncValue();
        if (auto refused = tooLarge.find(id); refused != tooLarge.end() && refused->second == v)
            continue;
        auto entry = ledger.find(id);
        if (entry != ledger.end() && entry->second.version > 0) {
            if (v == entry->second.value)
                continue;
            changes.emplace_back(collection, id, entry->second.version, !present, v);
        } else if (present) {
            changes.emplace_back(collection, id, 0, false, v);
        }
    }
    return changes;
}

void pushed(const std::vector<SyncPushResult>& results, const std::vector<SyncChange>& changes, SyncState& state,
            const std::function<SyncValue(const SyncChange&)>& ledgerValue)
{
    // The first change of each item, looked up by hash: a send answers each of its thousands of
    // changes, and a search through the list for every answer would be quadratic.
    QHash<std::pair<QString, QString>, const SyncChange*> firstChanges;
    firstChanges.reserve(qsizetype(changes.size()));
    for (const SyncChange& c : changes) {
        const std::pair<QString, QString> key{c.collection, c.id};
        if (!firstChanges.contains(key))
            firstChanges.insert(key, &c);
    }
    for (const SyncPushResult& result : results) {
        const SyncChange* change = firstChanges.value({result.collection, result.id}, nullptr);
        if (!change)
            continue;
        switch (result.status) {
        case SyncPushResult::Status::ok: {
            if (!result.version)
                break;
            state.ledgers[result.collection][result.id] =
                SyncLedgerEntry{*result.version, ledgerValue(*change), result.systemFields};
            if (auto refused = state.tooLarge.find(result.collection); refused != state.tooLarge.end())
                refused->second.erase(result.id);
            break;
        }
        case SyncPushResult::Status::tooLarge:
            state.tooLarge[result.collection][result.id] = ledgerValue(*change);
            break;
        case SyncPushResult::Status::conflict: {
            if (!result.server || !result.server->systemFields)
                break;
            auto ledger = state.ledgers.find(result.collection);
            if (ledger == state.ledgers.end())
                break;
            auto entry = ledger->second.find(result.id);
            if (entry != ledger->second.end())
                entry->second.systemFields = result.server->systemFields;
            break;
        }
        }
    }
}

QStringList mergedList(const QStringList& local, const QStringList& synced, const IdTest& representable)
{
    QStringList result = local;
    for (qsizetype i = 0; i < synced.size(); ++i) {
        const QString& s = synced[i];
        if (representable(s) || result.contains(s))
            continue;
        qsizetype insertAt = 0;
        for (qsizetype j = i - 1; j >= 0; --j) {
            const qsizetype found = result.indexOf(synced[j]);
            if (found >= 0) {
                insertAt = found + 1;
                break;
            }
        }
        result.insert(insertAt, s);
    }
    return result;
}

} // namespace vl::sync::SyncReconcile
