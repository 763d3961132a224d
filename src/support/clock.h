#pragma once

// Where the time comes from. Code that reads the time takes a Clock so tests can set it
// (ManualScheduler is also a Clock).
#include <QDateTime>

#include <chrono>

namespace vl::support {

class Clock {
public:
    virtual ~Clock() = default;
    // The wall-clock time, in UTC. It may jump (the user sets the clock).
    virtual QDateTime now() const = 0;
    // Monotonic time since an arbitrary fixed origin of this clock; only differences between
    // two readings of the same clock mean anything. Use it to measure durations.
    virtual std::chrono::milliseconds elapsed() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    // Since this clock was created.
    std::chrono::milliseconds elapsed() const override;

private:
    std::chrono::steady_clock::time_point m_origin = std::chrono::steady_clock::now();
};

} // namespace vl::support
