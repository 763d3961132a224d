#pragma once

// The symbolic hot keys on a simulated domain in a temporary folder, with the recording settings
// step, as the takeover tests use them; plus builders of hot-key entries.
#include "platform/system_shortcuts/simulated_system_settings_activator.h"
#include "platform/user_defaults.h"
#include "shortcuts/system_symbolic_hot_key_preferences.h"

#include <QTemporaryDir>

#include <initializer_list>
#include <memory>

namespace vl::test {

class SimulatedHotKeyDomain {
public:
    SimulatedHotKeyDomain()
        : domain(std::make_unique<vl::platform::UserDefaults>(dir.filePath(QStringLiteral("com.apple.symbolichotkeys.json")),
                                                              QStringLiteral("com.apple.symbolichotkeys")))
        , preferences(*domain, activator)
    {
        QObject::connect(domain.get(), &vl::platform::UserDefaults::keyAssigned, [this] { ++writes; });
    }

    void store(const vl::shortcuts::HotKeyDictionary& hotKeys)
    {
        domain->set(vl::shortcuts::SystemSymbolicHotKeyPreferences::defaultPreferenceKey, hotKeys);
        writes = 0;
    }
    vl::shortcuts::HotKeyDictionary stored() const
    {
        return domain->dictionary(vl::shortcuts::SystemSymbolicHotKeyPreferences::defaultPreferenceKey).value_or(
            vl::shortcuts::HotKeyDictionary{});
    }

    QTemporaryDir dir;
    std::unique_ptr<vl::platform::UserDefaults> domain;
    vl::platform::SimulatedSystemSettingsActivator activator;
    vl::shortcuts::SystemSymbolicHotKeyPreferences preferences;
    int writes = 0;
};

inline vl::platform::DefaultsValue::Array numbers(std::initializer_list<qint64> values)
{
    vl::platform::DefaultsValue::Array array;
    for (qint64 value : values)
        array.append(vl::platform::DefaultsValue(value));
    return array;
}

// {"enabled": enabled, "value": {"parameters": parameters, "type": type}}
inline vl::shortcuts::HotKeyDictionary hotKeyEntry(vl::platform::DefaultsValue enabled,
                                                   vl::platform::DefaultsValue::Array parameters,
                                                   const QString& type = QStringLiteral("standard"))
{
    vl::shortcuts::HotKeyDictionary value;
    value.insert(QStringLiteral("parameters"), vl::platform::DefaultsValue(parameters));
    value.insert(QStringLiteral("type"), vl::platform::DefaultsValue(type));
    vl::shortcuts::HotKeyDictionary entry;
    entry.insert(QStringLiteral("enabled"), enabled);
    entry.insert(QStringLiteral("value"), vl::platform::DefaultsValue(value));
    return entry;
}

inline std::optional<bool> enabledOf(const vl::shortcuts::HotKeyDictionary& hotKeys, const QString& id)
{
    const auto entry = hotKeys.value(id, vl::platform::DefaultsValue(false)).asDictionary();
    if (!entry)
        return std::nullopt;
    return entry->value(QStringLiteral("enabled"), vl::platform::DefaultsValue(0)).asBool();
}

} // namespace vl::test
