#include "capabilities/timers/timer_module.h"

#include "capabilities/timers/timer_countdown.h"
#include "capabilities/timers/timers_descriptor.h"
#include "foundation/global_shortcut_coordinator.h"
#include "platform/timers/monotonic_tick_scheduler.h"

#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vl::timers {

namespace {

const TimerItem* findItem(const std::vector<TimerItem>& items, const QUuid& id)
{
    const auto found = std::find_if(items.begin(), items.end(), [&](const TimerItem& item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

QDateTime finishMoment(const TimerItem& item, const QDateTime& now)
{
    if (const auto* finished = std::get_if<TimerItem::Finished>(&item.state))
        return finished->at;
    return now;
}

} // namespace

TimerModule::TimerModule(Environment environment, QObject* parent)
    : QObject(parent)
    , m_descriptor(timersDescriptor())
    , m_store(std::move(environment.store))
    , m_attention{environment.menuBarAttention, capabilityId}
    , m_alerts(std::move(environment.alerts))
    , m_menuBar{environment.menuBarStatus, capabilityId}
    , m_ticker(std::move(environment.ticker))
    , m_settingsOf(std::move(environment.settingsOf))
    , m_panelOf(std::move(environment.panelOf))
{
    Q_ASSERT(m_store && m_alerts);
    if (!m_ticker)
        m_ticker = std::make_unique<platform::MonotonicTickScheduler>();
    QPointer<TimerModule> self(this);
    m_timersTab = std::make_unique<TimerTabContent>(
        core::QuickSearchTab{tabName()},
        TimerTabContent::Environment{
            .store = m_store,
            .isCapabilityEnabled = [self] { return self && self->m_isEnabled; },
            .notices = environment.notices,
        });
    m_timersTab->shown = [self] {
        if (self)
            self->stopAlarm();
    };
    m_store->onFinish = [self](const std::vector<TimerFinish>& finishes) {
        if (self && !finishes.empty())
            self->handleFinishes(finishes);
    };
    m_store->onChange = [self] {
        if (!self)
            return;
        self->reconcileAlarm();
        self->refreshMenuBar();
    };
}

TimerModule::~TimerModule()
{
    m_nextTick.reset();
    m_store->onFinish = nullptr;
    m_store->onChange = nullptr;
}

// ---- the contract -------------------------------------------------------------------------

void TimerModule::apply(const app::CapabilityContext& context)
{
    m_palette = m_panelOf ? m_panelOf(context) : std::nullopt;
    m_settings = m_settingsOf ? m_settingsOf(context) : TimerSettings();
    registerShortcut(context);
    m_isEnabled = context.isEnabled(capabilityId);

    if (m_isEnabled) {
        if (!m_store->isActive()) {
            m_store->activate();
            std::vector<QUuid> unseen;
            for (const TimerItem& item : m_store->orderedItems()) {
                const auto* finished = std::get_if<TimerItem::Finished>(&item.state);
                if (finished && !finished->seen)
                    unseen.push_back(item.id);
            }
            if (!unseen.empty() && !isTimersTabShowing()) {
                setAttentionPhrase();
                // The oldest finish first.
                std::reverse(unseen.begin(), unseen.end());
                presentAlarm(unseen, false);
            }
        }
        refreshMenuBar();
    } else if (m_store->isActive()) {
        tearDown();
    }
}

void TimerModule::turnOff(const app::CapabilityContext& context)
{
    const auto panel = m_panelOf ? m_panelOf(context) : std::nullopt;
    if (panel && panel->closeIfShowing)
        panel->closeIfShowing();
    tearDown();
}

std::shared_ptr<const onboarding::FirstLaunchGuide> TimerModule::setupCard(const app::CapabilityContext& context)
{
    // The onboarding guide lives above the capability libraries; the shell has no set-up card
    // for Timers yet.
    (void)context;
    return nullptr;
}

void TimerModule::registerShortcut(const app::CapabilityContext& context)
{
    if (!context.shortcuts)
        return;
    const QString name = core::toString(core::CapabilityShortcut::timer);
    const auto binding = context.binding(core::CapabilityShortcut::timer);
    if (context.isEnabled(capabilityId) && binding) {
        QPointer<TimerModule> self(this);
        context.shortcuts->registerShortcut(name, *binding, [self] {
            if (self && self->m_palette && self->m_palette->toggle)
                self->m_palette->toggle();
        });
    } else {
        context.shortcuts->unregisterShortcut(name);
    }
}

void TimerModule::tearDown()
{
    m_alarmed.clear();
    m_alarmRings = false;
    m_shownAlarm.reset();
    m_alerts->stop();
    m_store->deactivate();
    m_attention.clear();
    if (m_nextTick)
        m_nextTick->cancel();
    m_nextTick.reset();
    if (m_menuBar.status)
        m_menuBar.status->removePart(capabilityId);
}

// ---- preferences and the panel --------------------------------------------------------------

bool TimerModule::isOn(const QString& key) const
{
    if (!m_settings)
        return false;
    for (const core::PluginPreference& preference : m_descriptor.preferences) {
        if (preference.key != key)
            continue;
        const auto value = m_settings(preference);
        return value.isBool() && std::get<bool>(value.payload);
    }
    return false;
}

bool TimerModule::isTimersTabShowing() const
{
    return m_palette && m_palette->isShowing && m_palette->isShowing();
}

void TimerModule::openTimersTab() const
{
    if (m_palette && m_palette->open)
        m_palette->open();
}

// ---- finishes and the alarm -----------------------------------------------------------------

void TimerModule::handleFinishes(const std::vector<TimerFinish>& finishes)
{
    if (isTimersTabShowing()) {
        m_store->markFinishedSeen();
        m_timersTab->reselectDrawnTimer();
    } else
        setAttentionPhrase();
    // A timer noticed long after its end (the computer slept, the program was not running)
    // never rings by itself.
    const bool onTime = std::any_of(finishes.begin(), finishes.end(),
                                    [](const TimerFinish& finish) { return finish.lateness <= ringingLateness; });
    const bool rings = onTime && m_settings && isOn(QStringLiteral("ringsUntilStopped"));
    std::vector<QUuid> ids;
    ids.reserve(finishes.size());
    for (const TimerFinish& finish : finishes)
        ids.push_back(finish.item.id);
    presentAlarm(ids, rings);
}

void TimerModule::setAttentionPhrase()
{
    m_attention.set(m_store->unseenFinishedCount() < 2 ? QStringLiteral("timer finished")
                                                       : QStringLiteral("timers finished"));
}

std::optional<TimerAlarm> TimerModule::composeAlarm(const std::vector<TimerItem>& timers, bool rings,
                                                    const QDateTime& now)
{
    if (timers.empty())
        return std::nullopt;
    if (timers.size() == 1) {
        const TimerItem& timer = timers.front();
        return TimerAlarm{
            .title = timerDisplayName(timer) + QStringLiteral(" finished"),
            .detail = TimerItem::durationText(timer.duration) + QStringLiteral(" · ended ")
                + TimerItem::finishedText(finishMoment(timer, now), now),
            .rings = rings,
            .canRepeat = true,
        };
    }
    QStringList names;
    for (const TimerItem& timer : timers)
        names.append(timerDisplayName(timer));
    return TimerAlarm{
        .title = QString::number(timers.size()) + QStringLiteral(" timers finished"),
        .detail = names.join(QStringLiteral(", ")),
        .rings = rings,
        .canRepeat = false,
    };
}

void TimerModule::presentAlarm(const std::vector<QUuid>& ids, bool rings)
{
    for (const QUuid& id : ids) {
        if (std::find(m_alarmed.begin(), m_alarmed.end(), id) == m_alarmed.end())
            m_alarmed.push_back(id);
    }
    m_alarmRings = m_alarmRings || rings;

    const QDateTime now = m_store->now();
    std::vector<TimerItem> timers;
    for (const QUuid& id : m_alarmed) {
        if (const TimerItem* item = findItem(m_store->items(), id))
            timers.push_back(*item);
    }
    std::stable_sort(timers.begin(), timers.end(), [&](const TimerItem& a, const TimerItem& b) {
        return finishMoment(a, now) < finishMoment(b, now);
    });
    const auto alarm = composeAlarm(timers, m_alarmRings, now);
    if (!alarm || alarm == m_shownAlarm)
        return;
    m_shownAlarm = alarm;
    QPointer<TimerModule> self(this);
    m_alerts->raise(
        *alarm,
        [self] {
            if (self)
                self->stopAlarm();
        },
        [self] {
            if (self)
                self->repeatAlarm();
        });
}

void TimerModule::reconcileAlarm()
{
    if (m_alarmed.empty())
        return;
    std::vector<QUuid> kept;
    for (const QUuid& id : m_alarmed) {
        const TimerItem* item = findItem(m_store->items(), id);
        if (item && item->isFinished())
            kept.push_back(id);
    }
    if (kept.size() == m_alarmed.size())
        return;
    m_alarmed = std::move(kept);
    if (!m_alarmed.empty()) {
        presentAlarm({}, false);
        return;
    }
    // Every alarmed timer was restarted or removed: the card goes, the phrase stays.
    m_alarmRings = false;
    m_shownAlarm.reset();
    m_alerts->stop();
}

void TimerModule::clearAlarm()
{
    m_alarmed.clear();
    m_alarmRings = false;
    m_shownAlarm.reset();
    m_alerts->stop();
}

void TimerModule::stopAlarm()
{
    clearAlarm();
    m_store->markFinishedSeen();
    m_attention.clear();
}

void TimerModule::repeatAlarm()
{
    const std::vector<QUuid> remembered = m_alarmed;
    stopAlarm();
    for (const QUuid& id : remembered)
        m_store->restart(id);
}

// ---- the menu bar -----------------------------------------------------------------------------

std::vector<app::MenuBarItem> TimerModule::menuEntries(const std::vector<TimerItem>& ordered,
                                                        const QDateTime& now) const
{
    std::vector<app::MenuBarItem> entries;
    QPointer<const TimerModule> self(this);
    const auto opener = [self] {
        if (self)
            self->openTimersTab();
    };
    for (const TimerItem& item : ordered) {
        const QString name = timerDisplayName(item);
        const QUuid id = item.id;
        const auto toggle = [self, id] {
            if (self)
                self->m_store->togglePause(id);
        };
        app::MenuBarItem entry;
        entry.id = id.toString(QUuid::WithoutBraces);
        if (const auto* running = std::get_if<TimerItem::Running>(&item.state)) {
            const double left = std::max(0.0, secondsBetween(now, running->endsAt));
            entry.title = name + QStringLiteral(" — ") + TimerItem::countdownText(left);
            entry.systemImage = QStringLiteral("timer");
            entry.action = toggle;
        } else if (const auto* paused = std::get_if<TimerItem::Paused>(&item.state)) {
            entry.title = name + QStringLiteral(" — ") + TimerItem::countdownText(std::max(0.0, paused->remaining))
                + QStringLiteral(", paused");
            entry.systemImage = QStringLiteral("pause.circle");
            entry.action = toggle;
        } else {
            if (std::get<TimerItem::Finished>(item.state).seen)
                continue;
            entry.title = name + QStringLiteral(" — finished");
            entry.systemImage = QStringLiteral("checkmark.circle");
            entry.action = opener;
        }
        entries.push_back(std::move(entry));
    }
    if (entries.empty())
        return entries;
    entries.push_back(app::MenuBarItem{
        .id = QStringLiteral("openTimers"),
        .title = QStringLiteral("Open Timers"),
        .systemImage = QStringLiteral("list.bullet"),
        .isChecked = false,
        .action = opener,
    });
    return entries;
}

void TimerModule::refreshMenuBar()
{
    if (m_nextTick)
        m_nextTick->cancel();
    m_nextTick.reset();
    if (!m_store->isActive()) {
        if (m_menuBar.status)
            m_menuBar.status->removePart(capabilityId);
        return;
    }
    const QDateTime now = m_store->now();
    if (!m_settings) {
        m_menuBar.update(std::nullopt, std::nullopt, {}, false);
        return;
    }
    const bool shows = isOn(QStringLiteral("showsMenuBarCountdown"));
    const bool lists = isOn(QStringLiteral("listsTimersInMenu"));
    const std::vector<TimerItem> ordered = m_store->orderedItems();
    CountdownTexts texts;
    if (shows)
        texts = countdownTexts(ordered, now);
    std::vector<app::MenuBarItem> items;
    if (lists)
        items = menuEntries(ordered, now);
    m_menuBar.update(texts.title, texts.spokenTitle, std::move(items), false);

    if (!shows && !lists)
        return;
    const auto next = nextCountdownRefresh(ordered, now);
    if (!next)
        return;
    QPointer<TimerModule> self(this);
    m_nextTick = m_ticker->schedule(*next, [self] {
        if (self)
            self->refreshMenuBar();
    });
}

} // namespace vl::timers
