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

InputBackendKind chooseInputBackendKind(const QString& display, const QString& waylandDisplay)
{
    if (!display.isEmpty())
        return InputBackendKind::x11;
    if (!waylandDisplay.isEmpty())
        return InputBackendKind::inert;
    return InputBackendKind::simulated;
}

} // namespace vl::platform
