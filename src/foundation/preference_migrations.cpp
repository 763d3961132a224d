#include "foundation/preference_migrations.h"

#include "core/capability_catalog.h"
#include "core/capability_shortcut_declarations.h"
#include "core/quick_search_tab.h"
#include "foundation/shell_preferences.h"
#include "foundation/sorted_identifiers.h"
#include "platform/user_defaults.h"

#include <algorithm>

namespace vl::foundation::PreferencesMigrations {

using core::Capability;
using core::CapabilityShortcut;
using core::ShortcutBinding;

namespace {

const QString kScreenshotsFolderKey = QStringLiteral("screengrabs.screenshotsFolder");
const QString kRecordingsFolderKey = QStringLiteral("screengrabs.recordingsFolder");

// Conflicts are about the keys pressed; the display name is only how they are shown.
bool sameKeys(const ShortcutBinding& a, const ShortcutBinding& b)
{
    return a.keyCode == b.keyCode && a.modifiers == b.modifiers;
}

std::set<Capability> parseCapabilities(const QStringList& identifiers)
{
    std::set<Capability> result;
    for (const QString& text : identifiers) {
        if (auto capability = core::capabilityFromString(text))
            result.insert(*capability);
    }
    return result;
}

std::set<Capability> allCapabilities()
{
    const auto cases = support::allCases<Capability>();
    return {cases.begin(), cases.end()};
}

} // namespace

const std::vector<VersionedStep>& steps()
{
    static const std::vector<VersionedStep> table;
    return table;
}

const std::set<Capability>& optInCapabilities()
{
    static const std::set<Capability> set{Capability::emojiPicker, Capability::translation, Capability::keystrokes};
    return set;
}

std::set<Capability> offByDefaultCapabilities()
{
    std::set<Capability> result;
    for (Capability capability : support::allCases<Capability>()) {
        if (!core::CapabilityCatalog::descriptor(capability).isOnByDefault)
            result.insert(capability);
    }
    return result;
}

void run(const std::vector<VersionedStep>& steps, platform::UserDefaults& defaults)
{
    const qint64 applied = defaults.integerValue(preferencesVersionKey);
    std::vector<VersionedStep> pending;
    std::copy_if(steps.begin(), steps.end(), std::back_inserter(pending),
                 [&](const VersionedStep& step) { return step.version > applied; });
    if (pending.empty())
        return;
    std::stable_sort(pending.begin(), pending.end(),
                     [](const VersionedStep& a, const VersionedStep& b) { return a.version < b.version; });
    for (const VersionedStep& step : pending) {
        for (const RenamedKey& rename : step.renamedKeys) {
            if (defaults.contains(rename.newKey))
                continue;
            if (auto value = defaults.object(rename.oldKey))
                defaults.set(rename.newKey, *value);
        }
    }
    defaults.set(preferencesVersionKey, pending.back().version);
}

void moveQuickSearchSwitchToSearchTab(platform::UserDefaults& defaults)
{
    if (defaults.boolValue(didMoveQuickSearchSwitchToSearchTabKey))
        return;
    const auto enabled = defaults.stringArray(ShellPreferences::enabledCapabilitiesKey);
    if (enabled && !enabled->contains(toString(Capability::quickSearch))) {
        std::set<core::QuickSearchTab> hidden = ShellPreferences::readHiddenTabs(defaults);
        hidden.insert(core::QuickSearchTab::search());
        // The Shortcut Coach tab's visibility is kept under "showsHotkeysTab", never in the list.
        hidden.erase(core::QuickSearchTab{toString(Capability::keyboardShortcutter)});
        defaults.set(ShellPreferences::hiddenTabsKey,
                     sortedIdentifiers(hidden, [](const core::QuickSearchTab& tab) { return tab.rawValue; }));
        defaults.set(ShellPreferences::takesCommandSpaceFromSpotlightOnLaunchKey, true);
    }
    defaults.set(didMoveQuickSearchSwitchToSearchTabKey, true);
}

void copyShowInDockAndSwitcher(const std::vector<const platform::UserDefaults*>& olderStores,
                               platform::UserDefaults& defaults)
{
    const QString& key = ShellPreferences::showInDockAndSwitcherKey;
    if (defaults.contains(key))
        return;
    for (const platform::UserDefaults* older : olderStores) {
        if (older && older->contains(key)) {
            defaults.set(key, older->boolValue(key));
            return;
        }
    }
}

void removeObsoleteKeys(platform::UserDefaults& defaults)
{
    for (const QString& key :
         {QStringLiteral("selectedNotificationChannels"), QStringLiteral("plugin.screencast.addsToScreenshots")}) {
        // Only a key that is there is removed, so a launch that finds nothing to do asks for no write.
        if (defaults.contains(key))
            defaults.remove(key);
    }
}

std::set<Capability> addNewCapabilities(platform::UserDefaults& defaults, core::PluginCompatibility compatibility)
{
    const auto enabled = defaults.stringArray(ShellPreferences::enabledCapabilitiesKey);
    const auto known = defaults.stringArray(knownCapabilitiesKey);
    const bool onboarded = defaults.boolValue(ShellPreferences::didCompleteOnboardingKey);

    std::set<Capability> result =
        mergeEnabledCapabilities(enabled, known, onboarded ? optInCapabilities() : offByDefaultCapabilities());
    const std::set<Capability>& alwaysOn = core::CapabilityCatalog::alwaysOn();
    result.insert(alwaysOn.begin(), alwaysOn.end());
    std::erase_if(result, [&](Capability c) {
        return !core::CapabilityCatalog::isCompatible(c, compatibility.macOSMajorVersion);
    });

    const auto identifier = [](Capability c) { return toString(c); };
    // A fresh installation keeps no list until onboarding or the user decides: the defaults may
    // still change under it.
    if (enabled || onboarded)
        defaults.set(ShellPreferences::enabledCapabilitiesKey, sortedIdentifiers(result, identifier));
    defaults.set(knownCapabilitiesKey, sortedIdentifiers(support::allCases<Capability>(), identifier));
    return result;
}

std::set<Capability> mergeEnabledCapabilities(const std::optional<QStringList>& enabled,
                                              const std::optional<QStringList>& known,
                                              const std::set<Capability>& excluded)
{
    std::set<Capability> result;
    if (!enabled) {
        for (Capability c : allCapabilities()) {
            if (!excluded.contains(c))
                result.insert(c);
        }
        return result;
    }
    result = parseCapabilities(*enabled);
    const std::set<Capability> knownSet = known ? parseCapabilities(*known) : core::initiallyKnownCapabilities();
    for (Capability c : allCapabilities()) {
        if (!knownSet.contains(c) && !excluded.contains(c))
            result.insert(c);
    }
    return result;
}

NewCapabilityShortcuts addNewCapabilityShortcuts(ShortcutBindingMap bindings, const platform::UserDefaults& defaults)
{
    std::set<CapabilityShortcut> known;
    if (const auto identifiers = defaults.stringArray(knownCapabilityShortcutsKey)) {
        for (const QString& text : *identifiers) {
            if (auto shortcut = core::capabilityShortcutFromString(text))
                known.insert(*shortcut);
        }
    } else {
        known = core::initiallyKnownCapabilityShortcuts();
    }

    bool changed = false;
    for (CapabilityShortcut shortcut : support::allCases<CapabilityShortcut>()) {
        if (known.contains(shortcut))
            continue;
        const std::optional<ShortcutBinding> preset = core::defaultBinding(shortcut);
        if (!preset)
            continue;
        const bool taken = std::any_of(bindings.begin(), bindings.end(),
                                       [&](const auto& entry) { return sameKeys(entry.second, *preset); });
        if (taken)
            continue;
        bindings.insert_or_assign(toString(shortcut), *preset);
        changed = true;
    }
    return {std::move(bindings), changed};
}

void recordKnownCapabilityShortcuts(platform::UserDefaults& defaults)
{
    defaults.set(knownCapabilityShortcutsKey, sortedIdentifiers(support::allCases<CapabilityShortcut>(),
                                                                [](CapabilityShortcut s) { return toString(s); }));
}

void giveRecordScreenShortcut(platform::UserDefaults& defaults, MigrationShortcutBindings& bindings)
{
    if (defaults.boolValue(didGiveRecordScreenShortcutKey))
        return;
    defaults.set(didGiveRecordScreenShortcutKey, true);

    const std::optional<ShortcutBinding> preset = core::defaultBinding(CapabilityShortcut::screencast);
    if (!preset)
        return;
    const QString screencast = toString(CapabilityShortcut::screencast);
    const ShortcutBindingMap capability = bindings.capabilityShortcuts();
    if (const auto current = capability.find(screencast); current != capability.end() && sameKeys(current->second, *preset))
        return;
    const auto usesPreset = [&](const auto& entry) { return sameKeys(entry.second, *preset); };
    for (const auto& entry : capability) {
        if (entry.first != screencast && usesPreset(entry))
            return;
    }
    const ShortcutBindingMap window = bindings.windowShortcuts();
    if (std::any_of(window.begin(), window.end(), usesPreset))
        return;
    bindings.setCapabilityBinding(*preset, CapabilityShortcut::screencast);
}

QStringList legacyCaptureFolders(const platform::UserDefaults& defaults)
{
    QStringList folders;
    for (const QString& key : {kScreenshotsFolderKey, kRecordingsFolderKey}) {
        const std::optional<QString> path = defaults.string(key);
        if (path && path->startsWith(QLatin1Char('/')))
            folders.append(*path);
    }
    return folders;
}

std::set<Capability> runBeforePreferences(platform::UserDefaults& defaults, core::PluginCompatibility compatibility)
{
    run(steps(), defaults);
    moveQuickSearchSwitchToSearchTab(defaults);
    copyShowInDockAndSwitcher({}, defaults);
    removeObsoleteKeys(defaults);
    return addNewCapabilities(defaults, compatibility);
}

} // namespace vl::foundation::PreferencesMigrations
