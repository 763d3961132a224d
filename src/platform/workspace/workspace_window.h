#pragma once

// A top-level window of another (or this) application, as the workspace lists it.
#include "platform/workspace/running_application.h"

#include <QHashFunctions>
#include <QString>

namespace vl::platform {

// The window system's identifier of a top-level window (an X11 window id).
using WindowId = quint64;

struct WorkspaceWindow {
    WindowId id = 0;
    ProcessId pid = 0;
    QString windowClass;
    QString windowInstance;
    QString title;

    friend bool operator==(const WorkspaceWindow&, const WorkspaceWindow&) = default;
};

size_t qHash(const WorkspaceWindow& window, size_t seed = 0);

} // namespace vl::platform
