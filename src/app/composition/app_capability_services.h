#pragma once

// The shared services every capability's factory receives, built once by the composition root
// over the composition record and the shell's parts: the desktop's, simulated or inert backends
// as the record reaches the desktop, and closures that lead to the application model through the
// cell (they do nothing before the model exists and after it is gone).
#include "framework/capability_services.h"

#include <QPointer>

#include <memory>

namespace vl::app {

class AppModel;
struct AppComposition;
struct AppModelParts;

CapabilityServices makeCapabilityServices(const AppComposition& record, const AppModelParts& parts,
                                          std::shared_ptr<QPointer<AppModel>> cell);

} // namespace vl::app
