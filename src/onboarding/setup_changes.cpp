#include "onboarding/setup_changes.h"

#include "core/permission_model.h"

namespace vl::onboarding {

std::vector<FirstLaunchGuide::Change> setupChanges(const SetupChangesInput& input)
{
    std::vector<FirstLaunchGuide::Change> changes;
    if (input.tookCommandSpace && input.quickSearchBinding) {
        changes.push_back({input.quickSearchBinding->displayName + QStringLiteral(" opens Quick Search"),
                           QStringLiteral("Instead of Spotlight. To give it back, turn on Spotlight’s shortcut in "
                                          "System Settings › Keyboard › Keyboard Shortcuts › Spotlight."),
                           true});
    }
    for (const auto& change : input.pluginChanges) {
        if (change)
            changes.push_back(*change);
    }
    if (input.appSwitcherOnEveryDisplay) {
        changes.push_back({QStringLiteral("⌘Tab shows apps on every display"),
                           QStringLiteral("Undo in Settings › Account."), false});
    }
    std::vector<core::MacPermission> allowed;
    for (core::MacPermission permission : input.requiredPermissions) {
        if (input.missingPermissionsAtStart.contains(core::toString(permission)) && input.isGrantedNow &&
            input.isGrantedNow(permission))
            allowed.push_back(permission);
    }
    if (!allowed.empty()) {
        changes.push_back({QStringLiteral("You allowed ") + core::listText(allowed),
                           QStringLiteral("Undo in System Settings › Privacy & Security."), false});
    }
    return changes;
}

} // namespace vl::onboarding
