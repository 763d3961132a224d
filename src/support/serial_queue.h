#pragma once

// A serial queue: one worker thread that runs jobs strictly one after another, in the order they
// were submitted (from any thread).
//
// - async(fn) submits fn and returns a QCoro::Task with its result (or its exception). The task
//   resumes on the thread that called async(), through that thread's event loop, so the caller
//   must run one (the main thread does). The job is queued when async() is called, not when the
//   task is awaited. The result type must be copyable (it travels through a QFuture, which QCoro
//   0.8 awaits by copying the result).
// - post(fn) submits fn and returns at once.
// - sync(fn) submits fn and blocks the calling thread until it has run, returning its result or
//   rethrowing its exception. Calling it from a job of the same queue would wait forever and is a
//   precondition failure. A job that needs the blocked thread (a blocking queued call to it)
//   deadlocks as well.
//
// Destroying the queue runs every job already submitted, then stops the thread.
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "support/precondition.h"

class QThread;

namespace vl::support {

class SerialQueue {
public:
    // The label names the worker thread (debuggers, crash reports).
    explicit SerialQueue(const QString& label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    template <class F>
    QCoro::Task<std::invoke_result_t<F&>> async(F fn)
    {
        using R = std::invoke_result_t<F&>;
        QPromise<R> promise;
        QFuture<R> future = promise.future();
        promise.start();
        enqueue([promise = std::move(promise), fn = std::move(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                } else {
                    promise.addResult(fn());
                }
            } catch (...) {
                promise.setException(std::current_exception());
            }
            promise.finish();
        });
        return awaitFuture(std::move(future));
    }

    template <class F>
    std::invoke_result_t<F&> sync(F fn)
    {
        VL_PRECONDITION(!isWorkerThread(), "sync on a serial queue from one of its own jobs never returns");
        std::packaged_task<std::invoke_result_t<F&>()> task(std::move(fn));
        auto future = task.get_future();
        enqueue(std::move(task));
        return future.get();
    }

    // Submits fn and returns at once; nothing waits for it (its exceptions are dropped).
    template <class F>
    void post(F fn)
    {
        enqueue([fn = std::move(fn)]() mutable {
            try {
                fn();
            } catch (...) {
            }
        });
    }

    // Whether the calling thread is this queue's worker.
    bool isWorkerThread() const;

private:
    // A move-only job (std::function would need copyable callables).
    struct Job {
        virtual ~Job() = default;
        virtual void run() = 0;
    };
    template <class F>
    struct JobOf final : Job {
        explicit JobOf(F f) : fn(std::move(f)) {}
        void run() override { fn(); }
        F fn;
    };

    template <class F>
    void enqueue(F fn)
    {
        enqueueJob(std::make_unique<JobOf<F>>(std::move(fn)));
    }
    void enqueueJob(std::unique_ptr<Job> job);
    void work();

    template <class R>
    static QCoro::Task<R> awaitFuture(QFuture<R> future)
    {
        co_return co_await future;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<Job>> m_jobs;
    bool m_stopping = false;
    QThread* m_thread = nullptr;
};

} // namespace vl::support
