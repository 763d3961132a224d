#include "platform/desktop_session.h"

#include <QFileInfo>
#include <QGuiApplication>

namespace vl::platform {

QString toString(DesktopSession session)
{
    switch (session) {
    case DesktopSession::x11:
        return QStringLiteral("x11");
    case DesktopSession::wayland:
        return QStringLiteral("wayland");
    case DesktopSession::none:
        return QStringLiteral("none");
    }
    return {};
}

DesktopSession desktopSession(const QProcessEnvironment& environment, QStringView qtPlatformName)
{
    // Wayland first: XWayland sets DISPLAY too, and grabs or window lists over it would reach
    // only the X clients of the session.
    if (environment.value(QStringLiteral("XDG_SESSION_TYPE")) == u"wayland"
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return DesktopSession::wayland;
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty() && qtPlatformName == u"xcb")
        return DesktopSession::x11;
    return DesktopSession::none;
}

DesktopSession currentDesktopSession()
{
    return desktopSession(QProcessEnvironment::systemEnvironment(), QGuiApplication::platformName());
}

bool sessionBusIsAtHand()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace vl::platform
