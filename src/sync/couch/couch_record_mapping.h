#pragma once

// How one synced item lands in a CouchDB document, and back. The document's id is
// "collection.id"; the collection, id, writing device, version and deletion flag are plain fields
// (the server needs nothing else), and the content is sealed with the zone's key, bound to the
// zone, the document id, the version and the deletion flag. A deletion seals null, so nothing of
// it can be forged without the key. The server's bookkeeping (system fields) is {"_id", "_rev"}.
#include "sync/couch/sync_content_cipher.h"
#include "sync/sync_cloud.h"

#include <QJsonObject>

#include <optional>

namespace vl::sync {

namespace CouchRecordMapping {

// The marker document of the zone; records never have an id without a full stop.
inline const QString kMarkerID = QStringLiteral("marker");

QJsonObject document(const SyncOutgoing& outgoing, const QString& device, const QString& zone,
                     const SyncContentCipher& cipher);
// None for anything that is not a record sealed for this zone with this key.
std::optional<SyncRecord> record(const QJsonObject& document, const QString& zone, const SyncContentCipher& cipher);
// {"_id", "_rev"} of a stored document.
QByteArray systemFields(const QString& documentID, const QString& revision);
// The revision the system fields name, when they are for this document.
std::optional<QString> revision(const std::optional<QByteArray>& systemFields, const QString& documentID);

} // namespace CouchRecordMapping

} // namespace vl::sync
