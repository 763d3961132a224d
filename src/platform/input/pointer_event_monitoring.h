#pragma once

// A listen-only source of the pointer's button presses and releases anywhere on the desktop, with
// their global positions (desktop pixels, origin at the top left of the primary screen). Handlers
// run on the main thread.
#include "platform/input/key_event.h"

#include <functional>

namespace vl::support {
class Clock;
}

namespace vl::platform {

class PointerEventMonitoring {
public:
    using SampleHandler = std::function<void(const PointerEvent&)>;
    using RecoveryHandler = std::function<void()>;

    virtual ~PointerEventMonitoring() = default;
    // The handler to read, assign or replace at any time.
    virtual SampleHandler& onSample() = 0;
    // Told after the desktop stopped delivering events for a while and listening resumed: what
    // was followed until then may have lost events.
    RecoveryHandler& onTapRecovered() { return m_onTapRecovered; }
    // Starts listening; true when samples will come. Starting a running monitor keeps it running.
    virtual bool start() = 0;
    // Stops listening; harmless when not running. No handler runs after it returns.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The clock on whose elapsed() time base the events' timestamps are; none when the events
    // carry no time.
    virtual const support::Clock* eventClock() const { return nullptr; }

private:
    RecoveryHandler m_onTapRecovered;
};

// A pointer source for a process without a desktop to listen to: it never starts.
class InertPointerEventMonitor final : public PointerEventMonitoring {
public:
    SampleHandler& onSample() override { return m_onSample; }
    bool start() override { return false; }
    void stop() override {}
    bool isRunning() const override { return false; }

private:
    SampleHandler m_onSample;
};

} // namespace vl::platform
