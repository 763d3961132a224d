#pragma once

// The left-button events of every application, as drag-to-snap needs them: the press, the
// pointer moving while the button is held, and the release.
#include "platform/input/input_monitor.h"

#include <QObject>

#include <functional>
#include <memory>

class QTimer;

namespace vl::windows {

enum class WindowDragEvent { down, dragged, up };

class WindowDragMonitoring {
public:
    using Handler = std::function<void(WindowDragEvent)>;
    virtual ~WindowDragMonitoring() = default;
    // Starts delivering events to the handler; false when the desktop refuses.
    virtual bool install(Handler handler) = 0;
    virtual void remove() = 0;
};

// Over the desktop's listen-only input monitor: presses and releases of the left button come
// from it; while the button is held, the pointer is followed on a short interval (the monitor
// reports no motion), and each step is a dragged event.
class InputDragMonitor final : public QObject, public WindowDragMonitoring {
    Q_OBJECT
public:
    static constexpr int followInterval = 30; // milliseconds

    explicit InputDragMonitor(std::unique_ptr<platform::InputMonitor> monitor, QObject* parent = nullptr);
    ~InputDragMonitor() override;

    bool install(Handler handler) override;
    void remove() override;

private:
    std::unique_ptr<platform::InputMonitor> m_monitor;
    QTimer* m_follow = nullptr;
    Handler m_handler;
};

} // namespace vl::windows
