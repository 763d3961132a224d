#include "sync/shortcuts_sync_collection.h"

#include "shortcuts/shortcut_bindings.h"

namespace vl::sync {

ShortcutsSyncCollection::ShortcutsSyncCollection(shortcuts::ShortcutBindings& bindings)
    : m_bindings(bindings)
{
    for (const shortcuts::ShortcutOwner& owner : shortcuts::ShortcutOwner::allOwners())
        m_owners.emplace(owner.id(), owner);
}

std::map<QString, SyncValue> ShortcutsSyncCollection::currentValues(const SyncLedger&) const
{
    std::map<QString, SyncValue> values;
    for (const auto& [key, owner] : m_owners) {
        SyncValue value;
        if (const auto binding = m_bindings.binding(owner)) {
            try {
                value = SyncValue::encoding(*binding);
            } catch (const std::exception&) {
                value = SyncValue();
            }
        }
        values.emplace(key, std::move(value));
    }
    return values;
}

void ShortcutsSyncCollection::write(const std::map<QString, SyncValue>& values)
{
    shortcuts::SyncedShortcuts changes;
    for (const auto& [key, value] : values) {
        auto owner = m_owners.find(key);
        if (owner == m_owners.end())
            continue;
        if (value.isNull()) {
            changes.insert_or_assign(owner->second, std::nullopt);
            continue;
        }
        try {
            changes.insert_or_assign(owner->second, value.decode<core::ShortcutBinding>());
        } catch (const std::exception&) {
            // A value that is no binding is ignored.
        }
    }
    if (!changes.empty())
        m_bindings.applySyncedShortcuts(changes);
}

} // namespace vl::sync
