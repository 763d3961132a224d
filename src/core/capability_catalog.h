#pragma once

// The process-wide, register-once catalogue of capability declarations. Registered once by the
// process entry before anything asks; every misuse (a second or empty registration, a query
// before registration, an unknown capability, two declarations with one key) is a programming
// error that stops the process. Safe to read from any thread.
#include "core/capability.h"
#include "core/capability_descriptor.h"
#include "core/capability_shortcut.h"
#include "core/mac_permission.h"
#include "core/quick_search_tab.h"
#include "core/settings_section.h"

#include <QHash>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vl::core {

class CapabilityCatalog {
public:
    CapabilityCatalog() = delete;

    static void registerDescriptors(std::vector<CapabilityDescriptor> descriptors); // `register` is a keyword
    static std::vector<CapabilityDescriptor> all();

    static CapabilityDescriptor descriptor(Capability capability);
    static QString title(Capability capability);
    static QString systemImage(Capability capability);
    static const std::set<Capability>& alwaysOn();
    // Whether the capability can be turned on here: this build carries its work and the system
    // is recent enough. The reason when it cannot ("Not available in this version", or the
    // system version it needs).
    static bool isCompatible(Capability capability, int macOSMajorVersion);
    static std::optional<QString> requirementText(Capability capability, int macOSMajorVersion);
    // The union over the set of each capability's required permissions less f(capability), in
    // case order. f is called once per member.
    static std::vector<MacPermission> requiredPermissions(
        const std::set<Capability>& capabilities,
        const std::function<std::set<MacPermission>(Capability)>& leaveOut);

    // Derived tables, each built once on first use.
    static const QHash<Capability, CapabilityDescriptor>& descriptorsByCapability();
    static std::optional<std::pair<Capability, CapabilityTab>> tabRegistration(const QuickSearchTab& tab);
    static const std::vector<CapabilityTab>& orderedTabs();
    static std::optional<Capability> sectionOwner(const SettingsSection& section);
    static const std::vector<SettingsSection>& pluginSections();
    static std::optional<std::pair<Capability, PluginShortcut>> shortcutDeclaration(CapabilityShortcut id);

    // Tests only: forget the registration and every derived table, so a test can register its
    // own fixture. Never called by the program.
    static void resetForTesting();
};

} // namespace vl::core
