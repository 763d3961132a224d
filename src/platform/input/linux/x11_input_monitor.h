#pragma once

// The listen-only monitor over X11: a subscriber of its backend's one RECORD context
// (X11RecordHub), so that any number of monitors cost one recording and see the same synthetic
// marks. Secure input is applied on the main thread at delivery.
#include "platform/input/input_monitor.h"
#include "platform/input/linux/x11_record_hub.h"

#include <QPointer>

#include <memory>

namespace vl::platform {

class SecureInputState;

class X11InputMonitor final : public InputMonitor, private X11RecordHub::Subscriber {
public:
    X11InputMonitor(std::shared_ptr<X11RecordHub> hub, SecureInputState* secureInput);
    ~X11InputMonitor() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override;
    SystemInputTimes systemInputTimes() const override;

    // Replaces the write that wakes the reading thread at stop (null: the system's), so tests
    // can make it fail; stop must end the recording all the same.
    using WakeWrite = X11RecordHub::WakeWrite;
    static void setWakeWriteForTesting(WakeWrite write) { X11RecordHub::setWakeWriteForTesting(write); }

private:
    void recordedKey(const KeyEvent& event) override;
    void recordedPointer(const PointerEvent& event) override;
    void recordingLost() override;

    std::shared_ptr<X11RecordHub> m_hub;
    QPointer<SecureInputState> m_secureInput;
};

} // namespace vl::platform
