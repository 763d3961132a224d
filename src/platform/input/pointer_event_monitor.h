#pragma once

// The pointer monitor over an input backend: a monitor of the backend's whose pointer events
// become samples. Monitors of one backend share what it listens with (on X11 one RECORD context),
// so a pointer monitor beside a key monitor costs no second recording.
#include "platform/input/input_backend.h"
#include "platform/input/pointer_event_monitoring.h"

#include <memory>

namespace vl::platform {

class PointerEventMonitor final : public PointerEventMonitoring {
public:
    // The backend must outlive the monitor. `followsDrags`: samples include drags.
    explicit PointerEventMonitor(InputBackend& backend, bool followsDrags = false);
    ~PointerEventMonitor() override;
    PointerEventMonitor(const PointerEventMonitor&) = delete;
    PointerEventMonitor& operator=(const PointerEventMonitor&) = delete;

    SampleHandler& onSample() override { return m_onSample; }
    bool start() override;
    void stop() override;
    bool isRunning() const override;
    const support::Clock* eventClock() const override { return m_backend.eventClock(); }

private:
    InputBackend& m_backend;
    bool m_followsDrags = false;
    SampleHandler m_onSample;
    std::unique_ptr<InputMonitor> m_monitor;
};

} // namespace vl::platform
