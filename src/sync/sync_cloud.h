#pragma once

// The seam between the sync engine and whatever stores the synced records, and the values that
// cross it. Every operation is called on the main thread and runs there; the throwing ones throw
// SyncFailure.
#include "core/sync/sync_failure.h"
#include "core/sync/sync_record.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vl::sync {

struct SyncAccount {
    enum class Status { available, signedOut, unavailable };
    Status status = Status::unavailable;
    // The identifier of the signed-in user (available only).
    QString user;

    static SyncAccount available(QString user) { return {Status::available, std::move(user)}; }
    static SyncAccount signedOut() { return {Status::signedOut, {}}; }
    static SyncAccount unavailable() { return {Status::unavailable, {}}; }
    bool isAvailable() const { return status == Status::available; }
    friend bool operator==(const SyncAccount&, const SyncAccount&) = default;
};

// What the server reported about the sync zone.
enum class SyncZoneDeletion { deleted, purged, encryptedDataReset };

struct SyncOutgoing {
    SyncChange change;
    // The server's bookkeeping of the item as last confirmed; none makes a new record.
    std::optional<QByteArray> systemFields;
    friend bool operator==(const SyncOutgoing&, const SyncOutgoing&) = default;
};

// The flat field form of one record.
struct SyncCloudFields {
    std::map<QString, QString> text;       // "collection", "id", "device"
    std::map<QString, qint64> numbers;     // "version", "deleted"
    std::map<QString, QByteArray> encrypted; // "content" (its JSON, before the backend encrypts it)
    friend bool operator==(const SyncCloudFields&, const SyncCloudFields&) = default;
};

// What the cloud reports for one record of a batch.
struct SyncBatchOutcome {
    enum class Kind { done, failed, requestTooLarge, unknownItem };
    Kind kind = Kind::done;
    std::optional<SyncPushResult> result;  // done
    std::optional<SyncFailure> failure;    // failed

    static SyncBatchOutcome done(SyncPushResult result) { return {Kind::done, std::move(result), std::nullopt}; }
    static SyncBatchOutcome failed(SyncFailure failure) { return {Kind::failed, std::nullopt, std::move(failure)}; }
    static SyncBatchOutcome requestTooLarge() { return {Kind::requestTooLarge, std::nullopt, std::nullopt}; }
    static SyncBatchOutcome unknownItem() { return {Kind::unknownItem, std::nullopt, std::nullopt}; }
};

struct SyncFetched {
    std::vector<SyncRecord> records;
    std::optional<SyncZoneDeletion> deletion;
    // The cloud's new opaque position.
    std::optional<QByteArray> state;
};

struct SyncSent {
    std::vector<SyncPushResult> results;
    // The first failure of the send; items that failed got no result.
    std::optional<SyncFailure> failure;
};

class SyncCloud {
public:
    virtual ~SyncCloud();

    // Whether this cloud can sync at all.
    virtual bool isAvailable() const = 0;
    // Called on the main thread when the cloud has news (remote changes, zone deleted, account).
    virtual void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    const std::function<void()>& onChange() const { return m_onChange; }

    // Never fails: a state that cannot be learnt is `unavailable`.
    virtual QCoro::Task<SyncAccount> account() = 0;
    virtual QCoro::Task<bool> fetchZone() = 0;
    virtual QCoro::Task<void> createZone() = 0;
    virtual QCoro::Task<void> deleteZone() = 0;
    // The opaque position belongs to the cloud: the engine only stores it and hands it back.
    virtual QCoro::Task<SyncFetched> fetchChanges(std::optional<QByteArray> state) = 0;
    virtual QCoro::Task<SyncSent> sendChanges(std::vector<SyncOutgoing> outgoing, QString device) = 0;
    // Cancels what the cloud is doing and forgets its working state.
    virtual void stop() = 0;

protected:
    std::function<void()> m_onChange;
};

// The cloud of a build that has none: never available, every call unreachable.
class UnavailableSyncCloud final : public SyncCloud {
public:
    bool isAvailable() const override { return false; }
    QCoro::Task<SyncAccount> account() override;
    QCoro::Task<bool> fetchZone() override;
    QCoro::Task<void> createZone() override;
    QCoro::Task<void> deleteZone() override;
    QCoro::Task<SyncFetched> fetchChanges(std::optional<QByteArray> state) override;
    QCoro::Task<SyncSent> sendChanges(std::vector<SyncOutgoing> outgoing, QString device) override;
    void stop() override {}
};

// ---- record fields and batches ------------------------------------------------------------------

// The highest version a record may carry: every version must survive a JSON number and base + 1.
inline constexpr qint64 kMaxSyncVersion = (qint64(1) << 53) - 1;
// A content larger than this never reaches the cloud.
inline constexpr qint64 kMaxSyncContentBytes = 921600;

SyncCloudFields cloudFields(const SyncChange& change, const QString& device);
// None when a key is missing, the version is outside 1...2^53-1, or a live record has no content.
std::optional<SyncRecord> recordFromFields(const SyncCloudFields& fields, std::optional<QByteArray> systemFields);
qint64 recordSize(const SyncCloudFields& fields);

struct SyncIndexRange {
    qsizetype begin = 0;
    qsizetype end = 0; // one past the last
    friend bool operator==(const SyncIndexRange&, const SyncIndexRange&) = default;
};
std::vector<SyncIndexRange> batchRanges(const std::vector<qint64>& sizes, qint64 maxRecords, qint64 maxBytes);

// The cloud's save of one batch: outcomes by record key ("collection.id"). Throws SyncFailure.
using SyncSendBatch =
    std::function<QCoro::Task<std::map<QString, SyncBatchOutcome>>(std::vector<SyncOutgoing> batch, QString device)>;

// Saves the items in batches within the limits, halving them when the server refuses a request as
// too large and sending once more as new records the items whose bookkeeping it no longer knows.
// Never throws.
QCoro::Task<SyncSent> sendInBatches(std::vector<SyncOutgoing> outgoing, QString device, qint64 maxRecords,
                                    qint64 maxBytes, SyncSendBatch sendBatch);

} // namespace vl::sync
