#pragma once

// The shell reads the update types under their shell names; they live with the update subsystem.
#include "maintenance/update_status.h"

namespace vl::app {
using maintenance::DisabledUpdateController;
using maintenance::InertWhatsNewPresenter;
using maintenance::UpdateControlling;
using maintenance::UpdateInstallationSafetyPolicy;
using maintenance::UpdateSnapshot;
using maintenance::UpdateStatus;
using maintenance::WhatsNewPresenting;
} // namespace vl::app
