#include "settings/plugins/plugin_preference_store.h"

#include "core/capability_catalog.h"
#include "platform/defaults_value.h"
#include "platform/user_defaults.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>

namespace vl::settings {

using core::Capability;
using core::CapabilityCatalog;
using core::PluginPreference;
using platform::DefaultsValue;

PluginPreferenceStore::PluginPreferenceStore(platform::UserDefaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_values(readValues(defaults))
{
}

PluginPreferenceStore::~PluginPreferenceStore() = default;

QVariant PluginPreferenceStore::storedObject(const std::optional<DefaultsValue>& value)
{
    if (!value)
        return {};
    switch (value->type()) {
    case DefaultsValue::Type::boolean: return QVariant(*value->asBool());
    case DefaultsValue::Type::integer: return QVariant(qlonglong(*value->asInteger()));
    case DefaultsValue::Type::real: return QVariant(*value->asReal());
    case DefaultsValue::Type::string: return QVariant(*value->asString());
    case DefaultsValue::Type::data: return QVariant(*value->asData());
    case DefaultsValue::Type::date: return QVariant(*value->asDate());
    // The contents do not matter: no preference reads a collection.
    case DefaultsValue::Type::array: return QVariant(QVariantList{});
    case DefaultsValue::Type::dictionary: return QVariant(QVariantMap{});
    }
    return {};
}

PluginPreferenceStore::Values PluginPreferenceStore::readValues(const platform::UserDefaults& defaults)
{
    Values result;
    for (const auto& descriptor : CapabilityCatalog::all()) {
        for (const auto& preference : descriptor.preferences) {
            const QString key = preference.defaultsKey(descriptor.capability);
            // A later readable declaration under the same key replaces an earlier one.
            if (const auto value = preference.storedValue(storedObject(defaults.object(key))))
                result.insert(key, *value);
        }
    }
    return result;
}

bool PluginPreferenceStore::declares(Capability capability, const PluginPreference& preference)
{
    const auto& descriptors = CapabilityCatalog::descriptorsByCapability();
    const auto found = descriptors.constFind(capability);
    if (found == descriptors.constEnd())
        return false;
    const auto& declared = found->preferences;
    return std::find(declared.begin(), declared.end(), preference) != declared.end();
}

PluginPreference::Value PluginPreferenceStore::value(const PluginPreference& preference, Capability capability) const
{
    if (!declares(capability, preference))
        return preference.defaultValue();
    const auto found = m_values.constFind(preference.defaultsKey(capability));
    return found != m_values.constEnd() ? *found : preference.defaultValue();
}

void PluginPreferenceStore::set(const PluginPreference::Value& newValue, const PluginPreference& preference,
                                Capability capability)
{
    if (!declares(capability, preference) || !preference.accepts(newValue))
        return;
    if (preference.differsFrom) {
        const auto declared = CapabilityCatalog::descriptorsByCapability().value(capability).preferences;
        const auto partner = std::find_if(declared.begin(), declared.end(), [&](const PluginPreference& candidate) {
            return candidate.key == *preference.differsFrom;
        });
        if (partner != declared.end() && value(*partner, capability) == newValue)
            write(value(preference, capability), partner->defaultsKey(capability));
    }
    write(newValue, preference.defaultsKey(capability));
}

void PluginPreferenceStore::write(const PluginPreference::Value& newValue, const QString& defaultsKey)
{
    m_values.insert(defaultsKey, newValue);
    if (const auto* flag = std::get_if<bool>(&newValue.payload))
        m_defaults.set(defaultsKey, DefaultsValue(*flag));
    else
        m_defaults.set(defaultsKey, DefaultsValue(std::get<QString>(newValue.payload)));
    // Announced on every write, also of an unchanged value, once the user defaults hold it too.
    Q_EMIT valuesChanged();
}

void PluginPreferenceStore::reload()
{
    Values fresh = readValues(m_defaults);
    if (fresh != m_values) {
        m_values = std::move(fresh);
        Q_EMIT valuesChanged();
    }
    for (auto& [type, object] : m_madeSettings)
        object->reload();
}

} // namespace vl::settings
