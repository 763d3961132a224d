#include "support/main_thread.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using vl::support::assertMainThread;

TEST(MainThreadDeathTest, PassesOnTheApplicationThreadAndAbortsElsewhere)
{
    EXPECT_EXIT(
        {
            assertMainThread();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_DEATH(std::thread([] { assertMainThread(); }).join(), "must be called on the main thread");
}
