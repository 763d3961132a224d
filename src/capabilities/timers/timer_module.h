#pragma once

// The Timers capability: switches the timer store on and off with the capability, registers the
// "Open Timers" shortcut when the user has bound keys to it, turns finished timers into one
// accumulated alarm (and the "timer finished" attention phrase), and keeps the menu-bar part up
// to date: the countdown of the soonest running timer beside the status icon and one menu entry
// per timer, refreshed on every store change and on a tick aligned on the countdown's seconds.
//
// Main thread only. Every callback the module hands out holds it weakly.
#include "framework/capability_module.h"
#include "framework/menu_bar_attention.h"
#include "framework/menu_bar_status.h"
#include "capabilities/timers/timer_alerting.h"
#include "capabilities/timers/timer_store.h"
#include "capabilities/timers/timer_tab_content.h"
#include "platform/timers/timer_scheduling.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vl::timers {

// The capability's view of the plugin preference store: the current value of one of its
// declared preferences.
using TimerSettings = std::function<core::PluginPreference::Value(const core::PluginPreference&)>;

// What the module asks of the Quick Search panel, for the Timers tab. Any closure may be empty.
struct TimersPanel {
    std::function<void()> open;           // shows the panel on the Timers tab
    std::function<void()> toggle;         // ... or closes it when it already shows that tab
    std::function<void()> closeIfShowing; // closes it when it shows the Timers tab
    std::function<bool()> isShowing;      // the panel is visible with the Timers tab current
};

class TimerModule final : public QObject, public app::CapabilityModule {
    Q_OBJECT
public:
    static constexpr double ringingLateness = 60; // seconds

    struct Environment {
        // Shared with the Timers tab; the module turns it on and off.
        std::shared_ptr<TimerStore> store;
        std::shared_ptr<TimerAlerting> alerts;
        app::MenuBarStatus* menuBarStatus = nullptr;
        app::MenuBarAttention* menuBarAttention = nullptr;
        // The clock of the menu-bar refresh; none: a MonotonicTickScheduler.
        std::unique_ptr<platform::TimerScheduling> ticker;
        // The capability's preferences as a context reaches them; empty result: no settings.
        std::function<TimerSettings(const app::CapabilityContext&)> settingsOf;
        // Shows the started notice of the Timers tab (not owned); none: no notice.
        app::NotchNoticePresenting* notices = nullptr;
        // The Quick Search panel as a context reaches it; none: no panel.
        std::function<std::optional<TimersPanel>(const app::CapabilityContext&)> panelOf;
    };

    explicit TimerModule(Environment environment, QObject* parent = nullptr);
    ~TimerModule() override;

    const core::CapabilityDescriptor& descriptor() const override { return m_descriptor; }
    app::CapabilityPresentation presentation() const override { return {}; }
    void apply(const app::CapabilityContext& context) override;
    void turnOff(const app::CapabilityContext& context) override;
    std::shared_ptr<const onboarding::FirstLaunchGuide> setupCard(const app::CapabilityContext& context) override;
    app::CapabilityTabContent* tabContent() const override { return m_timersTab.get(); }
    TimerTabContent& timersTab() const { return *m_timersTab; }

    // The finished timers the store just reported, largest lateness first.
    void handleFinishes(const std::vector<TimerFinish>& finishes);
    // The card's Stop, and the Timers tab becoming current: the alarm goes, finishes are seen.
    void stopAlarm();
    // The card's Repeat: stops, then runs every alarmed timer again for its full duration.
    void repeatAlarm();
    void refreshMenuBar();

    TimerStore& store() const { return *m_store; }
    // The ids the current alarm is about (empty without alarm), and whether it rings.
    const std::vector<QUuid>& alarmed() const { return m_alarmed; }
    bool alarmRings() const { return m_alarmRings; }
    const std::optional<TimerAlarm>& shownAlarm() const { return m_shownAlarm; }
    bool hasPendingTick() const { return m_nextTick != nullptr; }

    // The alarm for these timers (in the order given), or none without timers.
    static std::optional<TimerAlarm> composeAlarm(const std::vector<TimerItem>& timers, bool rings,
                                                  const QDateTime& now);
    // The status-menu entries for the timers in display order; the panel opener serves finished
    // timers and "Open Timers".
    std::vector<app::MenuBarItem> menuEntries(const std::vector<TimerItem>& ordered, const QDateTime& now) const;

private:
    static constexpr core::Capability capabilityId = core::Capability::timer;
    static QString tabName() { return QStringLiteral("timers"); }

    bool isOn(const QString& key) const;
    bool isTimersTabShowing() const;
    void openTimersTab() const;
    void setAttentionPhrase();
    void presentAlarm(const std::vector<QUuid>& ids, bool rings);
    void reconcileAlarm();
    void clearAlarm();
    void registerShortcut(const app::CapabilityContext& context);
    void tearDown();

    core::CapabilityDescriptor m_descriptor;
    std::unique_ptr<TimerTabContent> m_timersTab;
    // The capability was enabled in the last applied context.
    bool m_isEnabled = false;
    std::optional<TimersPanel> m_palette;
    TimerSettings m_settings;
    std::shared_ptr<TimerStore> m_store;
    app::CapabilityMenuBarAttention m_attention;
    std::shared_ptr<TimerAlerting> m_alerts;
    app::CapabilityMenuBarStatus m_menuBar;
    std::unique_ptr<platform::TimerScheduling> m_ticker;
    std::unique_ptr<platform::TimerScheduledAction> m_nextTick;
    std::vector<QUuid> m_alarmed;
    bool m_alarmRings = false;
    std::optional<TimerAlarm> m_shownAlarm;
    std::function<TimerSettings(const app::CapabilityContext&)> m_settingsOf;
    std::function<std::optional<TimersPanel>(const app::CapabilityContext&)> m_panelOf;
};

} // namespace vl::timers
