// The key display and ScreenGrabs as their factories assemble them over one set of services: a
// screenshot that no key press started (the set-up card's Try It) empties the keys on screen and
// keeps them off through the keys that finish taking it, as the screenshot keys themselves do.
#include "capabilities/keystrokes/keystrokes_factory.h"

#include "app/composition/capability_table.h"
#include "app/fixtures/built_in_capabilities_profile.h"
#include "capabilities/screengrabs/composition/screengrabs_assembly.h"
#include "capabilities/screengrabs/screengrabs_module.h"
#include "core/capability_catalog.h"
#include "framework/capability_services.h"
#include "onboarding/first_launch_guide.h"
#include "platform/input/mac_key_code.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "platform/overlay/simulated_overlay_window_system.h"
#include "platform/user_defaults.h"
#include "settings/plugins/plugin_preference_store.h"
#include "support/clock.h"
#include "support/manual_scheduler.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace vl::app {
namespace {

using platform::InputModifier;
using platform::SimulatedInput;
namespace K = platform::MacKeyCode;

class ScreenshotKeyDisplayTest : public ::testing::Test, protected BuiltInCapabilitiesProfile {
protected:
    ScreenshotKeyDisplayTest()
    {
        // Keystrokes reads the desktop's keyboard and draws its panels on it.
        CapabilityServices keystrokesServices = services;
        keystrokesServices.reachesDesktop = true;
        keystrokesServices.input = input;
        keystrokesServices.secureInput = secure;
        keystrokesServices.overlayWindows = [] { return std::make_unique<platform::SimulatedOverlayWindowSystem>(); };
        keystrokesServices.plugins = &plugins;
        keystrokesServices.scheduler = &scheduler;
        keystrokesModule = keystrokes::makeKeystrokesModule(keystrokesServices);

        // ScreenGrabs captures nothing here: the key display is all that is looked at.
        screengrabs::ScreengrabsAssembly assembly;
        assembly.defaults = &defaults;
        assembly.plugins = &plugins;
        assembly.scheduler = &scheduler;
        assembly.screenshotsFolder = folder.filePath(QStringLiteral("screengrabs/screenshots"));
        assembly.keyDisplay = services.keyDisplay;
        screengrabsModule = screengrabs::assembleScreengrabsModule(std::move(assembly));

        context.enabledCapabilities = {core::Capability::keystrokes, core::Capability::screenshotTools};
        keystrokesModule->apply(context.scopedTo(core::Capability::keystrokes));
    }

    void press(quint16 keyCode, platform::InputModifiers modifiers = {})
    {
        input->typeKey(SimulatedInput::usKey(keyCode, modifiers));
    }

    // Whether a panel of the key display shows on screen.
    static bool keysShow()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QStringLiteral("keyDisplay") && window->isVisible())
                return true;
        }
        return false;
    }

    // Every key shows, so that the keys that finish a screenshot would show too.
    bool showsEveryKey = [this] {
        defaults.set(QStringLiteral("plugin.keystrokes.keys"), QStringLiteral("all"));
        return true;
    }();
    settings::PluginPreferenceStore plugins{defaults};
    support::ManualScheduler scheduler;
    support::SystemClock clock;
    std::shared_ptr<platform::SecureInputState> secure = std::make_shared<platform::SecureInputState>();
    std::shared_ptr<SimulatedInput> input = std::make_shared<SimulatedInput>(clock, secure.get());
    CapabilityServices services;
    CapabilityContext context;
    std::shared_ptr<CapabilityModule> keystrokesModule;
    std::unique_ptr<screengrabs::ScreengrabsModule> screengrabsModule;
};

TEST_F(ScreenshotKeyDisplayTest, TryItOnTheSetUpCardTakesTheKeysOffTheScreenUntilTheScreenshotIsTaken)
{
    press(K::k, InputModifier::control | InputModifier::shift);
    ASSERT_TRUE(QTest::qWaitFor([] { return keysShow(); }, 10000)) << "the shortcut never showed";

    const auto card = screengrabsModule->setupCard(context.scopedTo(core::Capability::screenshotTools));
    ASSERT_TRUE(card && card->tryIt);
    card->tryIt();
    EXPECT_FALSE(keysShow()) << "the keys stay in the screenshot";

    // Choosing the area with Return, or leaving with Esc, shows nothing.
    press(K::returnKey);
    press(K::escape);
    EXPECT_FALSE(keysShow()) << "the keys that finish the screenshot show";

    // The next other key shows again.
    press(K::z);
    EXPECT_TRUE(QTest::qWaitFor([] { return keysShow(); }, 10000)) << "the display stays paused after the screenshot";
}

} // namespace
} // namespace vl::app
