#pragma once

// The process's one connection to the AT-SPI accessibility bus, and the thread that owns it.
// libatspi keeps process-wide state (one bus connection, one object cache, one timeout) that is
// not safe to touch from several threads, so every call into it runs on one worker thread with a
// main context of its own; its events are dispatched there too. No call is ever made on the
// main thread, which must stay free: Qt's accessibility bridge answers other processes — and
// this one — on it.
//
// Private to the AT-SPI backend.
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

typedef struct _GMainContext GMainContext;

namespace vl::platform::atspi {

class AtspiConnection {
public:
    // The shared connection; the worker starts on first use and lives until the process ends.
    static AtspiConnection& shared();

    // Whether the accessibility bus was reached. Connects on first call; while no bus is found,
    // a later call tries again once `kRetryInterval` has passed since the last try.
    bool isConnected();

    static constexpr std::chrono::milliseconds kRetryInterval{1000};

    // Runs `job` on the worker and waits for its result. On the worker itself it runs at once.
    template <class F>
    std::invoke_result_t<F&> run(F job)
    {
        using R = std::invoke_result_t<F&>;
        if (isWorkerThread())
            return job();
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        std::future<R> result = task->get_future();
        post([task] { (*task)(); });
        return result.get();
    }

    // Queues `job` on the worker without waiting (releasing references from other threads).
    void post(std::function<void()> job);

    bool isWorkerThread() const;

private:
    AtspiConnection();
    void work();

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vl::platform::atspi
