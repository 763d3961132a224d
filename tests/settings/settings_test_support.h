#pragma once

// Shared pieces of the settings tests: the fixture catalogue's preferences by key, and a user
// defaults domain in a temporary folder.
#include "core/capability.h"
#include "core/capability_catalog.h"
#include "core/plugin_preference.h"
#include "platform/user_defaults.h"

#include <QTemporaryDir>

#include <memory>

namespace vl::test {

// The declared preference `key` of the capability in the registered catalogue.
inline vl::core::PluginPreference declaredPreference(vl::core::Capability capability, const QString& key)
{
    for (const auto& preference : vl::core::CapabilityCatalog::descriptor(capability).preferences) {
        if (preference.key == key)
            return preference;
    }
    return {};
}

// A user defaults domain of its own, in a folder removed with the object.
struct TemporaryDefaults {
    QTemporaryDir folder;
    std::unique_ptr<vl::platform::UserDefaults> defaults =
        std::make_unique<vl::platform::UserDefaults>(folder.filePath(QStringLiteral("app.vellumet.json")));

    vl::platform::UserDefaults& operator*() { return *defaults; }
    vl::platform::UserDefaults* operator->() { return defaults.get(); }
};

} // namespace vl::test
