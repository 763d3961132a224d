// A capability this version does not carry (its module is not built): listed as not available in
// this version, it cannot be turned on (also when an earlier build stored it as on), registers no
// keys and adds no tab; and the one switch per capability agrees with the modules the model
// builder really makes.
#include "app/fixtures/app_model_fixture.h"

#include "app/capabilities/capability_registry.h"
#include "foundation/global_shortcut_coordinator.h"
#include "foundation/shell_preferences.h"

#include <QStringList>

namespace vl::test {
namespace {

using core::Capability;

// With the product's own switches, not the fixture's everything-built catalogue.
class CapabilityAvailabilityTest : public AppModelTest {
protected:
    void SetUp() override
    {
        AppModelTest::SetUp();
        core::CapabilityCatalog::resetForTesting();
        core::CapabilityCatalog::registerDescriptors(app::builtInCapabilityDescriptors());
    }
};

TEST_F(CapabilityAvailabilityTest, TheSwitchSaysWhichModulesThisVersionBuilds)
{
    compose();
    app::AppModel& app = build();
    for (const Capability capability : support::allCases<Capability>()) {
        app::CapabilityModule* module = app.capabilities().module(capability);
        ASSERT_NE(module, nullptr) << core::toString(capability).toStdString();
        const bool builtModule = dynamic_cast<app::DescriptorOnlyCapabilityModule*>(module) == nullptr;
        EXPECT_EQ(app::isBuiltInThisVersion(capability), builtModule)
            << core::toString(capability).toStdString()
            << (builtModule ? ": its module is built, turn its switch on" : ": no module is built, its switch is on");
        EXPECT_EQ(core::CapabilityCatalog::descriptor(capability).isAvailable, app::isBuiltInThisVersion(capability));
    }
    // Today every capability's module is built, ScreenGrabs among them.
    for (const Capability capability : support::allCases<Capability>())
        EXPECT_TRUE(app::isBuiltInThisVersion(capability)) << core::toString(capability).toStdString();
}

TEST_F(CapabilityAvailabilityTest, AnUnavailableCapabilityCannotBeTurnedOnAndTakesNoKeysAndNoTab)
{
    // Every capability is built today: a catalogue whose ScreenGrabs is not available stands in for
    // one that waits for its work.
    std::vector<core::CapabilityDescriptor> descriptors = app::builtInCapabilityDescriptors();
    for (core::CapabilityDescriptor& descriptor : descriptors) {
        if (descriptor.capability == Capability::screenshotTools)
            descriptor.isAvailable = false;
    }
    core::CapabilityCatalog::resetForTesting();
    core::CapabilityCatalog::registerDescriptors(descriptors);
    // An earlier build stored ScreenGrabs as on.
    defaults->set(foundation::ShellPreferences::enabledCapabilitiesKey,
                  QStringList{QStringLiteral("quickSearch"), QStringLiteral("screenshotTools"),
                              QStringLiteral("timer")});
    compose();
    app::AppModel& app = build();
    app.start();

    EXPECT_FALSE(app.enabledCapabilities().contains(Capability::screenshotTools));
    EXPECT_TRUE(app.enabledCapabilities().contains(Capability::timer));
    app.setCapability(Capability::screenshotTools, true);
    EXPECT_FALSE(app.enabledCapabilities().contains(Capability::screenshotTools));

    const int version = app.shell().compatibility().macOSMajorVersion;
    EXPECT_FALSE(core::CapabilityCatalog::isCompatible(Capability::screenshotTools, version));
    EXPECT_EQ(core::CapabilityCatalog::requirementText(Capability::screenshotTools, version),
              QStringLiteral("Not available in this version"));
    EXPECT_EQ(core::CapabilityCatalog::requirementText(Capability::timer, version), std::nullopt);

    // None of its declared keys is registered.
    for (const Capability capability : {Capability::screenshotTools}) {
        for (const core::PluginShortcut& shortcut : core::CapabilityCatalog::descriptor(capability).declaredShortcuts) {
            for (const auto& [name, registration] : app.shortcuts().desiredRegistrations()) {
                EXPECT_FALSE(shortcut.defaultBinding && registration.binding == *shortcut.defaultBinding)
                    << name.toStdString() << " registers " << shortcut.title.toStdString();
            }
        }
    }
    // Its tab is not in the panel's order, so Ctrl+2 is still the second tab the user has on.
    const auto tabs = app.shell().visibleQuickSearchTabs();
    for (const auto& tab : tabs) {
        const auto owner = core::CapabilityCatalog::tabRegistration(tab);
        ASSERT_TRUE(owner.has_value());
        EXPECT_TRUE(core::CapabilityCatalog::descriptor(owner->first).isAvailable) << tab.rawValue.toStdString();
    }
}

} // namespace
} // namespace vl::test
