#pragma once

// The Quick Search panel's window on the desktop: shows a prepared panel widget over whatever is
// in front, on the screen that holds the pointer, with the keyboard; remembers which window and
// application were in front before it showed (the paste target), and gives that window the
// keyboard back when the panel hides, unless the user has meanwhile gone to another application.
//
// Main thread only.
#include "platform/panel/panel_window_system.h"
#include "platform/workspace/workspace_window.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vl::platform {

class Workspace;

// The application (and its window) that was in front when the panel showed.
struct PanelFront {
    ProcessId pid = 0;
    // The active window then; none when only the application was known.
    std::optional<WindowId> window;
    // The front application was this program itself.
    bool isOwnApplication = false;

    friend bool operator==(const PanelFront&, const PanelFront&) = default;
};

class PanelWindow final : public QObject {
    Q_OBJECT
public:
    PanelWindow(Workspace& workspace, PanelWindowSystem& system, ProcessId ownPid, QObject* parent = nullptr);

    // The panel widget (not owned); prepared at once. Replaces an earlier one.
    void setWindow(QWidget* window);
    QWidget* window() const { return m_window; }

    // Remembers the front window (unless the panel is up already), places the panel on the
    // screen under the pointer, shows it and asks for the keyboard with `userTime` (the key
    // press's server time, when known). Nothing without a window.
    void show(std::optional<quint32> userTime = std::nullopt);
    // Hides the panel. With `restoreFocus`, the remembered window gets the keyboard back when the
    // keyboard is still with this program (or nowhere); a click in another application leaves it
    // there.
    void hide(bool restoreFocus = true);
    bool isVisible() const;
    // The showing panel lost the keyboard to no window of this program. When no other program's
    // window is the active one either (the window manager names the panel, or nothing), the
    // keyboard went nowhere: asks for it back with the server's current time and answers true.
    // False when another program's window has it, or when the panel does not show.
    bool reclaimKeyboard();
    // The panel shows and the window manager names it the active window: it has the keyboard by
    // the desktop's word, not only by a focus event that the X server sent on its own (as it does
    // when a window closes over the panel and the pointer rests on it).
    bool isActiveWindow() const;

    // The window and application in front when the panel last showed; none before the first
    // showing or when nothing was in front.
    const std::optional<PanelFront>& front() const { return m_front; }

private:
    std::optional<PanelFront> readFront() const;

    Workspace& m_workspace;
    PanelWindowSystem& m_system;
    ProcessId m_ownPid;
    QPointer<QWidget> m_window;
    std::optional<PanelFront> m_front;
};

} // namespace vl::platform
