#pragma once

// The workspace of an X11 desktop, read from the window manager's EWMH properties on its own
// connection to the X server:
// - the active window from _NET_ACTIVE_WINDOW, the windows front to back from
//   _NET_CLIENT_LIST_STACKING (or, without it, _NET_CLIENT_LIST);
// - each window's process from _NET_WM_PID and its kind from WM_CLASS, the process's executable
//   and desktop entry from /proc (ApplicationResolver);
// - changes from PropertyNotify on the root window;
// - closing as a _NET_CLOSE_WINDOW client message per window (source indication 2, as a pager);
// - activation as a _NET_ACTIVE_WINDOW client message with source indication 2 (a pager: the
//   user asked for it through us, so focus-stealing prevention lets it through) and the X
//   server's current time.
// Queries ask the server each time, so they are right even before a change event arrived.
#include "platform/workspace/linux/application_resolver.h"
#include "platform/workspace/workspace.h"

#include <QSet>

#include <functional>
#include <memory>
#include <vector>

struct xcb_connection_t;
class QSocketNotifier;
class QTimer;

namespace vl::platform {

class X11Workspace final : public Workspace {
    Q_OBJECT
public:
    // Connects to `displayName` (DISPLAY when empty); none when no X server answers.
    static std::unique_ptr<X11Workspace> connect(const QString& displayName = {},
                                                 ApplicationResolver resolver = ApplicationResolver(),
                                                 QObject* parent = nullptr);
    ~X11Workspace() override;

    std::optional<RunningApplication> frontmostApplication() const override;
    std::optional<WorkspaceWindow> activeWindow() const override;
    QList<RunningApplication> runningApplications() const override;
    QList<WorkspaceWindow> windows() const override;
    bool activate(ProcessId pid) override;
    bool activateWindow(WindowId id) override;
    // A _NET_CLOSE_WINDOW request to the window manager for every window of the process.
    bool requestClose(ProcessId pid) override;

    // Whether an EWMH window manager runs (_NET_SUPPORTING_WM_CHECK names a live window).
    bool hasWindowManager() const;

private:
    struct Connection;
    struct Observed {
        std::optional<ProcessId> frontPid;
        quint64 activeId = 0;
        QSet<ProcessId> pids;
        friend bool operator==(const Observed&, const Observed&) = default;
    };

    X11Workspace(std::unique_ptr<Connection> connection, ApplicationResolver resolver, QObject* parent);

    quint64 activeWindowId() const;
    QList<quint64> stackingFrontToBack() const;
    QList<WorkspaceWindow> describeWindows(const QList<quint64>& ids, QList<WindowHints>* hints = nullptr) const;
    RunningApplication describeApplication(const WorkspaceWindow& window, const WindowHints& hints) const;
    // Runs `use` with the server's current time once the server has told it, without waiting:
    // a property change on our own window comes back stamped with the time. When no answer
    // comes within half a second, `use` runs with CurrentTime.
    void withServerTime(std::function<void(quint32)> use);
    void deliverServerTime(quint32 time);
    void requestActivation(quint64 id);
    Observed observe() const;
    void readEvents();
    void scheduleEventCheck() const;
    void refresh();

    std::unique_ptr<Connection> m_x;
    ApplicationResolver m_resolver;
    QSocketNotifier* m_notifier = nullptr;
    Observed m_last;
    mutable bool m_checkScheduled = false;
    bool m_refreshWanted = false;
    std::vector<std::function<void(quint32)>> m_timeWaiters;
    QTimer* m_timeFallback = nullptr;
};

} // namespace vl::platform
