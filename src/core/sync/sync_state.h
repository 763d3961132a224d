#pragma once

// Everything sync remembers between passes: the cloud's opaque position, one ledger per collection
// (what was last synced of every item), values the cloud refused as too large, collections whose
// records arrived while they were off, and the retry of records a collection could not apply.
// Kept as one JSON document (the sync store).
#include "core/sync/sync_value.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace vl::sync {

struct SyncLedgerEntry {
    qint64 version = 0;
    SyncValue value;
    std::optional<QByteArray> systemFields;

    friend bool operator==(const SyncLedgerEntry&, const SyncLedgerEntry&) = default;

    QJsonValue toJson() const;
    static SyncLedgerEntry decode(const support::Decoder& decoder);
};

struct SyncRetry {
    // The cloud position before the failed fetch, from which the waiting records come again.
    std::optional<QByteArray> cloud;
    std::set<QString> kinds;
    qint64 attempts = 0;
    QDateTime after;

    friend bool operator==(const SyncRetry&, const SyncRetry&) = default;

    QJsonValue toJson() const;
    static SyncRetry decode(const support::Decoder& decoder);
};

using SyncLedger = std::map<QString, SyncLedgerEntry>;

struct SyncState {
    std::optional<QByteArray> cloud;
    QString build;
    std::map<QString, SyncLedger> ledgers;
    std::map<QString, std::map<QString, SyncValue>> tooLarge;
    std::set<QString> skipped;
    std::optional<SyncRetry> retry;

    friend bool operator==(const SyncState&, const SyncState&) = default;

    // A new build fetches everything again while still knowing what was synced.
    void noteBuild(const QString& runningBuild);

    // Throws support::EncodingError when a value has no JSON form.
    QJsonValue toJson() const;
    // Throws support::DecodingError; an unreadable "retry" alone reads as none.
    static SyncState decode(const support::Decoder& decoder);
};

} // namespace vl::sync
