#include "foundation/migration_shortcut_bindings.h"

#include "core/capability_shortcut_declarations.h"
#include "core/keyboard_shortcut_registry.h"
#include "foundation/preference_migrations.h"
#include "platform/user_defaults.h"
#include "support/coding.h"
#include "support/log.h"

namespace vl::foundation {

using core::CapabilityShortcut;
using core::ShortcutBinding;

const QString StoredMigrationShortcutBindings::capabilityShortcutsKey = QStringLiteral("capabilityShortcuts");
const QString StoredMigrationShortcutBindings::windowShortcutsKey = QStringLiteral("windowShortcuts");

namespace {

const support::Log& bindingMigrationLog()
{
    static const support::Log instance(QStringLiteral("shortcut-bindings"));
    return instance;
}

} // namespace

bool isAcceptableStoredBinding(const ShortcutBinding& binding)
{
    constexpr quint32 chordModifiers =
        ShortcutBinding::commandMask | ShortcutBinding::optionMask | ShortcutBinding::controlMask;
    if (binding.modifiers & chordModifiers)
        return true;
    const auto key = core::KeyboardShortcutRegistry::key(binding.keyCode);
    if (!key)
        return false;
    using Kind = core::KeyboardSemanticKey::Kind;
    return key->semanticKey.kind == Kind::escape || key->semanticKey.kind == Kind::function;
}

StoredMigrationShortcutBindings::StoredMigrationShortcutBindings(platform::UserDefaults& defaults,
                                                                 ShortcutBindingMap capabilityShortcuts,
                                                                 ShortcutBindingMap windowShortcuts)
    : m_defaults(&defaults)
    , m_capabilityShortcuts(std::move(capabilityShortcuts))
    , m_windowShortcuts(std::move(windowShortcuts))
{
}

StoredMigrationShortcutBindings StoredMigrationShortcutBindings::load(platform::UserDefaults& defaults,
                                                                      ShortcutBindingMap defaultWindowShortcuts)
{
    ShortcutBindingMap capability = defaultCapabilityShortcuts();
    bool addedDefaults = false;
    if (auto stored = loadMap(defaults, capabilityShortcutsKey)) {
        auto migrated = PreferencesMigrations::addNewCapabilityShortcuts(std::move(*stored), defaults);
        capability = std::move(migrated.bindings);
        addedDefaults = migrated.changed;
    }
    PreferencesMigrations::recordKnownCapabilityShortcuts(defaults);
    ShortcutBindingMap window = loadMap(defaults, windowShortcutsKey).value_or(std::move(defaultWindowShortcuts));

    StoredMigrationShortcutBindings bindings(defaults, std::move(capability), std::move(window));
    if (addedDefaults)
        bindings.saveCapabilityShortcuts();
    return bindings;
}

ShortcutBindingMap StoredMigrationShortcutBindings::defaultCapabilityShortcuts()
{
    ShortcutBindingMap map;
    for (CapabilityShortcut shortcut : support::allCases<CapabilityShortcut>()) {
        if (auto binding = core::defaultBinding(shortcut))
            map.emplace(toString(shortcut), *binding);
    }
    return map;
}

std::optional<ShortcutBindingMap> StoredMigrationShortcutBindings::loadMap(const platform::UserDefaults& defaults,
                                                                           const QString& key)
{
    const std::optional<QByteArray> data = defaults.data(key);
    if (!data)
        return std::nullopt;
    ShortcutBindingMap map;
    try {
        map = support::decodeJson<ShortcutBindingMap>(*data);
    } catch (const support::DecodingError& error) {
        bindingMigrationLog().error(QStringLiteral("stored bindings unreadable key=%1 category=%2")
                        .arg(key, toString(error.category())));
        return std::nullopt;
    }
    std::erase_if(map, [&](const auto& entry) {
        if (isAcceptableStoredBinding(entry.second))
            return false;
        bindingMigrationLog().error(QStringLiteral("refused stored binding without modifier key=%1 owner=%2 key_code=%3")
                        .arg(key, entry.first)
                        .arg(entry.second.keyCode));
        return true;
    });
    return map;
}

void StoredMigrationShortcutBindings::setCapabilityBinding(const ShortcutBinding& binding, CapabilityShortcut shortcut)
{
    m_capabilityShortcuts.insert_or_assign(toString(shortcut), binding);
    saveCapabilityShortcuts();
}

void StoredMigrationShortcutBindings::saveCapabilityShortcuts()
{
    QByteArray bytes;
    try {
        bytes = support::encodeJson(m_capabilityShortcuts);
    } catch (const support::EncodingError&) {
        // Bindings hold only integers and texts; should encoding ever fail, the map in memory
        // keeps the change and the stored data its old state.
        return;
    }
    m_defaults->set(capabilityShortcutsKey, bytes);
}

} // namespace vl::foundation
