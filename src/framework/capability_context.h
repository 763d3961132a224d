#pragma once

// What every capability module receives each time the application re-applies its state: which
// capabilities are on, the shared services and the facts a module needs, and the capability the
// copy was handed to. A plain value: copying it copies references, never the services, and a
// module keeps nothing of it beyond the call.
//
// Header-only on purpose: capability modules live in libraries below the application shell and
// must be able to use the contract without linking it.
#include "core/capability.h"
#include "core/capability_shortcut.h"
#include "core/permission_readiness_snapshot.h"
#include "core/plugin_vocabulary.h"
#include "core/shortcut_binding.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace vl::foundation {
class GlobalShortcutCoordinator;
}
namespace vl::permissions {
class PermissionCoordinator;
}
namespace vl::quicksearch {
class QuickSearchHosting;
}

namespace vl::app {

class AppPreferences;

// What the capability framework reads of the application's shortcut bindings: the two maps,
// keyed by the raw value of the capability shortcut or window action. The composition root
// hands the context an adapter over the one ShortcutBindings store.
class ShortcutBindingsReading {
public:
    virtual ~ShortcutBindingsReading() = default;
    virtual std::map<QString, core::ShortcutBinding> capabilityShortcuts() const = 0;
    virtual std::map<QString, core::ShortcutBinding> windowShortcuts() const = 0;

    // The current binding of a capability shortcut, looked up by its raw value.
    std::optional<core::ShortcutBinding> capabilityBinding(core::CapabilityShortcut shortcut) const
    {
        const auto map = capabilityShortcuts();
        const auto found = map.find(core::toString(shortcut));
        if (found == map.end())
            return std::nullopt;
        return found->second;
    }
};

struct CapabilityContext {
    using PermissionReadiness = std::function<core::PermissionReadinessSnapshot(const std::set<core::Capability>&)>;

    // The enabled set stored in the shell preferences when the context was built.
    std::set<core::Capability> enabledCapabilities;
    const ShortcutBindingsReading* bindings = nullptr;
    core::PluginCompatibility compatibility;
    foundation::GlobalShortcutCoordinator* shortcuts = nullptr;
    permissions::PermissionCoordinator* permissions = nullptr;
    PermissionReadiness permissionReadiness;
    // None while the application has no Quick Search panel (tests, early start-up).
    quicksearch::QuickSearchHosting* palette = nullptr;
    // This application of the context was caused by a change that arrived through sync.
    bool appliesSyncedChange = false;
    AppPreferences* preferences = nullptr;
    // The capability this copy was handed to; none in the context the model builds.
    std::optional<core::Capability> scope;

    bool isEnabled(core::Capability capability) const { return enabledCapabilities.contains(capability); }

    // A copy handed to one module: the same references, its own scope. The original is unchanged.
    CapabilityContext scopedTo(core::Capability capability) const
    {
        CapabilityContext copy = *this;
        copy.scope = capability;
        return copy;
    }

    // The current binding of a capability shortcut; none without bindings or binding.
    std::optional<core::ShortcutBinding> binding(core::CapabilityShortcut shortcut) const
    {
        if (!bindings)
            return std::nullopt;
        return bindings->capabilityBinding(shortcut);
    }

    core::PermissionReadinessSnapshot readiness(const std::set<core::Capability>& capabilities) const
    {
        if (!permissionReadiness)
            return {};
        return permissionReadiness(capabilities);
    }
};

} // namespace vl::app
