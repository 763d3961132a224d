#include "maintenance/crash_reporting.h"

#include <algorithm>

namespace vl::maintenance {

void InertCrashReporting::start(const std::optional<QString>& destination_, bool sends)
{
    destination = destination_;
    sendsCrashReports = sends;
    isStarted = destination.has_value() && sends;
}

void InertCrashReporting::updateTags(const std::set<core::Capability>& enabledCapabilities)
{
    tags.clear();
    for (const core::Capability capability : enabledCapabilities)
        tags.append(core::toString(capability));
    std::sort(tags.begin(), tags.end());
}

} // namespace vl::maintenance
