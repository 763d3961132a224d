#include "support/cancellation_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vl::support;

namespace {

TEST(CancellationToken, DefaultTokenIsNeverCancelled)
{
    const CancellationToken token;
    bool ran = false;
    auto registration = token.onCancelled([&] { ran = true; });
    EXPECT_FALSE(token.isCancelled());
    EXPECT_FALSE(ran);
}

TEST(CancellationToken, CancelReachesEveryCopyAndRunsCallbacksOnce)
{
    CancellationSource source;
    const CancellationToken token = source.token();
    const CancellationToken copy = token;
    int first = 0;
    int second = 0;
    auto a = token.onCancelled([&] { ++first; });
    auto b = copy.onCancelled([&] { ++second; });
    EXPECT_FALSE(copy.isCancelled());

    CancellationSource sourceCopy = source;
    sourceCopy.cancel();
    source.cancel();

    EXPECT_TRUE(token.isCancelled());
    EXPECT_TRUE(copy.isCancelled());
    EXPECT_TRUE(source.isCancelled());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(CancellationToken, LateRegistrationRunsAtOnce)
{
    CancellationSource source;
    source.cancel();
    bool ran = false;
    auto registration = source.token().onCancelled([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(CancellationToken, DroppedRegistrationDoesNotRun)
{
    CancellationSource source;
    bool ran = false;
    auto registration = source.token().onCancelled([&] { ran = true; });
    registration = {};
    source.cancel();
    EXPECT_FALSE(ran);
}

TEST(CancellationToken, CancelFromAnotherThreadRunsCallbackThere)
{
    CancellationSource source;
    std::atomic<std::thread::id> ranOn{};
    auto registration = source.token().onCancelled([&] { ranOn = std::this_thread::get_id(); });
    std::thread canceller([&] { source.cancel(); });
    const std::thread::id cancellerId = canceller.get_id();
    canceller.join();
    EXPECT_TRUE(source.token().isCancelled());
    EXPECT_EQ(ranOn.load(), cancellerId);
}

} // namespace
