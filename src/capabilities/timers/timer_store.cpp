#include "capabilities/timers/timer_store.h"

#include "foundation/product_paths.h"
#include "support/log.h"
#include "support/main_thread.h"
#include "support/precondition.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace vl::timers {

namespace {

const support::Log& timerStoreLog()
{
    static const support::Log log(QStringLiteral("timers"));
    return log;
}

// Why a decoded timer cannot be kept, or nothing when it can.
std::optional<QString> invalidity(const TimerItem& item)
{
    if (!std::isfinite(item.duration) || item.duration < 1 || item.duration > TimerStore::longestDuration)
        return QStringLiteral("duration");
    if (const auto* running = std::get_if<TimerItem::Running>(&item.state))
        return running->endsAt.isValid() ? std::nullopt : std::optional(QStringLiteral("end"));
    if (const auto* paused = std::get_if<TimerItem::Paused>(&item.state)) {
        const bool fits = std::isfinite(paused->remaining) && paused->remaining >= 0 && paused->remaining <= item.duration;
        return fits ? std::nullopt : std::optional(QStringLiteral("time-left"));
    }
    return std::get<TimerItem::Finished>(item.state).at.isValid() ? std::nullopt : std::optional(QStringLiteral("finished-at"));
}

} // namespace

std::unique_ptr<TimersFile> TimerStore::standardFile()
{
    const foundation::ProductPaths paths = foundation::ProductPaths::current();
    // Version 1, set aside when unreadable: the store's defaults.
    return std::make_unique<TimersFile>(foundation::JSONFileStoreConfiguration{
        .path = foundation::currentPath(foundation::VellumetFolderItem::timers, paths),
        .name = QStringLiteral("timers"),
        .copiesFolder = QDir(paths.vellumetFolder).filePath(QStringLiteral("timers"))});
}

std::unique_ptr<TimerStore> TimerStore::standard(platform::TimerScheduling& scheduler,
                                                 platform::SystemWakeEvents* wakeEvents)
{
    Environment environment;
    environment.file = standardFile();
    environment.scheduler = &scheduler;
    environment.wakeEvents = wakeEvents;
    return std::make_unique<TimerStore>(std::move(environment));
}

TimerStore::TimerStore(Environment environment, QObject* parent)
    : QObject(parent), m_environment(std::move(environment))
{
    VL_PRECONDITION(m_environment.scheduler != nullptr, "a timer store has a scheduler");
    reload();
}

TimerStore::~TimerStore()
{
    QObject::disconnect(m_wakeObservation);
}

void TimerStore::reload()
{
    if (!m_environment.file)
        return;
    foundation::JSONFileLoad<foundation::LenientList<TimerItem>> load = m_environment.file->load();
    std::vector<TimerItem> loaded = load.value ? std::move(load.value->elements) : std::vector<TimerItem>();
    // Only a loaded, kept or later build's file hands over contents; the others start empty.
    if (load.kind == foundation::JSONFileLoadKind::recovered || load.kind == foundation::JSONFileLoadKind::missing
        || load.kind == foundation::JSONFileLoadKind::unreadable)
        loaded.clear();
    if (load.value && load.value->skippedElements > 0)
        timerStoreLog().error(QStringLiteral("timers skipped undecodable count=%1").arg(load.value->skippedElements));
    // A timer that decodes but cannot run (a negative or absurd duration or time left) is left
    // out, and said so: it is not silently lost.
    std::erase_if(loaded, [](const TimerItem& item) {
        const auto reason = invalidity(item);
        if (reason)
            timerStoreLog().error(QStringLiteral("timers skipped invalid reason=%1").arg(*reason));
        return reason.has_value();
    });
    m_items = std::move(loaded);
}

void TimerStore::save()
{
    if (!m_environment.file || !m_environment.file->isWritable())
        return;
    try {
        m_environment.file->save(foundation::LenientList<TimerItem>{m_items, 0});
    } catch (const std::exception&) {
        // The file store logged it; the list stays in memory and the next change writes it all.
    }
}

void TimerStore::setItems(std::vector<TimerItem> items)
{
    if (items == m_items)
        return;
    m_items = std::move(items);
    Q_EMIT itemsChanged();
}

void TimerStore::changed()
{
    save();
    if (onChange)
        onChange();
}

TimerItem* TimerStore::find(const QUuid& id)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const TimerItem& item) { return item.id == id; });
    return it == m_items.end() ? nullptr : &*it;
}

void TimerStore::activate()
{
    support::assertMainThread();
    if (m_isActive)
        return;
    m_isActive = true;
    Q_EMIT isActiveChanged();
    if (m_environment.wakeEvents) {
        m_wakeObservation = connect(m_environment.wakeEvents, &platform::SystemWakeEvents::didWake, this,
                                    &TimerStore::checkFinished);
    }
    checkFinished();
}

void TimerStore::deactivate()
{
    support::assertMainThread();
    if (m_isActive) {
        m_isActive = false;
        Q_EMIT isActiveChanged();
    }
    QObject::disconnect(m_wakeObservation);
    m_wakeObservation = {};
    if (m_scheduled) {
        m_scheduled->cancel();
        m_scheduled.reset();
    }
    if (!m_items.empty()) {
        setItems({});
        changed();
    }
}

TimerItem TimerStore::start(double duration, const std::optional<QString>& name)
{
    support::assertMainThread();
    TimerItem item{QUuid::createUuid(), name, duration, TimerItem::Running{addingSeconds(now(), duration)}};
    std::vector<TimerItem> items = m_items;
    items.push_back(item);
    setItems(std::move(items));
    changed();
    reschedule();
    return item;
}

void TimerStore::togglePause(const QUuid& id)
{
    support::assertMainThread();
    std::vector<TimerItem> items = m_items;
    const auto it = std::find_if(items.begin(), items.end(), [&](const TimerItem& item) { return item.id == id; });
    if (it == items.end())
        return;
    it->togglePause(now());
    setItems(std::move(items));
    changed();
    reschedule();
}

void TimerStore::restart(const QUuid& id)
{
    support::assertMainThread();
    std::vector<TimerItem> items = m_items;
    const auto it = std::find_if(items.begin(), items.end(), [&](const TimerItem& item) { return item.id == id; });
    if (it == items.end())
        return;
    it->state = TimerItem::Running{addingSeconds(now(), it->duration)};
    setItems(std::move(items));
    changed();
    reschedule();
}

void TimerStore::remove(const QUuid& id)
{
    support::assertMainThread();
    if (!find(id))
        return;
    std::vector<TimerItem> items = m_items;
    std::erase_if(items, [&](const TimerItem& item) { return item.id == id; });
    setItems(std::move(items));
    changed();
    reschedule();
}

bool TimerStore::markFinishedSeen()
{
    support::assertMainThread();
    std::vector<TimerItem> items = m_items;
    bool any = false;
    for (TimerItem& item : items) {
        if (auto* finished = std::get_if<TimerItem::Finished>(&item.state); finished && !finished->seen) {
            finished->seen = true;
            any = true;
        }
    }
    if (!any)
        return false;
    setItems(std::move(items));
    changed();
    return true;
}

int TimerStore::unseenFinishedCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const TimerItem& item) {
        const auto* finished = std::get_if<TimerItem::Finished>(&item.state);
        return finished && !finished->seen;
    }));
}

std::vector<TimerItem> TimerStore::orderedItems() const
{
    std::vector<TimerItem> finished;
    std::vector<TimerItem> running;
    std::vector<TimerItem> paused;
    for (const TimerItem& item : m_items) {
        if (item.isFinished())
            finished.push_back(item);
        else if (item.isRunning())
            running.push_back(item);
        else
            paused.push_back(item);
    }
    std::stable_sort(finished.begin(), finished.end(), [](const TimerItem& a, const TimerItem& b) {
        return std::get<TimerItem::Finished>(a.state).at > std::get<TimerItem::Finished>(b.state).at;
    });
    std::stable_sort(running.begin(), running.end(), [](const TimerItem& a, const TimerItem& b) {
        return std::get<TimerItem::Running>(a.state).endsAt < std::get<TimerItem::Running>(b.state).endsAt;
    });
    std::vector<TimerItem> ordered = std::move(finished);
    ordered.insert(ordered.end(), running.begin(), running.end());
    ordered.insert(ordered.end(), paused.begin(), paused.end());
    return ordered;
}

void TimerStore::checkFinished()
{
    support::assertMainThread();
    if (!m_isActive)
        return;
    const QDateTime t = now();
    std::vector<TimerItem> items = m_items;
    std::vector<TimerFinish> finishes;
    for (TimerItem& item : items) {
        const auto* running = std::get_if<TimerItem::Running>(&item.state);
        if (!running || running->endsAt > t)
            continue;
        const QDateTime end = running->endsAt;
        item.state = TimerItem::Finished{end, false};
        finishes.push_back({item, secondsBetween(end, t)});
    }
    if (!finishes.empty()) {
        setItems(std::move(items));
        changed();
        std::stable_sort(finishes.begin(), finishes.end(),
                         [](const TimerFinish& a, const TimerFinish& b) { return a.lateness > b.lateness; });
        if (onFinish)
            onFinish(finishes);
    }
    reschedule();
}

void TimerStore::reschedule()
{
    if (m_scheduled) {
        m_scheduled->cancel();
        m_scheduled.reset();
    }
    if (!m_isActive)
        return;
    std::optional<QDateTime> earliest;
    for (const TimerItem& item : m_items) {
        if (const auto* running = std::get_if<TimerItem::Running>(&item.state)) {
            if (!earliest || running->endsAt < *earliest)
                earliest = running->endsAt;
        }
    }
    if (!earliest)
        return;
    m_scheduled = m_environment.scheduler->schedule(*earliest, [store = QPointer<TimerStore>(this)] {
        if (store)
            store->checkFinished();
    });
}

} // namespace vl::timers
