#include "shortcuts/system_symbolic_hot_key_preferences.h"

#include "platform/system_shortcuts/system_settings_activating.h"
#include "platform/user_defaults.h"

namespace vl::shortcuts {

const QString SystemSymbolicHotKeyPreferences::defaultApplicationID = QStringLiteral("com.apple.symbolichotkeys");
const QString SystemSymbolicHotKeyPreferences::defaultPreferenceKey = QStringLiteral("AppleSymbolicHotKeys");

SystemSymbolicHotKeyPreferences::SystemSymbolicHotKeyPreferences(platform::UserDefaults& domain,
                                                                 platform::SystemSettingsActivating& activator,
                                                                 QString preferenceKey)
    : m_domain(domain)
    , m_activator(activator)
    , m_preferenceKey(std::move(preferenceKey))
{
}

HotKeyDictionary SystemSymbolicHotKeyPreferences::readHotKeys()
{
    auto dictionary = m_domain.dictionary(m_preferenceKey);
    if (!dictionary)
        throw SymbolicHotKeyPreferencesError(SymbolicHotKeyPreferencesError::Kind::unreadable);
    return *dictionary;
}

void SystemSymbolicHotKeyPreferences::writeHotKeys(const HotKeyDictionary& hotKeys)
{
    m_domain.set(m_preferenceKey, hotKeys);
    if (!m_domain.synchronize())
        throw SymbolicHotKeyPreferencesError(SymbolicHotKeyPreferencesError::Kind::unsynchronized);
}

void SystemSymbolicHotKeyPreferences::reloadSystemSettings()
{
    try {
        m_activator.activateSettings();
    } catch (const platform::SystemSettingsActivationError& error) {
        if (error.kind() == platform::SystemSettingsActivationError::Kind::launchFailed)
            throw;
        throw SymbolicHotKeyPreferencesError(SymbolicHotKeyPreferencesError::Kind::reloadFailed);
    }
}

} // namespace vl::shortcuts
