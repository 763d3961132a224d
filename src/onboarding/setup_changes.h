#pragma once

// The list "What changed" of the onboarding's closing page: what set-up changed on the system,
// each with how to undo it. The application model builds it from its state through this one
// function, so the rows and their order live in one place:
// 1. Command-Space taken from Spotlight (when set-up took it and Quick Search has a binding);
// 2. each set-up plugin's own change, in the plugins' order;
// 3. the app switcher shown on every display;
// 4. the permissions the set-up plugins require that were missing when set-up began and are
//    granted now.
#include "core/mac_permission.h"
#include "core/shortcut_binding.h"
#include "onboarding/first_launch_guide.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vl::onboarding {

struct SetupChangesInput {
    bool tookCommandSpace = false;
    std::optional<core::ShortcutBinding> quickSearchBinding;
    // The set-up plugins' changes, in the plugins' order (none for a plugin without one).
    std::vector<std::optional<FirstLaunchGuide::Change>> pluginChanges;
    bool appSwitcherOnEveryDisplay = false;
    // What the set-up plugins require, in permission order.
    std::vector<core::MacPermission> requiredPermissions;
    // Identifiers of the permissions missing when set-up began.
    QStringList missingPermissionsAtStart;
    std::function<bool(core::MacPermission)> isGrantedNow;
};

std::vector<FirstLaunchGuide::Change> setupChanges(const SetupChangesInput& input);

} // namespace vl::onboarding
