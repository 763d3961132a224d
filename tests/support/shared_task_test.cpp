#include "support/shared_task.h"

#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

using namespace vl::support;
using namespace std::chrono_literals;

namespace {

template <class T>
QCoro::Task<T> awaitShared(SharedTask<T> task)
{
    co_return co_await task;
}

// The message of what awaiting the task threw, or nothing when it did not throw.
QCoro::Task<std::optional<std::string>> errorOf(SharedTask<void> task)
{
    try {
        co_await task;
    } catch (const std::exception& error) {
        co_return std::string(error.what());
    }
    co_return std::nullopt;
}

class SharedTaskTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    int starts = 0;

    // A result that arrives 10 ms of virtual time after the work starts.
    SharedTask<QString> delayedResult(QString result)
    {
        return SharedTask<QString>([this, result]() -> QCoro::Task<QString> {
            ++starts;
            co_await scheduler.sleep(10ms);
            co_return result;
        });
    }
};

TEST_F(SharedTaskTest, FirstAwaitStartsOnceAndEveryAwaiterGetsTheResult)
{
    std::optional<QCoro::Task<QString>> first;
    std::optional<QCoro::Task<QString>> second;
    {
        SharedTask<QString> shared = delayedResult("ready");
        EXPECT_EQ(starts, 0); // made, not yet awaited
        first.emplace(awaitShared(shared));
        second.emplace(awaitShared(shared));
        EXPECT_EQ(starts, 1);
    } // the awaiters' copies and the running work keep it alive
    EXPECT_FALSE(first->isReady());
    EXPECT_FALSE(second->isReady());

    scheduler.advance(10ms);

    ASSERT_TRUE(first->isReady());
    ASSERT_TRUE(second->isReady());
    EXPECT_EQ(QCoro::waitFor(*first), "ready");
    EXPECT_EQ(QCoro::waitFor(*second), "ready");
    EXPECT_EQ(starts, 1);
}

TEST_F(SharedTaskTest, LateAwaiterGetsTheStoredResultWithoutRestarting)
{
    SharedTask<QString> shared = delayedResult("once");
    auto early = awaitShared(shared);
    scheduler.advance(10ms);
    ASSERT_TRUE(early.isReady());

    auto late = awaitShared(shared);
    EXPECT_TRUE(late.isReady()); // no suspension: the result is there
    EXPECT_EQ(QCoro::waitFor(late), "once");
    EXPECT_EQ(starts, 1);
}

TEST_F(SharedTaskTest, WorkThatCompletesAtOnceDoesNotSuspend)
{
    SharedTask<int> shared([]() -> QCoro::Task<int> { co_return 7; });
    auto task = awaitShared(shared);
    EXPECT_TRUE(task.isReady());
    EXPECT_EQ(QCoro::waitFor(task), 7);
}

TEST_F(SharedTaskTest, EveryAwaiterGetsTheSameException)
{
    SharedTask<void> shared([this]() -> QCoro::Task<void> {
        ++starts;
        co_await scheduler.sleep(5ms);
        throw std::runtime_error("disk full");
    });
    auto first = errorOf(shared);
    auto second = errorOf(shared);
    scheduler.advance(5ms);
    auto late = errorOf(shared);

    EXPECT_EQ(QCoro::waitFor(first), "disk full");
    EXPECT_EQ(QCoro::waitFor(second), "disk full");
    EXPECT_EQ(QCoro::waitFor(late), "disk full");
    EXPECT_EQ(starts, 1);
}

TEST_F(SharedTaskTest, FactoryThrowingBeforeItsTaskExistsIsTheResult)
{
    SharedTask<void> shared([]() -> QCoro::Task<void> { throw std::logic_error("no account"); });
    EXPECT_EQ(QCoro::waitFor(errorOf(shared)), "no account");
    EXPECT_EQ(QCoro::waitFor(errorOf(shared)), "no account");
}

TEST_F(SharedTaskTest, VoidTaskResumesItsAwaiters)
{
    SharedTask<void> shared([this]() -> QCoro::Task<void> { co_await scheduler.sleep(1ms); });
    auto task = errorOf(shared);
    EXPECT_FALSE(task.isReady());
    scheduler.advance(1ms);
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(QCoro::waitFor(task), std::nullopt);
}

} // namespace
