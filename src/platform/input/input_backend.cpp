#include "platform/input/input_backend.h"

namespace vl::platform {

QString toString(InputBackendKind kind)
{
    switch (kind) {
    case InputBackendKind::x11:
        return QStringLiteral("x11");
    case InputBackendKind::inert:
        return QStringLiteral("inert");
    case InputBackendKind::simulated:
        return QStringLiteral("simulated");
    }
    return {};
}

InputBackendKind inputBackendKind(DesktopSession session)
{
    switch (session) {
    case DesktopSession::x11:
        return InputBackendKind::x11;
    case DesktopSession::wayland:
        return InputBackendKind::inert;
    case DesktopSession::none:
        break;
    }
    return InputBackendKind::simulated;
}

} // namespace vl::platform
