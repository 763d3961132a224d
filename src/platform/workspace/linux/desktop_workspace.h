#pragma once

// The workspace backend for the session the program runs in.
#include "platform/desktop_session.h"
#include "platform/workspace/workspace.h"

#include <QProcessEnvironment>

#include <memory>

namespace vl::platform {

// X11: the EWMH workspace on the environment's DISPLAY. Wayland (and XWayland): the inert
// workspace, because a Wayland client can neither see nor raise other applications' windows. No
// display (or an X server that does not answer): none, and the caller uses the simulated
// workspace.
std::unique_ptr<Workspace> makeDesktopWorkspace(DesktopSession session,
                                                const QProcessEnvironment& environment
                                                = QProcessEnvironment::systemEnvironment(),
                                                QObject* parent = nullptr);

} // namespace vl::platform
