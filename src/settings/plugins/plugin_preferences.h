#pragma once

// One capability's view of the preference store, for modules that keep it (Timers does).
#include "core/capability.h"
#include "core/plugin_preference.h"
#include "settings/plugins/plugin_preference_store.h"

namespace vl::settings {

struct PluginPreferences {
    core::Capability capability = core::Capability::quickSearch;
    PluginPreferenceStore* store = nullptr; // shared, never null once made

    core::PluginPreference::Value value(const core::PluginPreference& preference) const
    {
        return store->value(preference, capability);
    }
};

} // namespace vl::settings
