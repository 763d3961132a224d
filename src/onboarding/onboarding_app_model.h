#pragma once

// The face of the application model towards the onboarding window, its pages and the Setup
// settings page: the services they show (shell preferences, permission states for the permission
// rows, the permission set-up flow, the conflict detector, the scheduler of the once-a-second
// refresh), the state they read (bindings, readiness, the Spotlight takeover's status, whether set-up
// runs again) and the application-model operations they call (continue, record, apply the plugin
// choices, finish, run again, end the rerun, turn a plugin on or off, open Quick Search, the
// conflicting application of a step, the closing page's changes, a module's set-up card, refresh as
// on activation, open a settings page).
//
// The application model implements it; SimulatedOnboardingAppModel stands in for tests and
// previews. Main thread only.
#include "core/capability.h"
#include "core/capability_shortcut.h"
#include "core/permission_readiness_snapshot.h"
#include "core/shortcut_binding.h"
#include "core/system_settings_page.h"
#include "onboarding/first_launch_guide.h"
#include "onboarding/onboarding_flow.h"
#include "permissions/conflicting_app.h"
#include "shortcuts/spotlight_shortcut_conflict_resolver.h"

#include <QObject>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace vl::foundation {
class ShellPreferences;
}
namespace vl::permissions {
class ConflictDetector;
class PermissionSetupFlow;
} // namespace vl::permissions
namespace vl::settings {
class PermissionStateProviding;
}
namespace vl::support {
class Scheduler;
}

namespace vl::onboarding {

class OnboardingAppModel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // ---- services ------------------------------------------------------------------------------
    virtual foundation::ShellPreferences& shellPreferences() = 0;
    // What the permission rows show and do.
    virtual settings::PermissionStateProviding& permissionStates() = 0;
    virtual permissions::PermissionSetupFlow& permissionSetup() = 0;
    virtual permissions::ConflictDetector& conflicts() = 0;
    // Times the set-up page's once-a-second refresh.
    virtual support::Scheduler& scheduler() = 0;

    // ---- state ---------------------------------------------------------------------------------
    // The current binding of a capability shortcut; none without one.
    virtual std::optional<core::ShortcutBinding> capabilityBinding(core::CapabilityShortcut shortcut) const = 0;
    // The Spotlight takeover's status (the Quick Search step keeps Continue disabled unless it is
    // noConflict).
    virtual shortcuts::SpotlightShortcutConflictStatus spotlightStatus() const = 0;
    // The permissions those capabilities require, the states of all five, and those waiting for
    // a relaunch.
    virtual core::PermissionReadinessSnapshot permissionReadiness(const std::set<core::Capability>& capabilities) const = 0;
    // Set while the user runs set-up again from the settings window.
    virtual bool isRunningSetupAgain() const = 0;

    // ---- operations ----------------------------------------------------------------------------
    // Takes Command-Space from Spotlight for Quick Search (before onboarding completed) and
    // registers its hot key; updates spotlightStatus().
    virtual void takeOverSpotlight() = 0;
    // Restores the saved onboarding (or begins a new run) and records it.
    virtual OnboardingFlow continueSetup() = 0;
    virtual void recordOnboardingProgress(const OnboardingFlow& flow) = 0;
    // Turns every offered plugin on or off to match the chosen set, then re-applies the context.
    virtual void applyPluginChoices(const std::set<core::Capability>& chosen,
                                    const std::vector<core::Capability>& offered) = 0;
    // An always-on plugin stays on.
    virtual void setCapability(core::Capability capability, bool on) = 0;
    // Marks onboarding complete and clears the saved progress.
    virtual void finishSetup() = 0;
    // After onboarding completed and while no rerun goes on: clears the saved progress and starts
    // a rerun; nothing otherwise.
    virtual void runSetupAgain() = 0;
    // Ends a rerun; nothing when none goes on.
    virtual void endSetupRerun() = 0;
    virtual void openQuickSearch() = 0;
    // The running application that clashes with a step: the launcher for quickSearch, the window
    // manager for the Window Manager's set-up, the dictation tool for Dictation's.
    virtual std::optional<permissions::ReferenceApp> runningConflictingApp(const OnboardingStep& step) const = 0;
    // The closing page's changes for the set-up plugins.
    virtual std::vector<FirstLaunchGuide::Change> setupChanges(const std::vector<core::Capability>& plugins) const = 0;
    // The module's onboarding content; null when it has none (or no module is registered).
    virtual std::shared_ptr<const FirstLaunchGuide> setupCard(core::Capability capability) = 0;
    virtual void refreshForActivation() = 0;
    virtual void openSystemSettings(const core::SystemSettingsPage& page) = 0;

Q_SIGNALS:
    void isRunningSetupAgainChanged();
    void spotlightStatusChanged();
    // Bindings, readiness or what a module's guide reports changed.
    void changed();
};

} // namespace vl::onboarding
