#include "sync/settings_sync_collection.h"

#include "core/capability_catalog.h"
#include "core/quick_search_tab.h"
#include "core/sync/sync_reconcile.h"
#include "platform/user_defaults.h"

#include <algorithm>

namespace vl::sync {

SettingsSyncCollection::SettingsSyncCollection(platform::UserDefaults& defaults,
                                               const std::vector<core::CapabilityDescriptor>& descriptors,
                                               int macOSMajorVersion, std::function<void()> reload)
    : m_defaults(defaults)
    , m_reload(std::move(reload))
{
    m_keys = {QStringLiteral("enabledCapabilities"), QStringLiteral("quickSearchTabOrder"),
              QStringLiteral("quickSearchHiddenTabs"), QStringLiteral("showsHotkeysTab")};
    for (const core::CapabilityDescriptor& descriptor : descriptors) {
        for (const core::PluginPreference& preference : descriptor.preferences)
            if (preference.syncs)
                m_keys.insert(preference.defaultsKey(descriptor.capability));
        for (const QString& key : descriptor.syncedSettings)
            m_keys.insert(key);
    }
    const auto knownTab = [](const QString& id) { return core::QuickSearchTab::knownTab(id).has_value(); };
    m_lists[QStringLiteral("enabledCapabilities")] =
        ListRule{true, [macOSMajorVersion](const QString& id) {
                     const auto capability = core::capabilityFromString(id);
                     return capability && core::CapabilityCatalog::isCompatible(*capability, macOSMajorVersion);
                 }};
    m_lists[QStringLiteral("quickSearchHiddenTabs")] = ListRule{true, knownTab};
    m_lists[QStringLiteral("quickSearchTabOrder")] = ListRule{false, knownTab};
}

std::map<QString, SyncValue> SettingsSyncCollection::currentValues(const SyncLedger& ledger) const
{
    std::map<QString, SyncValue> values;
    for (const QString& key : m_keys) {
        const auto stored = m_defaults.object(key);
        if (!stored)
            continue;
        auto value = SyncValue::fromPropertyList(*stored);
        if (!value)
            continue;
        if (auto rule = m_lists.find(key); rule != m_lists.end()) {
            if (auto local = value->stringList()) {
                QStringList synced;
                if (auto entry = ledger.find(key); entry != ledger.end())
                    synced = entry->second.value.stringList().value_or(QStringList());
                QStringList merged = SyncReconcile::mergedList(*local, synced, rule->second.isRepresentable);
                if (rule->second.isSorted)
                    std::sort(merged.begin(), merged.end());
                SyncValue::Array items;
                for (const QString& item : merged)
                    items.push_back(SyncValue::string(item));
                value = SyncValue::array(std::move(items));
            }
        }
        values.emplace(key, std::move(*value));
    }
    return values;
}

void SettingsSyncCollection::write(const std::map<QString, SyncValue>& values)
{
    if (m_keys.empty())
        return;
    for (const auto& [key, value] : values) {
        if (!m_keys.contains(key))
            continue;
        m_defaults.setOrRemove(key, value.propertyList());
    }
    if (m_reload)
        m_reload();
}

} // namespace vl::sync
