#pragma once

// The window manager's front on the main thread: turns a window action chosen by a global
// shortcut into a command for the window mover and reports the outcome as an error text, and
// runs drag-to-snap over a monitor of the left button, whose events become drag samples for the
// mover. Two callbacks tell the owner when commands and window drags are under way.
//
// The mover runs on the window manager's own worker thread; each trip there is one queued job
// whose result comes back through the main thread's event loop. Results of drag samples sent
// before drag-to-snap stopped are dropped (the drag generation).
#include "capabilities/windows/window_drag_monitoring.h"
#include "capabilities/windows/window_mover.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThread;

namespace vl::windows {

struct WindowDragActivityTracker {
    bool isActive = false;
};

class WindowManagerService final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // Read and written on the worker only, apart from what the callbacks below read.
        std::shared_ptr<platform::WindowSystem> system;
        std::function<WindowScreens()> screens;
        std::function<std::optional<ProcessId>()> frontApplication;
        std::function<bool()> accessibilityTrusted;
        // The pointer now, in model space; none when unknown.
        std::function<std::optional<QPointF>()> pointer;
        // None: drag-to-snap cannot start.
        std::unique_ptr<WindowDragMonitoring> dragMonitor;
    };

    static QString permissionRequiredMessage() { return QStringLiteral("Accessibility permission is required."); }
    static QString noWindowMessage() { return QStringLiteral("No resizable focused window was found."); }

    explicit WindowManagerService(Environment environment, QObject* parent = nullptr);
    // The production callbacks over one window system: its displays, front application and
    // pointer, and its availability as the permission.
    static Environment environmentOver(std::shared_ptr<platform::WindowSystem> system,
                                       std::unique_ptr<WindowDragMonitoring> dragMonitor);
    ~WindowManagerService() override;

    void perform(shortcuts::WindowAction action);
    void startDragToSnap();
    void stopDragToSnap();
    void handleDragEvent(WindowDragEvent kind);

    const std::optional<QString>& lastError() const { return m_lastError; }
    bool hasDragMonitor() const { return m_dragMonitorInstalled; }
    bool isDragActive() const { return m_dragActivity.isActive; }
    int dragGeneration() const { return m_dragGeneration; }
    int commandsUnderWay() const { return m_commandsUnderWay; }

    // Runs `job` with the mover on the worker and waits for it (tests).
    void inspectMover(const std::function<void(WindowMover&)>& job);

    std::function<void(bool)> onDragActivityChange;
    std::function<void(bool)> onCommandActivityChange;
    // The frame a drop would give the dragged window, in the window system's space; none hides it.
    std::function<void(const std::optional<QRect>&)> onSnapPreview;

Q_SIGNALS:
    void lastErrorChanged();
    // A command's outcome arrived (tests and the end-to-end probe).
    void commandFinished(vl::windows::WindowCommandOutcome outcome);

private:
    void post(std::function<void()> job);
    void finishCommand(WindowCommandOutcome outcome);
    void finishDragSample(int generation, const WindowDragResult& result, double flipLine);
    void setLastError(std::optional<QString> error);
    void showPreview(const std::optional<QRect>& preview);

    std::optional<QString> m_lastError;
    bool m_dragMonitorInstalled = false;
    WindowDragActivityTracker m_dragActivity;
    int m_dragGeneration = 0;
    int m_commandsUnderWay = 0;
    std::optional<QRect> m_shownPreview;
    Environment m_environment;
    std::unique_ptr<WindowMover> m_mover;
    QThread* m_worker = nullptr;
    QObject* m_workerContext = nullptr;
};

} // namespace vl::windows
