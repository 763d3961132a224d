#include "platform/simulated_desktop.h"

#include "platform/input/mac_key_code.h"

#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

using namespace vl::platform;

// The key monitor of the pretend desktop follows the same secure-input state that its focus
// changes drive: a password field hides typed characters from listeners.
TEST(SimulatedDesktopTest, InputFollowsTheDesktopsSecureInputState)
{
    vl::support::ManualScheduler clock;
    SimulatedDesktop desktop(clock);
    auto monitor = desktop.input.createMonitor();
    std::vector<KeyEvent> seen;
    monitor->setKeyHandler([&](const KeyEvent& event) { seen.push_back(event); });
    ASSERT_TRUE(monitor->start());

    desktop.secureInput.setEnabled(true);
    desktop.input.typeKey(desktop.input.usKey(MacKeyCode::v, {}));
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front().duringSecureInput);
    EXPECT_TRUE(seen.front().characters.isEmpty());

    seen.clear();
    desktop.secureInput.setEnabled(false);
    desktop.input.typeKey(desktop.input.usKey(MacKeyCode::v, {}));
    ASSERT_FALSE(seen.empty());
    EXPECT_FALSE(seen.front().duringSecureInput);
    EXPECT_EQ(seen.front().characters, QStringLiteral("v"));
}
