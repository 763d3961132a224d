// The Timers capability module over a real store in virtual time: the accumulated alarm and when
// it rings, the attention phrase, Stop and Repeat, the Timers tab taking the alarm down, the
// menu-bar countdown and its tick, the status menu entries, turning the capability off and the
// "Open Timers" shortcut.
#include "capabilities/timers/timer_module.h"

#include "foundation/global_shortcut_coordinator.h"
#include "platform/timers/monotonic_tick_scheduler.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <map>

using namespace std::chrono_literals;
using vl::app::CapabilityContext;
using vl::app::MenuBarItem;
using vl::core::Capability;
using vl::core::PluginPreference;
using vl::timers::TimerAlarm;
using vl::timers::TimerItem;
using vl::timers::TimerModule;
using vl::timers::TimerStore;

namespace {

class RecordingAlerts final : public vl::timers::TimerAlerting {
public:
    void raise(const TimerAlarm& alarm, std::function<void()> stop, std::function<void()> repeat) override
    {
        raised.push_back(alarm);
        onStop = std::move(stop);
        onRepeat = std::move(repeat);
        isUp = true;
    }
    void stop() override
    {
        ++stops;
        isUp = false;
    }

    std::vector<TimerAlarm> raised;
    std::function<void()> onStop;
    std::function<void()> onRepeat;
    bool isUp = false;
    int stops = 0;
};

class AcceptingBackend final : public vl::foundation::GlobalHotKeyRegistering {
public:
    vl::foundation::GlobalHotKeyRegistrationScope registrationScope() const override
    {
        return vl::foundation::GlobalHotKeyRegistrationScope::applicationLocal;
    }
    void setHandler(Handler) override {}
    bool registerHotKey(quint32, const vl::core::ShortcutBinding&) override { return true; }
    void unregisterHotKey(quint32) override {}
};

class FakeBindings final : public vl::app::ShortcutBindingsReading {
public:
    std::map<QString, vl::core::ShortcutBinding> capability;
    std::map<QString, vl::core::ShortcutBinding> capabilityShortcuts() const override { return capability; }
    std::map<QString, vl::core::ShortcutBinding> windowShortcuts() const override { return {}; }
};

class TimerModuleTest : public ::testing::Test {
protected:
    // Also run again by the tests that go through a table of cases: everything starts afresh.
    void SetUp() override
    {
        module.reset();
        status = vl::app::MenuBarStatus();
        attention = vl::app::MenuBarAttention();
        preferences.clear();
        hasSettings = true;
        tabShowing = false;
        TimerStore::Environment storeEnvironment;
        storeEnvironment.now = [this] { return clock.now(); };
        storeEnvironment.scheduler = &storeScheduler;
        store = std::make_shared<TimerStore>(std::move(storeEnvironment));
        alerts = std::make_shared<RecordingAlerts>();
        attention.onChange = [this] { ++attentionChanges; };

        TimerModule::Environment environment;
        environment.store = store;
        environment.alerts = alerts;
        environment.menuBarStatus = &status;
        environment.menuBarAttention = &attention;
        environment.ticker = std::make_unique<vl::platform::MonotonicTickScheduler>(clock, clock);
        environment.settingsOf = [this](const CapabilityContext&) -> vl::timers::TimerSettings {
            if (!hasSettings)
                return {};
            return [this](const PluginPreference& preference) {
                const auto found = preferences.find(preference.key);
                return found != preferences.end() ? found->second : preference.defaultValue();
            };
        };
        environment.panelOf = [this](const CapabilityContext&) -> std::optional<vl::timers::TimersPanel> {
            return vl::timers::TimersPanel{
                .open = [this] { ++opens; },
                .toggle = [this] { ++toggles; },
                .closeIfShowing = [this] { tabShowing = false; },
                .isShowing = [this] { return tabShowing; },
            };
        };
        module = std::make_unique<TimerModule>(std::move(environment));
    }

    CapabilityContext context(bool enabled = true) const
    {
        CapabilityContext context;
        if (enabled)
            context.enabledCapabilities = {Capability::timer};
        context.bindings = &bindings;
        context.shortcuts = coordinator.get();
        return context.scopedTo(Capability::timer);
    }

    void turnOn() { module->apply(context()); }
    void set(const char* key, bool on) { preferences[QString::fromLatin1(key)] = PluginPreference::Value::boolean(on); }

    const vl::app::MenuBarStatus::Part* part() const
    {
        const auto found = status.parts().find(Capability::timer);
        return found == status.parts().end() ? nullptr : &found->second;
    }
    std::optional<QString> phrase() const
    {
        const auto found = attention.phrases().find(vl::app::MenuBarAttentionReason::forCapability(Capability::timer));
        if (found == attention.phrases().end())
            return std::nullopt;
        return found->second;
    }
    std::vector<QString> entryTitles() const
    {
        std::vector<QString> titles;
        if (const auto* shown = part()) {
            for (const MenuBarItem& item : shown->items)
                titles.push_back(item.title);
        }
        return titles;
    }

    vl::support::ManualScheduler clock;
    vl::platform::MonotonicTickScheduler storeScheduler{clock, clock};
    std::shared_ptr<TimerStore> store;
    std::shared_ptr<RecordingAlerts> alerts;
    vl::app::MenuBarStatus status;
    vl::app::MenuBarAttention attention;
    int attentionChanges = 0;
    std::map<QString, PluginPreference::Value> preferences;
    bool hasSettings = true;
    bool tabShowing = false;
    int opens = 0;
    int toggles = 0;
    FakeBindings bindings;
    std::unique_ptr<vl::foundation::GlobalShortcutCoordinator> coordinator =
        std::make_unique<vl::foundation::GlobalShortcutCoordinator>(std::make_unique<AcceptingBackend>());
    std::unique_ptr<TimerModule> module;
};

TEST_F(TimerModuleTest, OneTimerEndingOnTimeRingsWithItsNameAndEnd)
{
    turnOn();
    store->start(25 * 60, QStringLiteral("tea"));
    clock.advance(25min);

    ASSERT_EQ(alerts->raised.size(), 1u);
    const TimerAlarm& alarm = alerts->raised.back();
    EXPECT_EQ(alarm.title, QStringLiteral("tea finished"));
    EXPECT_EQ(alarm.detail, TimerItem::durationText(25 * 60) + QStringLiteral(" · ended ")
                                + TimerItem::finishedText(clock.now(), clock.now()));
    EXPECT_TRUE(alarm.rings);
    EXPECT_TRUE(alarm.canRepeat);
    EXPECT_EQ(phrase(), QStringLiteral("timer finished"));
}

TEST_F(TimerModuleTest, SecondFinishGrowsTheAlarmAndKeepsItRinging)
{
    turnOn();
    store->start(60, QStringLiteral("tea"));
    store->start(120, std::nullopt);
    clock.advance(60s);
    clock.advance(60s);

    ASSERT_EQ(alerts->raised.size(), 2u);
    const TimerAlarm& alarm = alerts->raised.back();
    EXPECT_EQ(alarm.title, QStringLiteral("2 timers finished"));
    EXPECT_EQ(alarm.detail, QStringLiteral("tea, ") + TimerItem::durationText(120) + QStringLiteral(" timer"));
    EXPECT_TRUE(alarm.rings);
    EXPECT_FALSE(alarm.canRepeat);
    EXPECT_EQ(phrase(), QStringLiteral("timers finished"));
}

TEST_F(TimerModuleTest, TimerFoundLongAfterItsEndIsSilentUntilAnOnTimeFinish)
{
    // Started while the store is off, it ends unnoticed; turning on finds it two minutes late.
    store->start(30, QStringLiteral("late"));
    clock.advance(150s);
    turnOn();

    ASSERT_EQ(alerts->raised.size(), 1u);
    EXPECT_FALSE(alerts->raised.back().rings);
    EXPECT_EQ(alerts->raised.back().title, QStringLiteral("late finished"));
    EXPECT_EQ(phrase(), QStringLiteral("timer finished"));

    store->start(10, QStringLiteral("egg"));
    clock.advance(10s);
    ASSERT_EQ(alerts->raised.size(), 2u);
    EXPECT_TRUE(alerts->raised.back().rings);
    EXPECT_EQ(alerts->raised.back().detail, QStringLiteral("late, egg"));
}

TEST_F(TimerModuleTest, AlarmRingsOnlyWithTheRingPreferenceAndSettings)
{
    struct Case {
        bool hasSettings;
        std::optional<bool> ringsUntilStopped;
        bool rings;
    };
    for (const Case& c : {Case{true, std::nullopt, true}, Case{true, true, true}, Case{true, false, false},
                          Case{false, true, false}}) {
        SetUp();
        hasSettings = c.hasSettings;
        if (c.ringsUntilStopped)
            set("ringsUntilStopped", *c.ringsUntilStopped);
        turnOn();
        store->start(5, std::nullopt);
        clock.advance(5s);
        ASSERT_EQ(alerts->raised.size(), 1u);
        EXPECT_EQ(alerts->raised.back().rings, c.rings) << c.hasSettings << c.ringsUntilStopped.value_or(true);
    }
}

TEST_F(TimerModuleTest, FinishWhileTheTabShowsIsSeenAtOnceWithoutPhrase)
{
    turnOn();
    tabShowing = true;
    store->start(5, QStringLiteral("tea"));
    clock.advance(5s);

    EXPECT_EQ(alerts->raised.size(), 1u);
    EXPECT_EQ(store->unseenFinishedCount(), 0);
    EXPECT_EQ(phrase(), std::nullopt);
}

TEST_F(TimerModuleTest, StopTakesTheAlarmDownAndMarksFinishesSeen)
{
    turnOn();
    store->start(5, QStringLiteral("tea"));
    clock.advance(5s);
    ASSERT_TRUE(alerts->isUp);

    alerts->onStop();

    EXPECT_FALSE(alerts->isUp);
    EXPECT_TRUE(module->alarmed().empty());
    EXPECT_FALSE(module->alarmRings());
    EXPECT_EQ(store->unseenFinishedCount(), 0);
    EXPECT_EQ(phrase(), std::nullopt);
    // A later finish makes a new one-timer alarm, not a grown one.
    store->start(5, QStringLiteral("egg"));
    clock.advance(5s);
    EXPECT_EQ(alerts->raised.back().title, QStringLiteral("egg finished"));
}

TEST_F(TimerModuleTest, OpeningTheTimersTabStopsTheAlarmAndClearsThePhrase)
{
    turnOn();
    ASSERT_EQ(module->tabContent(), &module->timersTab());
    store->start(5, QStringLiteral("tea"));
    store->start(6, QStringLiteral("egg"));
    clock.advance(6s);
    ASSERT_TRUE(alerts->isUp);
    ASSERT_EQ(module->timersTab().rowCount(QString()), 2);

    module->timersTab().didBecomeCurrent({});

    EXPECT_FALSE(alerts->isUp);
    EXPECT_EQ(store->unseenFinishedCount(), 0);
    EXPECT_EQ(phrase(), std::nullopt);
    // Turned off, the tab has no rows.
    module->turnOff(context(false));
    module->apply(context(false));
    EXPECT_EQ(module->timersTab().rowCount(QStringLiteral("5m")), 0);
}

TEST_F(TimerModuleTest, RepeatRunsTheTimerAgainForItsFullDuration)
{
    turnOn();
    const TimerItem tea = store->start(300, QStringLiteral("tea"));
    clock.advance(300s);
    ASSERT_TRUE(alerts->isUp);

    alerts->onRepeat();

    EXPECT_FALSE(alerts->isUp);
    ASSERT_EQ(store->items().size(), 1u);
    const auto* running = std::get_if<TimerItem::Running>(&store->items().front().state);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->endsAt, clock.now().addSecs(300));
    EXPECT_EQ(store->items().front().id, tea.id);
}

TEST_F(TimerModuleTest, RemovingEveryAlarmedTimerTakesTheAlarmDownAndLeavesThePhrase)
{
    turnOn();
    const TimerItem tea = store->start(5, QStringLiteral("tea"));
    const TimerItem egg = store->start(5, QStringLiteral("egg"));
    clock.advance(5s);
    ASSERT_EQ(alerts->raised.back().title, QStringLiteral("2 timers finished"));

    store->remove(tea.id);
    EXPECT_TRUE(alerts->isUp);
    EXPECT_EQ(alerts->raised.back().title, QStringLiteral("egg finished"));

    store->restart(egg.id);
    EXPECT_FALSE(alerts->isUp);
    EXPECT_TRUE(module->alarmed().empty());
    EXPECT_EQ(phrase(), QStringLiteral("timers finished"));
}

TEST_F(TimerModuleTest, CountdownShowsTheSoonestTimerAndTicksOnItsSecondBoundary)
{
    set("listsTimersInMenu", false);
    turnOn();
    store->start(61.2, QStringLiteral("tea"));
    store->start(120, std::nullopt);
    store->start(300, std::nullopt);

    ASSERT_NE(part(), nullptr);
    EXPECT_EQ(part()->title, QStringLiteral("1:02 +2"));
    EXPECT_TRUE(part()->items.empty());
    EXPECT_TRUE(module->hasPendingTick());

    clock.advance(200ms);
    EXPECT_EQ(part()->title, QStringLiteral("1:02 +2"));
    clock.advance(10ms);
    EXPECT_EQ(part()->title, QStringLiteral("1:01 +2"));
    EXPECT_TRUE(module->hasPendingTick());
}

TEST_F(TimerModuleTest, CountdownAndListOffPublishAnEmptyPartWithoutTicks)
{
    set("showsMenuBarCountdown", false);
    set("listsTimersInMenu", false);
    turnOn();
    store->start(60, QStringLiteral("tea"));

    ASSERT_NE(part(), nullptr);
    EXPECT_EQ(part()->title, std::nullopt);
    EXPECT_TRUE(part()->items.empty());
    EXPECT_FALSE(module->hasPendingTick());
}

TEST_F(TimerModuleTest, MenuListsRunningPausedAndUnseenFinishedTimers)
{
    set("showsMenuBarCountdown", false);
    turnOn();
    EXPECT_TRUE(entryTitles().empty());

    store->start(5, QStringLiteral("done"));
    const TimerItem paused = store->start(4000, QStringLiteral("bread"));
    store->togglePause(paused.id);
    store->start(90.5, std::nullopt);
    clock.advance(5s);

    const std::vector<QString> expected{
        QStringLiteral("done — finished"),
        TimerItem::durationText(90.5) + QStringLiteral(" timer — 1:26"),
        QStringLiteral("bread — 1:06:40, paused"),
        QStringLiteral("Open Timers"),
    };
    EXPECT_EQ(entryTitles(), expected);

    // The running entry pauses its timer; the finished one and "Open Timers" open the tab.
    part()->items[1].action();
    EXPECT_TRUE(std::get_if<TimerItem::Paused>(&store->orderedItems()[1].state) != nullptr);
    part()->items.back().action();
    EXPECT_EQ(opens, 1);

    // Seen finished timers leave the menu; with nothing left, not even "Open Timers" stays.
    for (const TimerItem& item : store->orderedItems()) {
        if (!item.isFinished())
            store->remove(item.id);
    }
    module->stopAlarm();
    EXPECT_TRUE(entryTitles().empty());
}

TEST_F(TimerModuleTest, TurningOffClearsTimersAlarmPhraseAndPart)
{
    turnOn();
    tabShowing = false;
    store->start(5, QStringLiteral("tea"));
    store->start(500, QStringLiteral("egg"));
    clock.advance(5s);
    tabShowing = true;
    ASSERT_NE(part(), nullptr);

    module->turnOff(context(false));

    EXPECT_FALSE(tabShowing);
    EXPECT_FALSE(alerts->isUp);
    EXPECT_FALSE(store->isActive());
    EXPECT_TRUE(store->items().empty());
    EXPECT_EQ(phrase(), std::nullopt);
    EXPECT_EQ(part(), nullptr);
    EXPECT_FALSE(module->hasPendingTick());
    // Nothing comes back from a stale tick.
    clock.advance(10s);
    EXPECT_EQ(part(), nullptr);
}

TEST_F(TimerModuleTest, OpenTimersShortcutFollowsBindingAndCapability)
{
    const QString name = QStringLiteral("timer");
    turnOn();
    EXPECT_FALSE(coordinator->isActive(name));

    bindings.capability[name] = vl::core::ShortcutBinding{.keyCode = 17, .modifiers = 0x100};
    turnOn();
    EXPECT_TRUE(coordinator->isActive(name));

    module->apply(context(false));
    EXPECT_FALSE(coordinator->isActive(name));
    EXPECT_FALSE(store->isActive());
}

TEST_F(TimerModuleTest, UnseenFinishesAtTurnOnRaiseOneSilentAlarmUnlessTheTabShows)
{
    for (const bool showing : {false, true}) {
        SetUp();
        tabShowing = showing;
        store->start(5, QStringLiteral("tea"));
        store->start(6, QStringLiteral("egg"));
        clock.advance(5min);
        turnOn();
        if (showing) {
            // The store's own launch check still reports them; they are seen at once.
            EXPECT_EQ(phrase(), std::nullopt);
            EXPECT_EQ(store->unseenFinishedCount(), 0);
        } else {
            ASSERT_EQ(alerts->raised.size(), 1u);
            EXPECT_EQ(alerts->raised.back().title, QStringLiteral("2 timers finished"));
            EXPECT_EQ(alerts->raised.back().detail, QStringLiteral("tea, egg"));
            EXPECT_FALSE(alerts->raised.back().rings);
            EXPECT_EQ(phrase(), QStringLiteral("timers finished"));
        }
    }
}

} // namespace
