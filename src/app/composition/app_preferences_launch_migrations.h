#pragma once

// The launch sequence that brings stored settings of older versions up to date before any
// preference object reads the user defaults, and the one migration that belongs to the shell:
// folding the retired capability "screencast" into ScreenGrabs ("screenshotTools").
//
// Nothing here fails: a value of the wrong kind counts as missing, and a step that cannot go on
// leaves the defaults as they were.
#include "core/capability.h"
#include "core/plugin_vocabulary.h"

#include <QString>

#include <functional>
#include <set>

namespace vl::platform {
class UserDefaults;
}
namespace vl::shortcuts {
class ShortcutDecodeReporting;
}

namespace vl::app::LaunchPreferenceMigrations {

inline const QString retiredScreencast = QStringLiteral("screencast");
inline const QString copiesScreenshotsToClipboardKey = QStringLiteral("copiesScreenshotsToClipboard");

// Merges the application-usage record under the old key into the one under the new key. Quick
// Search's usage store provides it; empty while that store does not exist.
using MergeUsageRecord = std::function<void(const QString& oldKey, const QString& newKey)>;

// The fold. While "screencast" is a known capability the usage record "command:screencast" is
// merged into "command:screenshotTools"; once, when "screencast" is enabled and ScreenGrabs is
// not, the screenshot shortcuts still at their defaults are dropped from the stored map, the
// copy-to-clipboard switch is turned off and "screenshotTools" joins the sorted enabled list.
// A stored map that is not data or does not decode is reported under the stage "screencastFold"
// (when a reporter is given) and replaced by the default capability shortcuts.
void foldScreencastIntoScreenGrabs(platform::UserDefaults& defaults, const MergeUsageRecord& mergeUsageRecord,
                                   shortcuts::ShortcutDecodeReporting* reporter = nullptr);

// The whole sequence: the fold, then the numbered and one-time migrations, the obsolete keys and
// the new capabilities. Returns the enabled set for the shell preferences.
std::set<core::Capability> run(platform::UserDefaults& defaults, core::PluginCompatibility compatibility,
                               const MergeUsageRecord& mergeUsageRecord,
                               shortcuts::ShortcutDecodeReporting* reporter = nullptr);

} // namespace vl::app::LaunchPreferenceMigrations
