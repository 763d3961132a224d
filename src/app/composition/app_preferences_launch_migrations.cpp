#include "app/composition/app_preferences_launch_migrations.h"

#include "core/capability_shortcut.h"
#include "core/capability_shortcut_declarations.h"
#include "foundation/migration_shortcut_bindings.h"
#include "foundation/preference_migrations.h"
#include "foundation/shell_preferences.h"
#include "platform/user_defaults.h"
#include "shortcuts/shortcut_bindings.h"
#include "shortcuts/shortcut_decode_reporting.h"
#include "support/coding.h"

#include <algorithm>

namespace vl::app::LaunchPreferenceMigrations {

using foundation::StoredMigrationShortcutBindings;

namespace {

// The stored capability map as the shortcut bindings read it, reported under the fold's stage.
std::optional<foundation::ShortcutBindingMap> loadCapabilityMap(const platform::UserDefaults& defaults,
                                                                shortcuts::ShortcutDecodeReporting* reporter)
{
    using shortcuts::ShortcutDecodeCategory;
    using shortcuts::ShortcutDecodeStage;
    const auto stored = defaults.object(StoredMigrationShortcutBindings::capabilityShortcutsKey);
    if (!stored)
        return std::nullopt;
    const std::optional<QByteArray> data = stored->asData();
    if (!data) {
        if (reporter)
            reporter->report(ShortcutDecodeStage::screencastFold, ShortcutDecodeCategory::notData);
        return std::nullopt;
    }
    try {
        auto map = support::decodeJson<foundation::ShortcutBindingMap>(*data);
        std::erase_if(map, [](const auto& entry) { return !foundation::isAcceptableStoredBinding(entry.second); });
        return map;
    } catch (const std::exception& error) {
        if (reporter)
            reporter->report(ShortcutDecodeStage::screencastFold, shortcuts::decodeCategory(error));
        return std::nullopt;
    }
}

} // namespace

void foldScreencastIntoScreenGrabs(platform::UserDefaults& defaults, const MergeUsageRecord& mergeUsageRecord,
                                   shortcuts::ShortcutDecodeReporting* reporter)
{
    const QString screenGrabs = core::toString(core::Capability::screenshotTools);
    const auto known = defaults.stringArray(foundation::PreferencesMigrations::knownCapabilitiesKey);
    if (!known || !known->contains(retiredScreencast))
        return;
    if (mergeUsageRecord)
        mergeUsageRecord(QStringLiteral("command:") + retiredScreencast, QStringLiteral("command:") + screenGrabs);

    const QString enabledKey = foundation::ShellPreferences::enabledCapabilitiesKey;
    auto enabled = defaults.stringArray(enabledKey);
    if (!enabled || !enabled->contains(retiredScreencast) || enabled->contains(screenGrabs))
        return;

    auto map = loadCapabilityMap(defaults, reporter).value_or(shortcuts::ShortcutBindings::defaultCapabilityShortcuts());
    using S = core::CapabilityShortcut;
    for (const S shortcut : {S::screenshotScreen, S::screenshotScreenAndEdit, S::screenshotAreaAndEdit}) {
        const auto declared = core::defaultBinding(shortcut);
        const auto found = map.find(core::toString(shortcut));
        if (declared && found != map.end() && found->second.keyCode == declared->keyCode
            && found->second.modifiers == declared->modifiers)
            map.erase(found);
    }
    try {
        defaults.set(StoredMigrationShortcutBindings::capabilityShortcutsKey, support::encodeJson(map));
    } catch (const support::EncodingError&) {
        // The stored map keeps its old state; the rest of the fold still applies.
    }
    defaults.set(copiesScreenshotsToClipboardKey, false);
    enabled->append(screenGrabs);
    std::sort(enabled->begin(), enabled->end());
    defaults.set(enabledKey, *enabled);
}

std::set<core::Capability> run(platform::UserDefaults& defaults, core::PluginCompatibility compatibility,
                               const MergeUsageRecord& mergeUsageRecord, shortcuts::ShortcutDecodeReporting* reporter)
{
    foldScreencastIntoScreenGrabs(defaults, mergeUsageRecord, reporter);
    return foundation::PreferencesMigrations::runBeforePreferences(defaults, compatibility);
}

} // namespace vl::app::LaunchPreferenceMigrations
