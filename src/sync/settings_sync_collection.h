#pragma once

// The "settings" collection: application settings and plugin preferences kept in the user
// defaults. Its key set is fixed when it is made: four shell keys, every plugin preference
// declared to sync and every capability's declared synced settings. List settings keep the
// identifiers this computer cannot represent in their places.
#include "core/capability_descriptor.h"
#include "core/sync/sync_collection.h"

#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace vl::platform {
class UserDefaults;
}

namespace vl::sync {

class SettingsSyncCollection final : public KeyedSyncCollection {
public:
    struct ListRule {
        bool isSorted = false;
        std::function<bool(const QString&)> isRepresentable;
    };

    // `reload` makes the shell and plugin preferences read the defaults again after a write.
    SettingsSyncCollection(platform::UserDefaults& defaults, const std::vector<core::CapabilityDescriptor>& descriptors,
                           int macOSMajorVersion, std::function<void()> reload);

    QString name() const override { return QStringLiteral("settings"); }
    QString title() const override { return QStringLiteral("Settings"); }
    bool removesUnsyncedWhenJoining() const override { return true; }
    std::map<QString, SyncValue> currentValues(const SyncLedger& ledger) const override;
    void write(const std::map<QString, SyncValue>& values) override;
    bool syncs(const QString& key) const override { return m_keys.contains(key); }

    const std::set<QString>& keys() const { return m_keys; }

private:
    platform::UserDefaults& m_defaults;
    std::set<QString> m_keys;
    std::map<QString, ListRule> m_lists;
    std::function<void()> m_reload;
};

} // namespace vl::sync
