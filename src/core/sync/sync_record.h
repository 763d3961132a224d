#pragma once

// What crosses the cloud boundary: an item as the cloud holds it (SyncRecord), a local change to
// send (SyncChange) and the cloud's answer to one change (SyncPushResult). An item is named by its
// collection ("settings", "shortcuts", "snippets") and its id; neither is interpreted here.
#include "core/sync/sync_value.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace vl::sync {

struct SyncRecord {
    // A deleted record always carries null content, whatever was passed.
    SyncRecord(QString collection, QString id, qint64 version, bool deleted, QString device, SyncValue content,
               std::optional<QByteArray> systemFields);

    QString collection;
    QString id;
    // The item's version in the cloud; every accepted change stores its base version plus one.
    qint64 version = 0;
    bool deleted = false;
    // The device that wrote the record; empty when it names none.
    QString device;
    SyncValue content;
    // The backend's own bookkeeping of the record (opaque here), kept to save a successor of it.
    std::optional<QByteArray> systemFields;

    friend bool operator==(const SyncRecord&, const SyncRecord&) = default;
};

struct SyncChange {
    // A deletion always carries null content, whatever was passed.
    SyncChange(QString collection, QString id, qint64 baseVersion, bool deleted, SyncValue content);

    QString collection;
    QString id;
    // The cloud version the change replaces, as the ledger knows it; 0 for an item it never saw.
    qint64 baseVersion = 0;
    bool deleted = false;
    SyncValue content;

    friend bool operator==(const SyncChange&, const SyncChange&) = default;
};

struct SyncPushResult {
    enum class Status { ok, conflict, tooLarge };

    QString collection;
    QString id;
    Status status = Status::ok;
    // ok: the base version plus one.
    std::optional<qint64> version;
    // ok: the saved record's system fields.
    std::optional<QByteArray> systemFields;
    // conflict: the record the cloud holds instead, when it returned it.
    std::optional<SyncRecord> server;

    friend bool operator==(const SyncPushResult&, const SyncPushResult&) = default;
};

// "collection.id": how an item is named where one text key is needed.
inline QString syncRecordKey(const QString& collection, const QString& id) { return collection + u'.' + id; }

} // namespace vl::sync
