#pragma once

// What the composition root makes of this subsystem: the update controller for the running
// installation and the crash reporter.
#include "maintenance/crash_reporting.h"
#include "maintenance/update_status.h"

#include <memory>

namespace vl::platform {
class BundleInfo;
class UserDefaults;
} // namespace vl::platform

namespace vl::support {
class Scheduler;
}

namespace vl::maintenance {

// How the running copy was installed, from the bundle's "VLInstallation": "user" (a per-user
// installation that updates itself), "package" (the package manager updates it), else a build
// tree.
enum class InstallationKind { buildTree, user, package };
InstallationKind installationKind(const platform::BundleInfo& bundle);

// The update controller: a per-user installation with a usable feed and key gets the real one;
// a package "Updates come from the package manager"; anything else "Update service is not
// configured".
std::shared_ptr<UpdateControlling> makeUpdateController(const platform::BundleInfo& bundle,
                                                        UpdateInstallationSafetyPolicy& policy);

class UpdateReminder;

// The restart reminder over the updater's snapshot, safe while no critical operation runs, with
// the prompt window when `showsPrompt` (else nothing is shown). None for a disabled updater.
std::shared_ptr<UpdateReminder> makeUpdateReminder(std::shared_ptr<UpdateControlling> updater, bool showsPrompt,
                                                   support::Scheduler& scheduler);

// The crash reporter of the process, over the standard cache folder and user defaults.
std::shared_ptr<CrashReporting> makeCrashReporting(const platform::BundleInfo& bundle, platform::UserDefaults& defaults);

// At the very start of a per-user installation: counts the start of a new version (unless its
// launcher did), and replaces the process with the previous version when the new one twice
// failed to reach ready.
void noteInstallationStart(const platform::BundleInfo& bundle, char** argv);
// The running version reached ready.
void confirmInstallationReady(const platform::BundleInfo& bundle);

} // namespace vl::maintenance
