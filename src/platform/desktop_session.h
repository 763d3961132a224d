#pragma once

// The one rule that decides which desktop this process reaches, and so which backends the
// composition root, the input factory, the workspace and the permission system pick:
// - x11: an X11 session that Qt talks to through xcb; the X11 backends run;
// - wayland: a Wayland session (XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set), also when
//   XWayland gives X clients a DISPLAY: an X connection there sees only the other X clients, so
//   the desktop-wide backends (hot keys, monitors, key posting, window lists) are inert;
// - none: no display that Qt reaches (no display at all, or Qt on another platform such as
//   offscreen); the simulated desktop runs.
#include <QProcessEnvironment>
#include <QString>
#include <QStringView>

#include <array>

namespace vl::platform {

enum class DesktopSession { x11, wayland, none };

constexpr std::array<DesktopSession, 3> allCasesOf(DesktopSession)
{
    return {DesktopSession::x11, DesktopSession::wayland, DesktopSession::none};
}
QString toString(DesktopSession session);

// The session for the given environment and the name of the Qt platform plugin in use
// (QGuiApplication::platformName()).
DesktopSession desktopSession(const QProcessEnvironment& environment, QStringView qtPlatformName);

// The session of this process: its environment and the running Qt application's platform.
// Needs the QGuiApplication.
DesktopSession currentDesktopSession();

// Whether a session bus is at hand: its address is given, or it sits at its standard place in the
// runtime folder. Without either, connecting would start a bus tied to the X display
// (dbus-launch), which takes long and outlives this process.
bool sessionBusIsAtHand();

} // namespace vl::platform
