#include "onboarding/setup_changes.h"

#include "core/permission_model.h"
#include "core/shortcut_display.h"

namespace vl::onboarding {

std::vector<FirstLaunchGuide::Change> setupChanges(const SetupChangesInput& input)
{
    std::vector<FirstLaunchGuide::Change> changes;
    if (input.tookCommandSpace && input.quickSearchBinding) {
        changes.push_back({core::ShortcutDisplay::text(*input.quickSearchBinding) + QStringLiteral(" opens Quick Search"),
                           QStringLiteral("Instead of desktop search. To give it back, turn on desktop search’s "
                                          "shortcut in Settings › Keyboard › Keyboard Shortcuts."),
                           true});
    }
    for (const auto& change : input.pluginChanges) {
        if (change)
            changes.push_back(*change);
    }
    if (input.appSwitcherOnEveryDisplay) {
        changes.push_back({QStringLiteral("Super+Tab shows apps on every display"),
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
                           QStringLiteral("Undo in Settings › Privacy & Security."), false});
    }
    return changes;
}

} // namespace vl::onboarding
