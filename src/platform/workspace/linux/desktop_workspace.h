#pragma once

// The workspace backend for the session the program runs in.
#include "platform/workspace/workspace.h"

#include <QProcessEnvironment>

#include <memory>

namespace vl::platform {

enum class DesktopSessionKind { x11, wayland, none };

// XDG_SESSION_TYPE decides when it says "x11" or "wayland"; otherwise WAYLAND_DISPLAY means a
// Wayland session (an X display beside it is only Xwayland, which sees no native window), and
// DISPLAY alone an X11 session.
DesktopSessionKind desktopSessionKind(const QProcessEnvironment& environment);

// X11: the EWMH workspace. Wayland: the inert workspace, because a Wayland client can neither see
// nor raise other applications' windows. No display (or an X server that does not answer): none,
// and the caller uses the simulated workspace.
std::unique_ptr<Workspace> makeDesktopWorkspace(const QProcessEnvironment& environment
                                                = QProcessEnvironment::systemEnvironment(),
                                                QObject* parent = nullptr);

} // namespace vl::platform
