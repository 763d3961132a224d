#pragma once

// One kind of synced data, named by the text every record of it carries. The engine never touches
// local data itself: it asks a collection for the changes to send, hands it the records received
// and keeps its ledger in the stored state. All calls come from the main thread.
#include "core/sync/sync_record.h"
#include "core/sync/sync_state.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vl::sync {

class SyncCollection {
public:
    struct Applied {
        // None when the collection could not apply the records (they wait for a retry).
        std::optional<SyncLedger> ledger;
        // Local data was written.
        bool changed = false;
    };
    // This computer's name, asked for only by collections that need it.
    using DeviceName = std::function<QCoro::Task<QString>()>;

    virtual ~SyncCollection();

    virtual QString name() const = 0;
    virtual QString title() const = 0;
    virtual bool isOn() const = 0;
    // The records of this collection in arrival order, with its ledger.
    virtual QCoro::Task<Applied> apply(std::vector<SyncRecord> records, SyncLedger ledger, bool joining,
                                       DeviceName deviceName) = 0;
    virtual std::vector<SyncChange> outgoing(const SyncLedger& ledger,
                                             const std::map<QString, SyncValue>& tooLarge) = 0;
    // What the ledger records for a change the cloud accepted.
    virtual SyncValue ledgerValue(const SyncChange& change) const = 0;
    // The ledger to keep when the cloud zone is made anew.
    virtual SyncLedger ledgerValues(const SyncLedger& ledger) const = 0;
    // True once when the collection asks for its ledger to be dropped.
    virtual bool takeStartOver() = 0;
    // The callback the collection calls after a local change.
    virtual void observe(std::function<void()> onChange) = 0;
};

// A collection of plain key/value items, the key being the item id.
class KeyedSyncCollection : public SyncCollection {
public:
    // Joining existing cloud data removes local keys the cloud lacks.
    virtual bool removesUnsyncedWhenJoining() const = 0;
    virtual std::map<QString, SyncValue> currentValues(const SyncLedger& ledger) const = 0;
    // Null removes the key.
    virtual void write(const std::map<QString, SyncValue>& values) = 0;
    virtual bool syncs(const QString& key) const = 0;

    // The shared behaviour of keyed collections.
    bool isOn() const override { return true; }
    QCoro::Task<Applied> apply(std::vector<SyncRecord> records, SyncLedger ledger, bool joining,
                               DeviceName deviceName) override;
    std::vector<SyncChange> outgoing(const SyncLedger& ledger, const std::map<QString, SyncValue>& tooLarge) override;
    SyncValue ledgerValue(const SyncChange& change) const override;
    SyncLedger ledgerValues(const SyncLedger& ledger) const override;
    bool takeStartOver() override { return false; }
    // Keyed data lives in the user defaults, whose change notice the service follows.
    void observe(std::function<void()>) override {}

    // The synchronous core of apply().
    Applied applyNow(const std::vector<SyncRecord>& records, const SyncLedger& ledger, bool joining);
};

} // namespace vl::sync
