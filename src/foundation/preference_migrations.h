#pragma once

// The launch migrations of the user defaults. An installation's defaults may have been written by
// any earlier version; before the application-wide preferences and the shortcut bindings are
// built, the composition root runs, on the standard user defaults:
//   1. run(steps())                          numbered key renames;
//   2. moveQuickSearchSwitchToSearchTab      one-time, guarded by a marker key;
//   3. copyShowInDockAndSwitcher({})
//   4. removeObsoleteKeys
//   5. addNewCapabilities                    every launch; its result is the enabled set handed to
//                                            ShellPreferences;
//   6. while the shortcut bindings load: addNewCapabilityShortcuts on a stored capability map,
//      then recordKnownCapabilityShortcuts   every launch;
//   7. giveRecordScreenShortcut              one-time, guarded by a marker key.
// runBeforePreferences does steps 1 to 5. Everything the migrations know lives in the user
// defaults; none reports an error: values of the wrong kind count as absent and identifiers that
// name nothing known are dropped. The every-launch steps are idempotent: once the known lists
// hold every identifier, a capability or shortcut the user turned off or cleared stays so.
#include "core/capability.h"
#include "core/plugin_vocabulary.h"
#include "foundation/migration_shortcut_bindings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace vl::platform {
class UserDefaults;
}

namespace vl::foundation::PreferencesMigrations {

// Keys owned by the migrations.
inline const QString preferencesVersionKey = QStringLiteral("preferencesVersion");
inline const QString didMoveQuickSearchSwitchToSearchTabKey = QStringLiteral("didMoveQuickSearchSwitchToSearchTab");
inline const QString didGiveRecordScreenShortcutKey = QStringLiteral("didGiveRecordScreenShortcut");
inline const QString knownCapabilitiesKey = QStringLiteral("knownCapabilities");
inline const QString knownCapabilityShortcutsKey = QStringLiteral("knownCapabilityShortcuts");

struct RenamedKey {
    QString oldKey; // the key an earlier version used
    QString newKey; // the key that replaces it

    friend bool operator==(const RenamedKey&, const RenamedKey&) = default;
};

struct VersionedStep {
    int version = 0;
    std::vector<RenamedKey> renamedKeys;

    friend bool operator==(const VersionedStep&, const VersionedStep&) = default;
};

// The table of numbered steps; empty, so the version run changes nothing.
const std::vector<VersionedStep>& steps();

// Emoji Picker, Translation and Keystrokes: never switched on by the launch step for a user who
// completed onboarding (they chose their capabilities there).
const std::set<core::Capability>& optInCapabilities();

// The capabilities whose registered descriptor is off by default.
std::set<core::Capability> offByDefaultCapabilities();

// Applies the steps above "preferencesVersion" in ascending order: each rename copies the old
// key's value to the new key unless the new key holds one (the old key stays), then the last
// step's version is recorded. Nothing is written when no step is pending.
void run(const std::vector<VersionedStep>& steps, platform::UserDefaults& defaults);

// Once: a user who had turned Quick Search off gets the Search tab hidden and the Command-Space
// takeover flag set instead (Quick Search is always on now).
void moveQuickSearchSwitchToSearchTab(platform::UserDefaults& defaults);

// When the defaults hold no Dock preference, takes the first one found in the older stores.
void copyShowInDockAndSwitcher(const std::vector<const platform::UserDefaults*>& olderStores,
                               platform::UserDefaults& defaults);

// Removes "selectedNotificationChannels" and "plugin.screencast.addsToScreenshots".
void removeObsoleteKeys(platform::UserDefaults& defaults);

// Works out the enabled set at launch: the stored list plus capabilities new to this
// installation (except those the user must opt into), plus the always-on ones, less those this
// system cannot run. Writes "enabledCapabilities" when a list was stored or onboarding is
// complete, and records every capability as known.
std::set<core::Capability> addNewCapabilities(platform::UserDefaults& defaults,
                                              core::PluginCompatibility compatibility);

// With an enabled list: the listed capabilities plus every capability outside the known list
// (Capability's initially known set when there is none) and outside `excluded`. Without one:
// every capability outside `excluded`. Unknown identifiers are dropped.
std::set<core::Capability> mergeEnabledCapabilities(const std::optional<QStringList>& enabled,
                                                    const std::optional<QStringList>& known,
                                                    const std::set<core::Capability>& excluded);

struct NewCapabilityShortcuts {
    ShortcutBindingMap bindings;
    bool changed = false;

    friend bool operator==(const NewCapabilityShortcuts&, const NewCapabilityShortcuts&) = default;
};

// Gives every capability shortcut not yet known to this installation its declared default, unless
// the map already holds a binding with the same key code and modifier mask (display names aside).
NewCapabilityShortcuts addNewCapabilityShortcuts(ShortcutBindingMap bindings, const platform::UserDefaults& defaults);

// Records every capability shortcut as known.
void recordKnownCapabilityShortcuts(platform::UserDefaults& defaults);

// Once: gives the record-screen shortcut its default unless another capability shortcut or a
// window action already uses that combination. The marker is written first, so the step never
// runs again whatever follows.
void giveRecordScreenShortcut(platform::UserDefaults& defaults, MigrationShortcutBindings& bindings);

// The absolute folder paths earlier versions stored for screenshots and recordings, in that order.
QStringList legacyCaptureFolders(const platform::UserDefaults& defaults);

// Steps 1 to 5 of the launch order; returns the enabled set for ShellPreferences.
std::set<core::Capability> runBeforePreferences(platform::UserDefaults& defaults,
                                                core::PluginCompatibility compatibility);

} // namespace vl::foundation::PreferencesMigrations
