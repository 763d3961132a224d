#pragma once

// The shell orders its release notes with the update subsystem's versions.
#include "maintenance/release_version.h"

namespace vl::app {
using maintenance::ReleaseVersion;
} // namespace vl::app
