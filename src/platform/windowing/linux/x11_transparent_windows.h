#pragma once

// The managed windows an X11 desktop shows fully transparent: mapped clients in the window
// manager's list (_NET_CLIENT_LIST) whose _NET_WM_WINDOW_OPACITY is 0. A window without the
// property is opaque.
#include <QSet>
#include <QString>

namespace vl::platform {

// On a connection of its own to `displayName` (DISPLAY when empty); empty when no X server answers.
QSet<quint32> x11FullyTransparentWindows(const QString& displayName = {});

} // namespace vl::platform
