#include "capabilities/snippets/sync/snippets_sync_collection.h"

#include "capabilities/snippets/store/snippet_store.h"
#include "capabilities/snippets/sync/snippet_sync_merge.h"
#include "capabilities/snippets/sync/synced_snippet.h"
#include "foundation/failure_log.h"

#include <algorithm>
#include <unordered_set>

namespace vl::snippets {

namespace {

const foundation::FailureLog& syncFailureLog()
{
    static const foundation::FailureLog log(QStringLiteral("snippets"));
    return log;
}

const QString applyStage = QStringLiteral("snippets-sync-apply");

} // namespace

SnippetsSyncCollection::SnippetsSyncCollection(Environment environment)
    : m_environment(std::move(environment))
{
}

bool SnippetsSyncCollection::isOn() const
{
    return m_environment.isOn() && m_environment.store->libraryState().isWritable();
}

QCoro::Task<sync::SyncCollection::Applied> SnippetsSyncCollection::apply(std::vector<sync::SyncRecord> records,
                                                                         sync::SyncLedger ledger, bool,
                                                                         DeviceName deviceName)
{
    if (!m_macName) {
        // Awaited in a statement of its own: g++ 12 mishandles the result of a co_await inside a
        // conditional expression (the text ended up freed while still kept here).
        QString fetched;
        if (deviceName)
            fetched = co_await deviceName();
        // Another apply may have filled it while this one waited.
        if (!m_macName)
            m_macName = std::move(fetched);
    }
    co_return applyNow(records, ledger);
}

sync::SyncCollection::Applied SnippetsSyncCollection::applyNow(const std::vector<sync::SyncRecord>& records,
                                                               const sync::SyncLedger& ledger)
{
    if (!isOn())
        return {};
    SnippetStore& store = *m_environment.store;
    SnippetSyncMerge merge;
    merge.ledger = ledger;
    merge.pending = store.syncJournal().pending;
    merge.thisMac = m_macName.value_or(QString());
    merge.now = m_environment.now();
    merge.text = [&store](const Snippet& snippet) { return store.syncText(snippet); };
    merge.makeID = m_environment.makeID;
    const std::vector<Snippet> before = store.snippets();
    SnippetSyncMerge::Result result;
    try {
        result = merge.merge(records, before);
    } catch (const std::exception& error) {
        syncFailureLog().record(applyStage, error);
        return {};
    }
    const SnippetSyncPending pending{result.changed, result.deleted};
    if (result.snippets == before && result.texts.empty()) {
        SnippetSyncJournal journal = store.syncJournal();
        journal.pending = pending;
        store.setSyncJournal(journal);
    } else {
        try {
            store.applySyncedChanges(result.snippets, result.texts, pending);
        } catch (const std::exception& error) {
            syncFailureLog().record(applyStage, error);
            return {};
        }
    }
    return {std::move(result.ledger), result.snippets != before};
}

std::vector<sync::SyncChange> SnippetsSyncCollection::outgoing(const sync::SyncLedger& ledger,
                                                               const std::map<QString, sync::SyncValue>& tooLarge)
{
    SnippetStore& store = *m_environment.store;
    SnippetSyncJournal journal = store.syncJournal();
    std::set<QUuid> changed = journal.pending.changed;
    std::set<QUuid> deleted = journal.pending.deleted;
    // Hashed: QUuid's ordering is slow, and a pass meets every snippet.
    std::unordered_set<QUuid, UuidHash> met;
    std::vector<sync::SyncChange> changes;
    for (const Snippet& snippet : store.snippets()) {
        if (!met.insert(snippet.id).second)
            continue;
        const QString key = SyncedSnippet::recordID(snippet.id);
        const sync::SyncValue signature = signatureOf(snippet);
        qint64 base = 0;
        if (const auto entry = ledger.find(key); entry != ledger.end()) {
            if (entry->second.value == signature)
                changed.erase(snippet.id);
            if (!changed.contains(snippet.id) || entry->second.value == signature)
                continue;
            base = entry->second.version;
        }
        if (const auto held = tooLarge.find(key); held != tooLarge.end() && held->second == signature)
            continue;
        std::optional<QString> text;
        try {
            text = store.syncText(snippet);
        } catch (const std::exception&) {
            // Offered again next pass: nothing records it as sent.
            continue;
        }
        if (!text)
            continue;
        changes.emplace_back(name(), key, base, false, SyncedSnippet::value(snippet, *text));
    }
    for (auto id = deleted.begin(); id != deleted.end();) {
        if (met.contains(*id)) {
            id = deleted.erase(id);
            continue;
        }
        const QString key = SyncedSnippet::recordID(*id);
        const auto entry = ledger.find(key);
        if (entry == ledger.end() || entry->second.value.isNull()) {
            id = deleted.erase(id);
            continue;
        }
        const auto held = tooLarge.find(key);
        if (held == tooLarge.end() || !held->second.isNull())
            changes.emplace_back(name(), key, entry->second.version, true, sync::SyncValue());
        ++id;
    }
    std::erase_if(changed, [&](const QUuid& id) { return !met.contains(id); });
    // Signatures of snippets that are gone are forgotten.
    std::erase_if(m_signatures, [&](const auto& item) { return !met.contains(item.first); });
    journal.pending = {changed, deleted};
    store.setSyncJournal(journal);
    std::sort(changes.begin(), changes.end(),
              [](const sync::SyncChange& a, const sync::SyncChange& b) { return a.id < b.id; });
    return changes;
}

sync::SyncValue SnippetsSyncCollection::ledgerValue(const sync::SyncChange& change) const
{
    if (change.deleted)
        return {};
    const std::optional<QUuid> id = SyncedSnippet::snippetID(change.id);
    if (!id)
        return {};
    const std::optional<SyncedSnippet> carried = SyncedSnippet::read(*id, change.content);
    if (!carried)
        return {};
    return signatureOf(carried->snippet);
}

sync::SyncValue SnippetsSyncCollection::signatureOf(const Snippet& snippet) const
{
    auto known = m_signatures.find(snippet.id);
    if (known != m_signatures.end() && known->second.first == snippet)
        return known->second.second;
    sync::SyncValue signature = SyncedSnippet::signature(snippet);
    m_signatures.insert_or_assign(snippet.id, std::make_pair(snippet, signature));
    return signature;
}

bool SnippetsSyncCollection::takeStartOver()
{
    SnippetStore& store = *m_environment.store;
    if (!store.syncJournal().startsOver)
        return false;
    SnippetSyncJournal journal = store.syncJournal();
    journal.startsOver = false;
    store.setSyncJournal(journal);
    return true;
}

void SnippetsSyncCollection::observe(std::function<void()> onChange)
{
    m_environment.store->didChange = std::move(onChange);
}

} // namespace vl::snippets
