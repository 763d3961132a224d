#include "platform/workspace/linux/desktop_workspace.h"

#include "platform/workspace/inert_workspace.h"
#include "platform/workspace/linux/x11_workspace.h"

namespace vl::platform {

std::unique_ptr<Workspace> makeDesktopWorkspace(DesktopSession session, const QProcessEnvironment& environment,
                                                QObject* parent)
{
    switch (session) {
    case DesktopSession::wayland:
        return std::make_unique<InertWorkspace>(parent);
    case DesktopSession::x11:
        return X11Workspace::connect(environment.value(QStringLiteral("DISPLAY")), ApplicationResolver(), parent);
    case DesktopSession::none:
        break;
    }
    return nullptr;
}

} // namespace vl::platform
