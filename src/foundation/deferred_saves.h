#pragma once

// The saves of one data file that may wait a moment. While changes come in quick succession (a
// few thousand screenshots moved into the watched folder at once), the file is written once for
// many of them, and on a worker thread of its own: the main thread neither encodes the whole file
// nor waits for the disk once per change. Writes run one at a time, in the order asked.
//
// Main thread only. `prepare` runs on it and takes what the write needs (a copy of the data); the
// write it returns runs on the worker and must touch nothing else of its owner.
#include <QFuture>
#include <QThreadPool>
#include <QTimer>

#include <chrono>
#include <functional>

namespace vl::foundation {

class DeferredSaves {
public:
    using Write = std::function<void()>;
    using Prepare = std::function<Write()>;

    static constexpr std::chrono::milliseconds defaultDelay{250};

    explicit DeferredSaves(Prepare prepare, std::chrono::milliseconds delay = defaultDelay);
    // Flushes; so does the application's quit.
    ~DeferredSaves();
    DeferredSaves(const DeferredSaves&) = delete;
    DeferredSaves& operator=(const DeferredSaves&) = delete;

    // A save is wanted: it is made after the delay, or once the write under way is over.
    void request();
    // The owner writes the file itself now, with everything: the save waiting is dropped, and a
    // write under way is waited for, so that it cannot land after the owner's.
    void settle();
    // Waits for the write under way, then makes the save waiting, if any, on this thread.
    void flush();
    // A save is waiting or being written.
    bool isBusy() const;

private:
    void start();

    Prepare m_prepare;
    std::chrono::milliseconds m_delay;
    QTimer m_timer;
    QThreadPool m_worker;
    QFuture<void> m_running;
    bool m_wanted = false;
};

} // namespace vl::foundation
