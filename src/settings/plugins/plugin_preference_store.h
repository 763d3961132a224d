#pragma once

// The one place where the current values of every plugin's declared preferences live. Values are
// read from the user defaults at creation and on reload(); value() never touches the user
// defaults. The store also makes, once per type, the plugins' richer settings objects.
//
// User-defaults format (owned here): the key is PluginPreference::defaultsKey; a toggle is written
// as a Boolean, a choice as the chosen option's value text. Reading follows
// PluginPreference::storedValue: a stored object that does not fit reads as absent, so the declared
// default applies, and stays untouched until the preference is written again. The store never
// removes a key.
//
// Main thread only.
#include "core/capability.h"
#include "core/plugin_preference.h"
#include "settings/plugins/plugin_settings.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <unordered_map>

namespace vl::platform {
class DefaultsValue;
class UserDefaults;
} // namespace vl::platform

namespace vl::settings {

class PluginPreferenceStore : public QObject {
    Q_OBJECT

public:
    using Values = QHash<QString, core::PluginPreference::Value>;

    // Reads every declared preference of the registered catalogue. The catalogue must be
    // registered first.
    explicit PluginPreferenceStore(platform::UserDefaults& defaults, QObject* parent = nullptr);
    ~PluginPreferenceStore() override;

    platform::UserDefaults& defaults() const { return m_defaults; }

    // The current value: the stored value under the preference's key, else its default. A
    // preference the capability does not declare (field by field) gives its default whatever is
    // stored.
    core::PluginPreference::Value value(const core::PluginPreference& preference, core::Capability capability) const;

    // Changes a preference. Ignored for a preference the capability does not declare and for a value
    // the preference does not accept. Choosing the value that the preference's differsFrom partner
    // holds swaps the two: the partner receives this preference's current value, and is written
    // first. Contexts are not re-applied here; callers that need modules to react do so.
    void set(const core::PluginPreference::Value& value, const core::PluginPreference& preference,
             core::Capability capability);

    // Re-reads every declared preference (valuesChanged only when something differs), then asks
    // every made settings object to reload.
    void reload();

    // The readable stored values by defaults key; preferences without one are absent.
    const Values& values() const { return m_values; }

    // One pass over every declared preference of every registered capability.
    static Values readValues(const platform::UserDefaults& defaults);

    // The object the user defaults hold for a key, in the form PluginPreference::storedValue reads:
    // an invalid QVariant for nothing; a Boolean as bool, an integer as qlonglong, a real as double,
    // a string as QString; data, dates, arrays and dictionaries as QVariants of their own types,
    // which no preference accepts.
    static QVariant storedObject(const std::optional<platform::DefaultsValue>& value);

    // The store's single settings object of type T, made from the user defaults on first request.
    template <class T>
    T& settings()
    {
        static_assert(std::is_base_of_v<PluginSettings, T>, "a settings object is a PluginSettings");
        const std::type_index type(typeid(T));
        auto found = m_madeSettings.find(type);
        if (found == m_madeSettings.end())
            found = m_madeSettings.emplace(type, std::make_unique<T>(m_defaults)).first;
        return static_cast<T&>(*found->second);
    }

Q_SIGNALS:
    // Every write (also of an unchanged value) and every reload that changed something.
    void valuesChanged();

private:
    void write(const core::PluginPreference::Value& value, const QString& defaultsKey);
    static bool declares(core::Capability capability, const core::PluginPreference& preference);

    platform::UserDefaults& m_defaults;
    Values m_values;
    std::unordered_map<std::type_index, std::unique_ptr<PluginSettings>> m_madeSettings;
};

} // namespace vl::settings
