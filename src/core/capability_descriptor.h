#pragma once

// The complete, static declaration of one capability, and the value types it is made of that
// belong to the capability model itself (tab, settings page, critical operation).
#include "core/capability.h"
#include "core/mac_permission.h"
#include "core/plugin_preference.h"
#include "core/plugin_vocabulary.h"
#include "core/quick_search_key_action.h"
#include "core/quick_search_tab.h"
#include "core/settings_section.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vl::core {

struct CapabilityTab {
    // Default position among the tabs: a number, or after all numbered tabs.
    struct Placement {
        std::optional<int> position; // empty: afterTheOthers

        static Placement at(int number) { return Placement{number}; }
        static Placement afterTheOthers() { return Placement{std::nullopt}; }
        bool isAfterTheOthers() const { return !position.has_value(); }

        friend bool operator==(const Placement&, const Placement&) = default;
        // Every position before afterTheOthers; positions by number; afterTheOthers before nothing.
        friend bool operator<(const Placement& a, const Placement& b);
    };

    QuickSearchTab tab;
    QString name;
    Placement placement = Placement::afterTheOthers();
    QString systemImage;
    QString prompt;
    std::optional<QString> primaryActionTitle;
    std::vector<QuickSearchKeyAction> secondaryActions;
    QuickSearchClickAction clickAction = QuickSearchClickAction::acts;
    std::optional<Capability> dataSource;
    bool listsRecordings = false;

    friend bool operator==(const CapabilityTab&, const CapabilityTab&) = default;
};

size_t qHash(const CapabilityTab::Placement& placement, size_t seed = 0);

struct CapabilitySettingsPage {
    SettingsSection section;
    QString summary;
    std::optional<QString> disableExplanation;
    std::optional<QString> disableExplanationWithoutRecording;

    friend bool operator==(const CapabilitySettingsPage&, const CapabilitySettingsPage&) = default;

    // The explanation for a system of the given major version.
    std::optional<QString> currentDisableExplanation(int macOSMajorVersion) const;
};

struct ApplicationCriticalOperation {
    QString id;
    std::optional<QString> quitReason;
    // What quitting does to work that is finished and kept on quit, said after its reason in the
    // quit question; none for work that quitting loses.
    std::optional<QString> quitOutcome;

    friend bool operator==(const ApplicationCriticalOperation&, const ApplicationCriticalOperation&) = default;
};

size_t qHash(const ApplicationCriticalOperation& operation, size_t seed = 0);

struct CapabilityDescriptor {
    Capability capability = Capability::quickSearch;
    QString title;
    QString systemImage;
    PluginTint tint = PluginTint::blue;
    std::set<MacPermission> requiredPermissions;
    std::set<Capability> dependencies;
    std::optional<CapabilityTab> paletteTab;
    std::optional<CapabilitySettingsPage> settingsPage;
    std::vector<ApplicationCriticalOperation> criticalOperations;
    std::optional<QStringList> searchKeywords;
    std::vector<PluginAction> actions;
    PluginCategory category = PluginCategory::productivity;
    PluginPublisher publisher = PluginPublisher::vellumet;
    std::vector<PluginShortcut> declaredShortcuts;
    std::vector<PluginPermissionUse> permissionUses;
    std::vector<PluginPreference> preferences;
    std::vector<PluginOptionalPermission> optionalPermissions;
    std::vector<PluginPermissionUse> manifestOnlyPermissionUses;
    std::vector<PluginOptionalPermission> manifestOnlyOptionalPermissions;
    bool isOnByDefault = true;
    std::optional<int> minimumMacOS;
    bool isAlwaysOn = false;
    QStringList syncedSettings;
    // Whether this build carries the capability's work. One that does not is listed as not
    // available: it cannot be turned on, so it registers no keys and adds no tab.
    bool isAvailable = true;

    friend bool operator==(const CapabilityDescriptor&, const CapabilityDescriptor&) = default;

    Capability id() const { return capability; }

    std::vector<CapabilityShortcut> shortcutIDs() const;
    std::optional<QString> letsText(MacPermission permission) const;
    // "Lets " + letsText + "."; empty when there is no use.
    std::optional<QString> permissionSentence(MacPermission permission) const;
    std::vector<PluginPreference> topPreferences() const;
    // Non-top preferences grouped by their group title, groups in order of first member.
    std::vector<std::pair<QString, std::vector<PluginPreference>>> preferenceGroups() const;

    // The manifest: a JSON description of the capability for readers outside the process.
    // Reads the catalogue for the tab's default position.
    QJsonValue toJson() const;
};

// One sentence saying what all registered capabilities use the permission for ("" when none).
QString usesSummary(MacPermission permission);

// The seven capabilities enabled on a fresh installation of the product's default set.
const std::set<Capability>& defaultCapabilitySet();

} // namespace vl::core
