#pragma once

// The desktop's input for a take's input track: the pointer monitor's button events (X buttons 1
// left, 3 right, 2 and 8 on other; 4 to 7 are the wheel and never clicks) and the keyboard
// monitor's key presses. Main thread only.
#include "foundation/key_monitoring.h"
#include "platform/input/pointer_event_monitoring.h"
#include "recording/engine/input/recording_input_listening.h"

#include <memory>

namespace vl::platform {
class InputBackend;
}
namespace vl::support {
class Clock;
}

namespace vl::recording {

class SystemRecordingInput final : public RecordingInputListening {
public:
    struct Dependencies {
        std::function<std::unique_ptr<platform::PointerEventMonitoring>()> makePointerMonitor;
        std::function<std::unique_ptr<foundation::KeyPressMonitoring>()> makeKeyMonitor;
        // Whether the desktop lets the program read key presses.
        std::function<bool()> inputMonitoringGranted;
        std::function<std::optional<QPointF>()> pointerLocation;
        // The number of the program's own top-level window at a desktop position, if any.
        std::function<std::optional<quint32>(QPointF)> ownWindowAt;
        // The clock the pointer monitor stamps its events on (the input backend's): a click's age
        // is read on it. None: every click is taken as it comes.
        const support::Clock* eventClock = nullptr;
    };

    explicit SystemRecordingInput(Dependencies dependencies);
    ~SystemRecordingInput() override;
    SystemRecordingInput(const SystemRecordingInput&) = delete;
    SystemRecordingInput& operator=(const SystemRecordingInput&) = delete;

    std::optional<QPointF> pointerLocation() const override;
    Listening start(bool wantsKeys) override;
    void stop() override;

    bool listensToClicks() const { return m_pointer != nullptr; }
    bool listensToKeys() const { return m_keys != nullptr; }

    // The click a pointer event makes: none for drags and the wheel's buttons. `now`: the event
    // clock's elapsed() at delivery, from which the click's age is taken.
    static std::optional<RecordingInputClick> click(const platform::PointerEvent& event,
                                                    std::optional<std::chrono::milliseconds> now = std::nullopt);

    // The pointer's position from Qt (the X server's pointer on xcb) and the program's own
    // top-level window under a point.
    static std::optional<QPointF> cursorPosition();
    static std::optional<quint32> ownTopLevelWindowAt(QPointF global);

private:
    void handlePointer(const platform::PointerEvent& event);

    Dependencies m_dependencies;
    std::unique_ptr<platform::PointerEventMonitoring> m_pointer;
    std::unique_ptr<foundation::KeyPressMonitoring> m_keys;
};

// The input listening of a desktop: over its pointer and key monitors on X11, inert where the
// desktop lets no client listen (Wayland). Events are timed on the backend's own clock. `backend`
// must outlive the result.
std::shared_ptr<RecordingInputListening> makeRecordingInput(platform::InputBackend& backend,
                                                            std::function<bool()> inputMonitoringGranted);

} // namespace vl::recording
