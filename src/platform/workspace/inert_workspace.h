#pragma once

// The workspace where the program cannot see other applications (a Wayland session): nothing is
// in front, nothing runs, and activation is refused.
#include "platform/workspace/workspace.h"

namespace vl::platform {

class InertWorkspace final : public Workspace {
    Q_OBJECT
public:
    using Workspace::Workspace;

    std::optional<RunningApplication> frontmostApplication() const override { return std::nullopt; }
    std::optional<WorkspaceWindow> activeWindow() const override { return std::nullopt; }
    QList<RunningApplication> runningApplications() const override { return {}; }
    QList<WorkspaceWindow> windows() const override { return {}; }
    bool activate(ProcessId) override { return false; }
    bool activateWindow(WindowId) override { return false; }
};

} // namespace vl::platform
