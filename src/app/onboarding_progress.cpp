#include "app/onboarding_progress.h"

#include "core/permission_authorization_state.h"
#include "core/permission_model.h"

#include <vector>

namespace vl::app {

QString toString(ReferenceApp app)
{
    switch (app) {
    case ReferenceApp::alfred: return QStringLiteral("com.runningwithcrayons.Alfred");
    case ReferenceApp::rectangle: return QStringLiteral("com.knollsoft.Rectangle");
    case ReferenceApp::superwhisper: return QStringLiteral("com.superduper.superwhisper");
    }
    return {};
}

namespace OnboardingProgress {

QString setUpStep(core::Capability capability)
{
    return QStringLiteral("setUp.") + core::toString(capability);
}

std::optional<ReferenceApp> clashingApp(const QString& step)
{
    if (step == quickSearchStep)
        return ReferenceApp::alfred;
    if (step == setUpStep(core::Capability::windowManagement))
        return ReferenceApp::rectangle;
    if (step == setUpStep(core::Capability::dictation))
        return ReferenceApp::superwhisper;
    return std::nullopt;
}

std::optional<ReferenceApp> runningConflictingApp(const QString& step, const std::set<QString>& runningBundleIdentifiers)
{
    const auto app = clashingApp(step);
    if (!app || !runningBundleIdentifiers.contains(toString(*app)))
        return std::nullopt;
    return app;
}

SetupChange commandSpaceChange(const QString& quickSearchShortcutName)
{
    return {quickSearchShortcutName + QStringLiteral(" opens Quick Search"),
            QStringLiteral("Instead of Spotlight. To give it back, turn on Spotlight’s shortcut in System Settings › "
                           "Keyboard › Keyboard Shortcuts › Spotlight."),
            true};
}

SetupChange appSwitcherChange()
{
    return {QStringLiteral("⌘Tab shows apps on every display"), QStringLiteral("Undo in Settings › Account."), false};
}

std::optional<SetupChange> allowedPermissionsChange(const QStringList& missingAtStart,
                                                    const core::PermissionReadinessSnapshot& readiness)
{
    std::set<core::MacPermission> missing;
    for (const QString& identifier : missingAtStart) {
        if (const auto permission = core::macPermissionFromString(identifier))
            missing.insert(*permission);
    }
    std::vector<core::MacPermission> allowed;
    for (const core::MacPermission permission : readiness.requiredPermissions) {
        if (missing.contains(permission) && core::isGranted(readiness.state(permission)))
            allowed.push_back(permission);
    }
    if (allowed.empty())
        return std::nullopt;
    return SetupChange{QStringLiteral("You allowed ") + core::listText(allowed),
                       QStringLiteral("Undo in System Settings › Privacy & Security."), false};
}

} // namespace OnboardingProgress

} // namespace vl::app
