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
typedef struct _AtspiApplication AtspiApplication;

namespace vl::platform::atspi {

class AtspiConnection {
public:
    // The shared connection; the worker starts on first use and lives until the process ends.
    static AtspiConnection& shared();

    // Whether the accessibility bus was reached. Connects on first call; while no bus is found,
    // a later call tries again once `kRetryInterval` has passed since the last try.
    bool isConnected();
    // Makes the first attempt on the worker without waiting for it: a later isConnected() waits
    // only for what is left of it. Does nothing once connected.
    void connectInBackground();
    // Whether the bus has been reached; never tries.
    bool hasConnected() const;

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

    // libatspi 2.46 opens a direct connection to every application that offers one (GTK's
    // bridge does, Qt's does not) and attaches it to GLib's default main context, whatever
    // context it was given: the one Qt's main thread runs. Replies and events of that connection
    // were then read on the main thread while the worker waited for them (a call lost its reply
    // and ran out of time; libatspi's cache was changed from two threads); read on the worker, a
    // request libatspi makes while it handles one of them dispatches the connection from inside
    // its own dispatch and waits for itself for good. So every application the worker meets is
    // remembered, and as soon as its direct connection exists (before each request through it
    // and on every turn of the worker's loop, where libatspi reads the answer that opens it) the
    // application is asked over the accessibility bus again and the direct connection closed.
    // Worker only.
    void keepOnWorker(AtspiApplication* application);
    // The same for every application met so far; run on each turn of the worker's loop.
    void keepKnownApplicationsOnWorker();
    // The worker's main context, where every connection of libatspi belongs.
    GMainContext* workerContext() const;

private:
    AtspiConnection();
    void work();
    // Under the connect lock: whether the retry interval allows an attempt (and counts this one).
    bool mayAttemptNow();
    // Worker only: loads libatspi and reaches the accessibility bus.
    bool connectOnWorker();

    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace vl::platform::atspi
