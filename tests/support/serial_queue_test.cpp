#include "support/serial_queue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <future>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace vl::support;

namespace {

TEST(SerialQueue, RunsJobsInOrderOnOneWorkerThread)
{
    SerialQueue queue("test.order");
    std::vector<int> order;        // touched only by jobs, which never overlap
    std::vector<QThread*> threads; // likewise
    std::vector<QCoro::Task<void>> pending;
    for (int i = 0; i < 50; ++i) {
        auto job = [&, i] {
            order.push_back(i);
            threads.push_back(QThread::currentThread());
        };
        if (i % 2 == 0)
            pending.push_back(queue.async(job));
        else
            queue.sync(job);
    }
    // sync waits for everything before it: the worker is done with both vectors.
    queue.sync([] {});

    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    ASSERT_FALSE(threads.empty());
    EXPECT_NE(threads.front(), QThread::currentThread());
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), 50);
    for (auto& task : pending)
        QCoro::waitFor(task);
}

TEST(SerialQueue, AsyncResultResumesOnTheCallersThread)
{
    SerialQueue queue("test.async");
    auto task = [](SerialQueue& queue) -> QCoro::Task<std::pair<int, QThread*>> {
        const int value = co_await queue.async([] { return 6 * 7; });
        co_return std::pair{value, QThread::currentThread()};
    }(queue);
    const auto [value, resumedOn] = QCoro::waitFor(task);
    EXPECT_EQ(value, 42);
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST(SerialQueue, AsyncRethrowsTheJobsException)
{
    SerialQueue queue("test.error");
    auto caught = [](SerialQueue& queue) -> QCoro::Task<std::optional<std::string>> {
        try {
            co_await queue.async([]() -> int { throw std::runtime_error("bad header"); });
        } catch (const std::runtime_error& error) {
            co_return std::string(error.what());
        }
        co_return std::nullopt;
    }(queue);
    EXPECT_EQ(QCoro::waitFor(caught), "bad header");
}

TEST(SerialQueue, SyncReturnsMoveOnlyResultsAndRethrows)
{
    SerialQueue queue("test.sync");
    auto owned = std::make_unique<int>(5);
    std::unique_ptr<int> result = queue.sync([owned = std::move(owned)]() mutable { return std::move(owned); });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, 5);
    EXPECT_THROW(queue.sync([] { throw std::out_of_range("index"); }), std::out_of_range);
    EXPECT_EQ(queue.sync([] { return 1; }), 1); // the worker survives a throwing job
}

TEST(SerialQueue, DestructionRunsEveryJobAlreadySubmitted)
{
    int ran = 0; // written only by the worker; read after it has stopped
    std::promise<void> gate;
    std::vector<QCoro::Task<void>> pending;
    {
        SerialQueue queue("test.drain");
        pending.push_back(queue.async([future = gate.get_future()] { future.wait(); }));
        for (int i = 0; i < 100; ++i)
            pending.push_back(queue.async([&ran] { ++ran; }));
        gate.set_value();
    }
    EXPECT_EQ(ran, 100);
    for (auto& task : pending)
        QCoro::waitFor(task);
}

TEST(SerialQueueDeathTest, SyncFromItsOwnJobIsAPreconditionFailure)
{
    EXPECT_DEATH(
        {
            SerialQueue queue("test.reentrant");
            queue.sync([&queue] { queue.sync([] {}); });
        },
        "sync on a serial queue from one of its own jobs");
}

} // namespace
