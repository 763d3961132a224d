#pragma once

// The "shortcuts" collection: the bindings of every capability shortcut and window action, keyed
// "capability.<id>" or "window.<id>". An owner without a binding syncs as null.
#include "core/sync/sync_collection.h"
#include "shortcuts/shortcut_owner.h"

#include <map>

namespace vl::shortcuts {
class ShortcutBindings;
}

namespace vl::sync {

class ShortcutsSyncCollection final : public KeyedSyncCollection {
public:
    explicit ShortcutsSyncCollection(shortcuts::ShortcutBindings& bindings);

    QString name() const override { return QStringLiteral("shortcuts"); }
    QString title() const override { return QStringLiteral("Shortcuts"); }
    bool removesUnsyncedWhenJoining() const override { return false; }
    std::map<QString, SyncValue> currentValues(const SyncLedger& ledger) const override;
    void write(const std::map<QString, SyncValue>& values) override;
    bool syncs(const QString& key) const override { return m_owners.contains(key); }

private:
    shortcuts::ShortcutBindings& m_bindings;
    std::map<QString, shortcuts::ShortcutOwner> m_owners;
};

} // namespace vl::sync
