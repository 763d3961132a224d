#include "sync/sync_service.h"

#include "platform/timers/system_wake_events.h"
#include "platform/user_defaults.h"
#include "support/clock.h"
#include "support/scheduler.h"

#include <QCoro/QCoroFuture>
#include <QSysInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>

namespace vl::sync {

using namespace std::chrono_literals;

SyncService::SyncService(std::shared_ptr<SyncEngine> engine, Seams seams, QObject* parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_seams(seams)
{
}

SyncService::~SyncService()
{
    for (auto* source : {&m_schedule, &m_pendingPush, &m_pass})
        if (*source)
            (*source)->cancel();
}

void SyncService::loadInitialValues()
{
    SyncStore& store = m_engine->store();
    m_isOn = store.defaults().boolValue(SyncStore::kIsOn);
    m_stopped = store.stopped();
    m_collectionsOff = store.collectionsOff();
    m_heldBack = m_engine->tooLargeCount();
    m_notApplied = m_engine->retryingCollections();
    Q_EMIT changed();
}

bool SyncService::isActive() const { return m_isOn && m_engine->cloud().isAvailable(); }

SyncService::Availability SyncService::availability() const
{
    if (!m_engine->cloud().isAvailable())
        return Availability::unavailable;
    if (m_account && m_account->status == SyncAccount::Status::signedOut)
        return Availability::signedOut;
    return m_isOn ? Availability::on : Availability::off;
}

std::vector<std::pair<QString, QString>> SyncService::collectionTitles() const
{
    std::vector<std::pair<QString, QString>> titles;
    for (SyncCollection* collection : m_engine->collections())
        titles.emplace_back(collection->name(), collection->title());
    return titles;
}

void SyncService::start()
{
    if (m_started)
        return;
    m_started = true;
    observeChanges();
    m_schedule.emplace();
    periodicLoop();
}

void SyncService::observeChanges()
{
    QPointer<SyncService> self(this);
    m_engine->cloud().setOnChange([self] {
        if (self && self->m_started)
            self->refresh();
    });
    for (SyncCollection* collection : m_engine->collections())
        collection->observe([self] {
            if (self)
                self->schedulePush();
        });
    if (m_seams.changes)
        connect(m_seams.changes, &platform::UserDefaults::keyAssigned, this, [this] { schedulePush(); });
    if (m_seams.wakes)
        connect(m_seams.wakes, &platform::SystemWakeEvents::didWake, this, [this] {
            if (isActive())
                runPass(false);
        });
}

QCoro::Task<void> SyncService::periodicLoop()
{
    QPointer<SyncService> self(this);
    const support::CancellationToken token = m_schedule->token();
    support::Scheduler* scheduler = m_seams.scheduler;
    while (!token.isCancelled()) {
        co_await runPass(false);
        if (!self || token.isCancelled())
            co_return;
        const auto delay = self->m_status == Status::unreachable ? 60s : 900s;
        if (!scheduler)
            co_return;
        co_await scheduler->sleep(delay, token);
        if (!self)
            co_return;
    }
}

bool SyncService::passIfDue()
{
    if (!isActive())
        return false;
    if (m_lastPass && m_lastPass->msecsTo(m_seams.clock->now()) < 15000)
        return false;
    runPass(false);
    return true;
}

QCoro::Task<void> SyncService::runPass(bool join)
{
    if (!isActive())
        co_return;
    m_pendingJoin = m_pendingJoin || join;
    if (m_isPassRunning) {
        m_runsAgain = true;
        co_return;
    }
    m_isPassRunning = true;
    QPointer<SyncService> self(this);
    std::shared_ptr<SyncEngine> engine = m_engine;
    // Locals that a co_await initialises are declared outside the loop: g++ 12 loses them inside.
    SyncAccount account;
    while (true) {
        m_runsAgain = false;
        const bool iterationJoins = std::exchange(m_pendingJoin, false);
        m_lastPass = m_seams.clock ? m_seams.clock->now() : QDateTime::currentDateTimeUtc();
        account = co_await engine->cloud().account();
        if (!self)
            co_return;
        assign(m_account, std::optional<SyncAccount>(account));
        const bool maySync = m_isOn && engine->cloud().isAvailable() && !stopIfAccountChanged();
        if (maySync && account.isAvailable()) {
            assign(m_status, Status::syncing);
            m_pass.emplace();
            const support::CancellationToken token = m_pass->token();
            std::exception_ptr error;
            try {
                co_await engine->run(iterationJoins, token);
            } catch (...) {
                error = std::current_exception();
            }
            if (!self)
                co_return;
            if (!token.isCancelled()) {
                if (error)
                    handleFailure(error, QStringLiteral("pass"));
                else
                    assign(m_status, Status::synced);
            }
            if (m_runsAgain && m_isOn && engine->cloud().isAvailable())
                continue;
            break;
        }
        if (maySync && account.status == SyncAccount::Status::unavailable)
            assign(m_status, Status::unreachable);
        break;
    }
    assign(m_heldBack, engine->tooLargeCount());
    assign(m_notApplied, engine->retryingCollections());
    m_isPassRunning = false;
}

bool SyncService::stopIfAccountChanged()
{
    if (!m_account || !m_account->isAvailable())
        return false;
    const auto stored = m_engine->store().defaults().string(SyncStore::kAccount);
    if (!stored || *stored == m_account->user)
        return false;
    m_log.note(QStringLiteral("account"), 1);
    setOn(false, SyncStore::Stop::otherAccount);
    return true;
}

SyncFailure SyncService::failureOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SyncFailure& failure) {
        return failure;
    } catch (...) {
        return SyncFailure::unreachable();
    }
}

void SyncService::handleFailure(std::exception_ptr error, const QString& stage)
{
    const SyncFailure failure = failureOf(error);
    m_log.failed(stage, failure);
    if (failure.kind() == SyncFailure::Kind::signedOut)
        assign(m_account, std::optional<SyncAccount>(SyncAccount::signedOut()));
    if (!m_isOn)
        return;
    switch (failure.kind()) {
    case SyncFailure::Kind::unreachable:
    case SyncFailure::Kind::unexpected:
        assign(m_status, Status::unreachable);
        break;
    case SyncFailure::Kind::storageFull:
        assign(m_status, Status::storageFull);
        break;
    case SyncFailure::Kind::signedOut:
        break;
    case SyncFailure::Kind::zoneDeleted:
        setOn(false, SyncStore::Stop::deletedElsewhere);
        assign(m_hasSyncedData, std::optional<bool>(false));
        break;
    case SyncFailure::Kind::zonePurged:
        setOn(false, SyncStore::Stop::purged);
        assign(m_hasSyncedData, std::optional<bool>(false));
        break;
    }
}

QCoro::Task<void> SyncService::refresh()
{
    if (m_isOn)
        co_await runPass(false);
    else
        co_await refreshAccount();
}

QCoro::Task<void> SyncService::refreshAccount()
{
    if (!m_engine->cloud().isAvailable())
        co_return;
    QPointer<SyncService> self(this);
    std::shared_ptr<SyncEngine> engine = m_engine;
    SyncAccount account;
    account = co_await engine->cloud().account();
    if (!self)
        co_return;
    assign(m_account, std::optional<SyncAccount>(account));
    if (!m_isOn || stopIfAccountChanged()) {
        if (!account.isAvailable())
            co_return;
        std::exception_ptr error;
        bool exists = false;
        try {
            exists = co_await engine->cloud().fetchZone();
        } catch (...) {
            error = std::current_exception();
        }
        if (!self)
            co_return;
        if (error)
            m_log.failed(QStringLiteral("zone"), failureOf(error));
        else
            assign(m_hasSyncedData, std::optional<bool>(exists));
        co_return;
    }
    if (m_status == Status::unreachable || m_status == Status::storageFull)
        co_await runPass(false);
}

QCoro::Task<void> SyncService::turnOn(bool join)
{
    if (!m_engine->cloud().isAvailable() || m_isBusy)
        co_return;
    QPointer<SyncService> self(this);
    std::shared_ptr<SyncEngine> engine = m_engine;
    assign(m_isBusy, true);
    assign(m_turnOnFailure, std::optional<TurnOnFailure>());
    SyncAccount account;
    account = co_await engine->cloud().account();
    if (!self)
        co_return;
    assign(m_account, std::optional<SyncAccount>(account));
    if (!account.isAvailable()) {
        assign(m_isBusy, false);
        co_return;
    }
    std::exception_ptr error;
    bool runs = false;
    bool joins = false;
    try {
        bool exists;
        exists = co_await engine->cloud().fetchZone();
        if (!self)
            co_return;
        assign(m_hasSyncedData, std::optional<bool>(exists));
        if (exists && !join) {
            assign(m_isBusy, false);
            co_return;
        }
        if (!exists)
            co_await engine->cloud().createZone();
        runs = true;
        joins = exists;
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (runs) {
        engine->store().defaults().set(SyncStore::kAccount, platform::DefaultsValue(account.user));
        setOn(true, std::nullopt);
        co_await runPass(joins);
        if (!self)
            co_return;
    } else if (error) {
        handleFailure(error, QStringLiteral("turn-on"));
        if (!m_isOn) {
            const SyncFailure failure = failureOf(error);
            std::optional<TurnOnFailure> reason;
            if (failure.kind() == SyncFailure::Kind::storageFull)
                reason = TurnOnFailure::storageFull;
            else if (failure.kind() != SyncFailure::Kind::signedOut)
                reason = TurnOnFailure::unreachable;
            assign(m_turnOnFailure, reason);
        }
    }
    assign(m_isBusy, false);
}

void SyncService::setOn(bool on, std::optional<SyncStore::Stop> stop)
{
    if (m_pendingPush)
        m_pendingPush->cancel();
    if (m_pass)
        m_pass->cancel();
    m_engine->cloud().stop();
    SyncStore& store = m_engine->store();
    store.defaults().set(SyncStore::kIsOn, platform::DefaultsValue(on));
    store.setState(SyncState());
    store.setStopped(stop);
    if (!on)
        store.defaults().remove(SyncStore::kAccount);
    assign(m_isOn, on);
    assign(m_stopped, stop);
    assign(m_notApplied, QStringList());
    assign(m_heldBack, qint64(0));
    assign(m_status, Status::idle);
}

QCoro::Task<void> SyncService::deleteSyncedData()
{
    if (!m_engine->cloud().isAvailable() || m_isBusy)
        co_return;
    QPointer<SyncService> self(this);
    std::shared_ptr<SyncEngine> engine = m_engine;
    assign(m_isBusy, true);
    std::exception_ptr error;
    try {
        co_await engine->cloud().deleteZone();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    if (!error) {
        setOn(false, std::nullopt);
        assign(m_hasSyncedData, std::optional<bool>(false));
    } else {
        handleFailure(error, QStringLiteral("delete"));
    }
    assign(m_isBusy, false);
}

void SyncService::setCollection(const QString& name, bool on)
{
    SyncStore& store = m_engine->store();
    std::set<QString> off = store.collectionsOff();
    if (on)
        off.erase(name);
    else
        off.insert(name);
    store.setCollectionsOff(off);
    assign(m_collectionsOff, off);
    if (on) {
        store.defaults().set(SyncStore::kRestartsPull, platform::DefaultsValue(true));
        runPass(false);
    }
}

void SyncService::schedulePush()
{
    if (!isActive())
        return;
    if (m_pendingPush)
        m_pendingPush->cancel();
    m_pendingPush.emplace();
    delayedPush(m_pendingPush->token());
}

QCoro::Task<void> SyncService::delayedPush(support::CancellationToken token)
{
    QPointer<SyncService> self(this);
    if (!m_seams.scheduler)
        co_return;
    bool elapsed;
    elapsed = co_await m_seams.scheduler->sleep(2s, token);
    if (!elapsed || token.isCancelled() || !self)
        co_return;
    const SyncState state = m_engine->store().state();
    if (m_engine->outgoingChanges(state).empty() && !m_engine->hasNewlyActiveCollections())
        co_return;
    co_await runPass(false);
}

QCoro::Task<QString> SyncService::localDeviceName()
{
    QString name;
    name = co_await QtConcurrent::run([] { return QSysInfo::machineHostName(); });
    co_return name.trimmed().isEmpty() ? QStringLiteral("computer") : name.trimmed();
}

} // namespace vl::sync
