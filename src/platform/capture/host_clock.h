#pragma once

// The host clock of capture: seconds of CLOCK_MONOTONIC, the clock every captured sample, pause
// and input event of a take is stamped with. Only differences mean anything; it does not jump
// when the wall clock is set and it does not count while the machine sleeps.
#include <atomic>

namespace vl::platform {

// CLOCK_MONOTONIC now, in seconds.
double hostTimeNow();

class HostClock {
public:
    virtual ~HostClock() = default;
    virtual double now() const = 0;
};

class SystemHostClock final : public HostClock {
public:
    double now() const override { return hostTimeNow(); }
};

// A host clock that tests set by hand. Thread-safe.
class ManualHostClock final : public HostClock {
public:
    explicit ManualHostClock(double start = 1000.0);
    double now() const override;
    void set(double seconds);
    void advance(double seconds);

private:
    std::atomic<double> m_now;
};

} // namespace vl::platform
