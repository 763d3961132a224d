#include "capabilities/timers/timers_factory.h"

#include "capabilities/timers/system_timer_alerts.h"
#include "capabilities/timers/timer_module.h"
#include "framework/notices/notch_notices.h"
#include "platform/timers/event_sound.h"
#include "platform/timers/linux/logind_wake_events.h"
#include "platform/timers/linux/wall_clock_timer_scheduler.h"
#include "platform/timers/monotonic_tick_scheduler.h"
#include "quicksearch/items/quick_search_hosting.h"
#include "settings/plugins/plugin_preference_store.h"
#include "support/qt_scheduler.h"

#include <QPointer>

namespace vl::timers {

namespace {

// Everything the Timers module stands on, torn down in reverse order once the module is gone.
struct TimerServices {
    std::unique_ptr<platform::TimerScheduling> scheduler;
    std::unique_ptr<platform::SystemWakeEvents> wakeEvents;
    std::unique_ptr<support::QtScheduler> ringScheduler;
    std::unique_ptr<platform::EventSound> sound;
    std::unique_ptr<TimerStore> store;
    std::unique_ptr<TimerAlerting> alerts;
};

} // namespace

std::shared_ptr<app::CapabilityModule> makeTimerModule(const app::CapabilityServices& shared)
{
    // The Timers tab of the panel, as the context reaches it.
    const auto panelOf = [](const app::CapabilityContext& context) -> std::optional<TimersPanel> {
        const auto tab =
            quicksearch::QuickSearchTabActions::on(context.palette, core::QuickSearchTab{QStringLiteral("timers")});
        if (!tab)
            return std::nullopt;
        return TimersPanel{tab->open, tab->toggle, tab->closeIfShowing, tab->isShowing};
    };
    auto services = std::make_shared<TimerServices>();
    if (shared.reachesDesktop) {
        services->scheduler = std::make_unique<platform::WallClockTimerScheduler>();
        services->wakeEvents = std::make_unique<platform::LogindWakeEvents>();
        services->store = TimerStore::standard(*services->scheduler, services->wakeEvents.get());
        services->ringScheduler = std::make_unique<support::QtScheduler>();
        // libcanberra loads with the sound engine, at the first ring.
        services->sound = platform::makeSystemEventSound(QStringLiteral("alarm-clock-elapsed"), QStringLiteral("Timer alarm"));
        SystemTimerAlerts::Environment environment;
        environment.notch = shared.notices;
        environment.notchQueue = shared.notices;
        environment.scheduler = services->ringScheduler.get();
        environment.playSound = [sound = services->sound.get()] { sound->play(); };
        environment.stopSound = [sound = services->sound.get()] { sound->stop(); };
        auto alerts = std::make_unique<SystemTimerAlerts>(std::move(environment));
        // Whoever claims the notch cuts a ringing alarm off.
        shared.notices->onClaim = [weak = QPointer<SystemTimerAlerts>(alerts.get())] {
            if (weak)
                weak->stopSound();
        };
        services->alerts = std::move(alerts);
    } else {
        services->scheduler = std::make_unique<platform::MonotonicTickScheduler>();
        TimerStore::Environment environment;
        environment.scheduler = services->scheduler.get();
        services->store = std::make_unique<TimerStore>(std::move(environment));
        services->alerts = std::make_unique<InertTimerAlerts>();
    }

    TimerModule::Environment environment;
    environment.store = std::shared_ptr<TimerStore>(services, services->store.get());
    environment.alerts = std::shared_ptr<TimerAlerting>(services, services->alerts.get());
    environment.menuBarStatus = shared.menuBarStatus;
    environment.menuBarAttention = shared.menuBarAttention;
    if (shared.reachesDesktop)
        environment.notices = shared.notices;
    // The preferences of the context's application (the same store as the services').
    environment.settingsOf = [plugins = shared.plugins](const app::CapabilityContext& context) -> TimerSettings {
        if (!context.preferences || !plugins)
            return {};
        return [plugins](const core::PluginPreference& preference) {
            return plugins->value(preference, core::Capability::timer);
        };
    };
    environment.panelOf = panelOf;
    return std::make_shared<TimerModule>(std::move(environment));
}

} // namespace vl::timers
