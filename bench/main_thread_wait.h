#pragma once

// The main thread's longest wait while some work runs: the longest gap between two turns of its
// event loop, measured by a 1 ms timer.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace vl::bench {

// Runs `work` from the main thread's event loop and keeps the loop turning until `done` says so;
// the longest gap between two turns, in milliseconds.
inline double longestMainThreadWait(const std::function<void()>& work, const std::function<bool()>& done)
{
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done())
            loop.quit();
    });
    QTimer::singleShot(0, [&] {
        last = clock.nsecsElapsed();
        work();
    });
    clock.start();
    tick.start();
    loop.exec();
    return double(longest) / 1e6;
}

} // namespace vl::bench
