#pragma once

// The shell reads the crash-reporting types under their shell names; they live with the crash
// reporter.
#include "maintenance/crash_reporting.h"

namespace vl::app {
using maintenance::CrashReportEvent;
using maintenance::CrashReporting;
using maintenance::InertCrashReporting;
} // namespace vl::app
