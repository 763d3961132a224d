#include "platform/workspace/running_application.h"

namespace vl::platform {

size_t qHash(const RunningApplication& application, size_t seed)
{
    return qHashMulti(seed, application.pid, application.name, application.bundleIdentifier,
                      application.executableName, application.executablePath, application.windowClass,
                      application.windowInstance);
}

} // namespace vl::platform
