#pragma once

// What happens outside a floating panel while it shows, as the panel's host needs to hear it: a
// left-button press in another application, and another application becoming the active one.
// Both come from the desktop-wide backends: the pointer presses from a listen-only input monitor
// (XRecord on X11; the simulated desktop in tests), the activations from the workspace's change
// of the front application (_NET_ACTIVE_WINDOW on the root window on X11).
//
// A press on one of this program's own windows is not "another application": the program's
// own event handling sees it. Watching runs only between start() and stop(), so nothing listens
// while the panel is hidden.
//
// Main thread only; signals are emitted on the main thread.
#include "platform/workspace/running_application.h"

#include <QObject>
#include <QPoint>

#include <functional>

namespace vl::platform {

class InputMonitor;
class Workspace;
struct PointerEvent;

class PanelOutsideEvents final : public QObject {
    Q_OBJECT
public:
    // Whether a desktop position (in device pixels, as the monitor reports it) lies on a
    // visible window of this program.
    using OwnWindowTest = std::function<bool(QPoint)>;

    // `monitor` and `workspace` may be none (that kind of event is then not seen) and must
    // outlive this. `isOwnWindowAt` empty: the visible top-level widgets of this program.
    PanelOutsideEvents(InputMonitor* monitor, Workspace* workspace, ProcessId ownPid,
                       OwnWindowTest isOwnWindowAt = {}, QObject* parent = nullptr);
    ~PanelOutsideEvents() override;

    // Starts watching; a second call while watching does nothing.
    void start();
    // Stops watching: no signal after it returns. Nothing when not watching.
    void stop();
    bool isWatching() const { return m_watching; }

    // The visible top-level widgets of this program, by their areas and frames.
    static bool ownWidgetAt(QPoint devicePosition);

Q_SIGNALS:
    // A left-button press landed outside every window of this program.
    void clickInAnotherApplication();
    // The front application became another one (`pid` is never this program's own).
    void applicationActivated(qint64 pid);

private:
    void pointer(const PointerEvent& event);
    void frontChanged();

    InputMonitor* m_monitor;
    Workspace* m_workspace;
    ProcessId m_ownPid;
    OwnWindowTest m_isOwnWindowAt;
    bool m_watching = false;
    QMetaObject::Connection m_frontConnection;
};

} // namespace vl::platform
