#include "platform/capture/host_clock.h"

#include <time.h>

namespace vl::platform {

double hostTimeNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

ManualHostClock::ManualHostClock(double start) : m_now(start) {}

double ManualHostClock::now() const
{
    return m_now.load();
}

void ManualHostClock::set(double seconds)
{
    m_now.store(seconds);
}

void ManualHostClock::advance(double seconds)
{
    double current = m_now.load();
    while (!m_now.compare_exchange_weak(current, current + seconds)) {
    }
}

} // namespace vl::platform
