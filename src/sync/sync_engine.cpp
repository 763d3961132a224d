#include "sync/sync_engine.h"

#include "core/sync/sync_reconcile.h"
#include "platform/user_defaults.h"

#include <algorithm>
#include <map>

namespace vl::sync {

struct SyncEngine::Pass {
    SyncState state;
    bool zoneRecreated = false;
    support::CancellationToken cancel;
};

SyncEngine::SyncEngine(Parts parts)
    : m_parts(std::move(parts))
{
    if (!m_parts.now)
        m_parts.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_parts.deviceName)
        m_parts.deviceName = []() -> QCoro::Task<QString> { co_return QStringLiteral("computer"); };
}

bool SyncEngine::isActive(const SyncCollection& collection, const std::set<QString>& off) const
{
    return !off.contains(collection.name()) && collection.isOn();
}

std::vector<SyncCollection*> SyncEngine::activeCollections() const
{
    const std::set<QString> off = store().collectionsOff();
    std::vector<SyncCollection*> active;
    for (SyncCollection* collection : m_parts.collections)
        if (isActive(*collection, off))
            active.push_back(collection);
    return active;
}

void SyncEngine::save(const SyncState& state)
{
    // Most saves of a quiet pass change nothing: skip encoding them.
    if (m_lastSaved && *m_lastSaved == state && store().state() == state)
        return;
    if (store().setState(state))
        m_lastSaved = state;
}

void SyncEngine::startOver()
{
    std::vector<QString> kept;
    for (SyncCollection* collection : m_parts.collections)
        if (collection->takeStartOver())
            kept.push_back(collection->name());
    if (kept.empty())
        return;
    SyncState state = store().state();
    for (const QString& name : kept) {
        state.ledgers.erase(name);
        state.tooLarge.erase(name);
        state.skipped.erase(name);
        if (state.retry)
            state.retry->kinds.erase(name);
    }
    if (state.retry && state.retry->kinds.empty())
        state.retry.reset();
    save(state);
    m_log.note(QStringLiteral("start-over"), qint64(kept.size()));
}

QCoro::Task<void> SyncEngine::run(bool join, support::CancellationToken cancel)
{
    startOver();
    std::set<QString> active;
    for (SyncCollection* collection : activeCollections())
        active.insert(collection->name());
    m_activeLastPass = active;

    Pass pass;
    pass.cancel = cancel;
    pass.state = store().state();
    pass.state.noteBuild(m_parts.build);

    platform::UserDefaults& defaults = store().defaults();
    std::set<QString> returning;
    for (const QString& name : active)
        if (pass.state.skipped.contains(name))
            returning.insert(name);
    if (defaults.boolValue(SyncStore::kRestartsPull) || !returning.empty()) {
        pass.state.cloud.reset();
        for (const QString& name : returning)
            pass.state.skipped.erase(name);
        save(pass.state);
        defaults.remove(SyncStore::kRestartsPull);
    }

    if (const auto& retry = pass.state.retry; retry && m_parts.now() >= retry->after && pass.state.cloud &&
                                               std::any_of(active.begin(), active.end(),
                                                           [&](const QString& name) { return retry->kinds.contains(name); })) {
        pass.state.cloud = retry->cloud;
        save(pass.state);
    }

    co_await pull(pass, join, {});
    save(pass.state);
    std::vector<SyncRecord> conflicts;
    conflicts = co_await push(pass);
    if (cancel.isCancelled())
        throw SyncPassCancelled();
    save(pass.state);

    int rounds = 1;
    while (!conflicts.empty()) {
        if (rounds >= 3) {
            m_log.note(QStringLiteral("conflict-rounds"), 3);
            co_return;
        }
        ++rounds;
        co_await pull(pass, false, std::move(conflicts));
        save(pass.state);
        conflicts = co_await push(pass);
        if (cancel.isCancelled())
            throw SyncPassCancelled();
        save(pass.state);
    }
}

QCoro::Task<void> SyncEngine::pull(Pass& pass, bool joining, std::vector<SyncRecord> conflicts)
{
    const std::optional<QByteArray> before = pass.state.cloud;
    std::shared_ptr<SyncCloud> cloudHold = m_parts.cloud;
    SyncFetched fetched;
    fetched = co_await cloudHold->fetchChanges(pass.state.cloud);
    if (pass.cancel.isCancelled())
        throw SyncPassCancelled();
    if (fetched.deletion) {
        switch (*fetched.deletion) {
        case SyncZoneDeletion::deleted:
            throw SyncFailure::zoneDeleted();
        case SyncZoneDeletion::purged:
            throw SyncFailure::zonePurged();
        case SyncZoneDeletion::encryptedDataReset:
            if (pass.zoneRecreated)
                throw SyncFailure::zoneDeleted();
            pass.zoneRecreated = true;
            co_await recreateZone(pass);
            co_await pull(pass, false, {});
            co_return;
        }
    }
    pass.state.cloud = fetched.state;

    std::vector<SyncRecord> records = std::move(fetched.records);
    records.insert(records.end(), std::make_move_iterator(conflicts.begin()), std::make_move_iterator(conflicts.end()));
    if (!records.empty() && willApply)
        willApply();

    const std::set<QString> off = store().collectionsOff();
    std::set<QString> applied;
    for (SyncCollection* collection : m_parts.collections) {
        const QString name = collection->name();
        if (off.contains(name))
            continue;
        std::vector<SyncRecord> mine;
        for (const SyncRecord& record : records)
            if (record.collection == name)
                mine.push_back(record);
        if (mine.empty())
            continue;
        if (!collection->isOn()) {
            pass.state.skipped.insert(name);
            continue;
        }
        if (pass.state.retry && pass.state.retry->kinds.contains(name) && m_parts.now() < pass.state.retry->after)
            continue;
        SyncLedger ledger;
        if (auto stored = pass.state.ledgers.find(name); stored != pass.state.ledgers.end())
            ledger = stored->second;
        SyncCollection::Applied result;
        result = co_await collection->apply(std::move(mine), std::move(ledger), joining, m_parts.deviceName);
        if (result.ledger) {
            if (pass.state.retry) {
                pass.state.retry->kinds.erase(name);
                if (pass.state.retry->kinds.empty())
                    pass.state.retry.reset();
            }
            pass.state.ledgers[name] = *result.ledger;
            if (result.changed)
                applied.insert(name);
        } else {
            recordFailedApply(pass.state, name, before);
        }
    }
    if (!applied.empty()) {
        m_log.note(QStringLiteral("applied"), qint64(applied.size()));
        if (didApply)
            didApply(applied);
    }
}

QCoro::Task<void> SyncEngine::recreateZone(Pass& pass)
{
    std::shared_ptr<SyncCloud> cloudHold = m_parts.cloud;
    cloudHold->stop();
    co_await cloudHold->createZone();
    pass.state.cloud.reset();
    std::map<QString, SyncLedger> ledgers;
    for (SyncCollection* collection : m_parts.collections) {
        SyncLedger stored;
        if (auto it = pass.state.ledgers.find(collection->name()); it != pass.state.ledgers.end())
            stored = it->second;
        SyncLedger kept = collection->ledgerValues(stored);
        if (!kept.empty())
            ledgers[collection->name()] = std::move(kept);
    }
    pass.state.ledgers = std::move(ledgers);
    pass.state.tooLarge.clear();
    pass.state.skipped.clear();
    pass.state.retry.reset();
    save(pass.state);
    m_log.note(QStringLiteral("zone-recreated"), 1);
}

void SyncEngine::recordFailedApply(SyncState& state, const QString& name, const std::optional<QByteArray>& before)
{
    const QDateTime now = m_parts.now();
    if (!state.retry)
        state.retry = SyncRetry{before, {}, 0, now};
    state.retry->kinds.insert(name);
    state.retry->attempts += 1;
    const qint64 exponent = std::min<qint64>(state.retry->attempts - 1, 6);
    const qint64 delay = std::min<qint64>(60 * (qint64(1) << exponent), 3600);
    state.retry->after = now.addSecs(delay);
    m_log.note(QStringLiteral("not-applied"), state.retry->attempts);
}

QCoro::Task<std::vector<SyncRecord>> SyncEngine::push(Pass& pass)
{
    const std::vector<SyncChange> changes = outgoingChanges(pass.state);
    if (changes.empty())
        co_return std::vector<SyncRecord>{};
    std::vector<SyncOutgoing> outgoing;
    outgoing.reserve(changes.size());
    for (const SyncChange& change : changes) {
        std::optional<QByteArray> systemFields;
        if (auto ledger = pass.state.ledgers.find(change.collection); ledger != pass.state.ledgers.end())
            if (auto entry = ledger->second.find(change.id); entry != ledger->second.end())
                systemFields = entry->second.systemFields;
        outgoing.push_back(SyncOutgoing{change, systemFields});
    }
    std::shared_ptr<SyncCloud> cloudHold = m_parts.cloud;
    SyncSent sent;
    sent = co_await cloudHold->sendChanges(std::move(outgoing), store().deviceID());
    SyncReconcile::pushed(sent.results, changes, pass.state,
                          [this](const SyncChange& change) { return ledgerValue(change); });
    const auto tooLarge = std::count_if(sent.results.begin(), sent.results.end(), [](const SyncPushResult& r) {
        return r.status == SyncPushResult::Status::tooLarge;
    });
    if (tooLarge > 0)
        m_log.note(QStringLiteral("held-back"), qint64(tooLarge));
    if (sent.failure) {
        save(pass.state);
        throw *sent.failure;
    }
    std::vector<SyncRecord> conflicts;
    for (const SyncPushResult& result : sent.results)
        if (result.status == SyncPushResult::Status::conflict && result.server)
            conflicts.push_back(*result.server);
    co_return conflicts;
}

std::vector<SyncChange> SyncEngine::outgoingChanges(const SyncState& state) const
{
    std::set<QString> waiting;
    if (state.retry)
        waiting = state.retry->kinds;
    std::vector<SyncChange> changes;
    for (SyncCollection* collection : activeCollections()) {
        const QString name = collection->name();
        if (waiting.contains(name))
            continue;
        SyncLedger ledger;
        if (auto it = state.ledgers.find(name); it != state.ledgers.end())
            ledger = it->second;
        std::map<QString, SyncValue> tooLarge;
        if (auto it = state.tooLarge.find(name); it != state.tooLarge.end())
            tooLarge = it->second;
        std::vector<SyncChange> own = collection->outgoing(ledger, tooLarge);
        changes.insert(changes.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    return changes;
}

qint64 SyncEngine::tooLargeCount() const
{
    qint64 count = 0;
    for (const auto& [name, values] : store().state().tooLarge)
        count += qint64(values.size());
    return count;
}

QStringList SyncEngine::retryingCollections() const
{
    const SyncState state = store().state();
    QStringList titles;
    if (!state.retry)
        return titles;
    for (SyncCollection* collection : m_parts.collections)
        if (state.retry->kinds.contains(collection->name()))
            titles.append(collection->title());
    return titles;
}

bool SyncEngine::hasNewlyActiveCollections() const
{
    if (!m_activeLastPass)
        return false;
    const SyncState state = store().state();
    for (SyncCollection* collection : activeCollections()) {
        const QString name = collection->name();
        if (state.skipped.contains(name) && !m_activeLastPass->contains(name))
            return true;
    }
    return false;
}

SyncValue SyncEngine::ledgerValue(const SyncChange& change) const
{
    for (SyncCollection* collection : m_parts.collections)
        if (collection->name() == change.collection)
            return collection->ledgerValue(change);
    return change.content;
}

} // namespace vl::sync
