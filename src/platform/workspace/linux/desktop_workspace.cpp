#include "platform/workspace/linux/desktop_workspace.h"

#include "platform/workspace/inert_workspace.h"
#include "platform/workspace/linux/x11_workspace.h"

namespace vl::platform {

DesktopSessionKind desktopSessionKind(const QProcessEnvironment& environment)
{
    const QString type = environment.value(QStringLiteral("XDG_SESSION_TYPE"));
    if (type == u"x11")
        return environment.value(QStringLiteral("DISPLAY")).isEmpty() ? DesktopSessionKind::none
                                                                       : DesktopSessionKind::x11;
    if (type == u"wayland" || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return DesktopSessionKind::wayland;
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty())
        return DesktopSessionKind::x11;
    return DesktopSessionKind::none;
}

std::unique_ptr<Workspace> makeDesktopWorkspace(const QProcessEnvironment& environment, QObject* parent)
{
    switch (desktopSessionKind(environment)) {
    case DesktopSessionKind::wayland:
        return std::make_unique<InertWorkspace>(parent);
    case DesktopSessionKind::x11:
        return X11Workspace::connect(environment.value(QStringLiteral("DISPLAY")), ApplicationResolver(), parent);
    case DesktopSessionKind::none:
        break;
    }
    return nullptr;
}

} // namespace vl::platform
