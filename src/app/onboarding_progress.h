#pragma once

// The rules of onboarding progress that the application model applies: which outside
// application clashes with which onboarding step, and the system changes the set-up made, which
// its last page lists. The model (AppModel) holds the operations; this file holds their rules.
#include "core/capability.h"
#include "core/mac_permission.h"
#include "core/permission_readiness_snapshot.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <set>

namespace vl::app {

// One line of the set-up's closing page: a change the set-up made and how to undo it.
struct SetupChange {
    QString title;
    QString detail;
    bool opensKeyboardShortcuts = false;

    friend bool operator==(const SetupChange&, const SetupChange&) = default;
};

// Known outside applications that do what one onboarding step sets up.
enum class ReferenceApp { alfred, rectangle, superwhisper };

constexpr std::array<ReferenceApp, 3> allCasesOf(ReferenceApp)
{
    return {ReferenceApp::alfred, ReferenceApp::rectangle, ReferenceApp::superwhisper};
}
// The bundle identifier, which is the raw value.
QString toString(ReferenceApp app);

namespace OnboardingProgress {

// The step identifiers as onboarding stores them in the set-up progress.
inline const QString quickSearchStep = QStringLiteral("quickSearch");
QString setUpStep(core::Capability capability); // "setUp." + the capability's identifier

// The outside application that clashes with the step: Alfred with Quick Search, Rectangle with
// the set-up of Window Manager, superwhisper with the set-up of Dictation; none for other steps.
std::optional<ReferenceApp> clashingApp(const QString& step);
// That application when one of the running bundle identifiers is its own.
std::optional<ReferenceApp> runningConflictingApp(const QString& step, const std::set<QString>& runningBundleIdentifiers);

// "<shortcut> opens Quick Search", when the set-up took Command-Space.
SetupChange commandSpaceChange(const QString& quickSearchShortcutName);
// "⌘Tab shows apps on every display".
SetupChange appSwitcherChange();
// The permissions that were missing when onboarding started and are granted now, in the order
// the snapshot requires them; none when there are none. Identifiers that name no permission are
// skipped.
std::optional<SetupChange> allowedPermissionsChange(const QStringList& missingAtStart,
                                                    const core::PermissionReadinessSnapshot& readiness);

} // namespace OnboardingProgress

} // namespace vl::app
