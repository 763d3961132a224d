// The Timers capability as the simulated composition builds it: its own module in the registry,
// turned on and off by the model, with the countdown of a running timer in the menu bar and the
// capability's preferences read from the application's plugin preference store.
#include "app/fixtures/app_model_fixture.h"

#include "capabilities/timers/timer_module.h"
#include "settings/plugins/plugin_preference_store.h"

using vl::app::AppModel;
using vl::core::Capability;

namespace vl::test {
namespace {

class TimerCompositionTest : public AppModelTest {};

TEST_F(TimerCompositionTest, TheTimerModulePublishesTheCountdownWhileTheCapabilityIsOn)
{
    compose();
    AppModel& app = build();
    auto* module = dynamic_cast<timers::TimerModule*>(app.capabilities().module(Capability::timer));
    ASSERT_NE(module, nullptr);

    app.setCapability(Capability::timer, true);
    ASSERT_TRUE(module->store().isActive());
    module->store().start(90, QStringLiteral("tea"));
    const auto part = app.menuBarStatus().parts().find(Capability::timer);
    ASSERT_NE(part, app.menuBarStatus().parts().end());
    EXPECT_EQ(part->second.title, QStringLiteral("1:30"));
    ASSERT_FALSE(part->second.items.empty());
    EXPECT_EQ(part->second.items.back().title, QStringLiteral("Open Timers"));

    // The countdown preference, switched off in the plugin preference store, takes the title away.
    const auto& preferences = core::CapabilityCatalog::descriptor(Capability::timer).preferences;
    const auto countdown = std::find_if(preferences.begin(), preferences.end(), [](const auto& preference) {
        return preference.key == QStringLiteral("showsMenuBarCountdown");
    });
    ASSERT_NE(countdown, preferences.end());
    app.preferences().plugins().set(core::PluginPreference::Value::boolean(false), *countdown, Capability::timer);
    module->refreshMenuBar();
    EXPECT_EQ(app.menuBarStatus().parts().at(Capability::timer).title, std::nullopt);

    app.setCapability(Capability::timer, false);
    EXPECT_FALSE(module->store().isActive());
    EXPECT_TRUE(module->store().items().empty());
    EXPECT_FALSE(app.menuBarStatus().parts().contains(Capability::timer));
}

} // namespace
} // namespace vl::test
