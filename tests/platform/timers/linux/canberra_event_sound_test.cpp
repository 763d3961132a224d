// The event sound through the real libcanberra: an event the sound theme lacks plays nothing,
// with or without a sound device, and stopping is safe at any time.
#include "platform/timers/linux/canberra_event_sound.h"

#include <gtest/gtest.h>

namespace {

TEST(CanberraEventSound, AnEventTheThemeLacksPlaysNothing)
{
    vl::platform::CanberraEventSound sound(QStringLiteral("vellumet-no-such-event"), QStringLiteral("Test"));
    sound.stop(); // before anything was opened
    EXPECT_FALSE(sound.play());
    EXPECT_FALSE(sound.play());
    sound.stop();
}

} // namespace
