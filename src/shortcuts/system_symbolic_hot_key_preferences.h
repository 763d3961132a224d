#pragma once

// The symbolic hot keys in the system's preference domain ("com.apple.symbolichotkeys", key
// "AppleSymbolicHotKeys"), applied by the system's settings step. On Linux the domain is the
// program's own stand-in store and the settings step only records the request.
#include "shortcuts/symbolic_hot_key_preferences.h"

namespace vl::platform {
class SystemSettingsActivating;
class UserDefaults;
}

namespace vl::shortcuts {

class SystemSymbolicHotKeyPreferences final : public SymbolicHotKeyPreferences {
public:
    static const QString defaultApplicationID; // "com.apple.symbolichotkeys"
    static const QString defaultPreferenceKey; // "AppleSymbolicHotKeys"

    SystemSymbolicHotKeyPreferences(platform::UserDefaults& domain, platform::SystemSettingsActivating& activator,
                                    QString preferenceKey = defaultPreferenceKey);

    // Throws `unreadable` when the key holds nothing or no dictionary.
    HotKeyDictionary readHotKeys() override;
    // Throws `unsynchronized` when the domain cannot be written to disk.
    void writeHotKeys(const HotKeyDictionary& hotKeys) override;
    // Throws `reloadFailed` when the settings step ran and failed; rethrows the step's own error
    // when it could not be started.
    void reloadSystemSettings() override;

    const QString& preferenceKey() const { return m_preferenceKey; }

private:
    platform::UserDefaults& m_domain;
    platform::SystemSettingsActivating& m_activator;
    QString m_preferenceKey;
};

} // namespace vl::shortcuts
