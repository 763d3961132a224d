#include "platform/system_version.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>

namespace vl::platform {

namespace {
constexpr int kLinuxReportedVersion = 15;
std::atomic<int> overridden{0};
} // namespace

int macOSMajorVersion()
{
    if (const int value = overridden.load(); value != 0)
        return value;
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("VL_MACOS_MAJOR_VERSION", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : kLinuxReportedVersion;
}

void overrideMacOSMajorVersion(int version)
{
    overridden.store(version);
}

} // namespace vl::platform
