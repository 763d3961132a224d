#include "sync/couch/couch_record_mapping.h"

#include <QJsonDocument>

#include <cmath>

namespace vl::sync::CouchRecordMapping {

QByteArray systemFields(const QString& documentID, const QString& revision)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("_id"), documentID}, {QStringLiteral("_rev"), revision}})
        .toJson(QJsonDocument::Compact);
}

std::optional<QString> revision(const std::optional<QByteArray>& fields, const QString& documentID)
{
    if (!fields)
        return std::nullopt;
    const QJsonObject object = QJsonDocument::fromJson(*fields).object();
    if (object.value(QStringLiteral("_id")).toString() != documentID)
        return std::nullopt;
    const QString rev = object.value(QStringLiteral("_rev")).toString();
    if (rev.isEmpty())
        return std::nullopt;
    return rev;
}

QJsonObject document(const SyncOutgoing& outgoing, const QString& device, const QString& zone,
                     const SyncContentCipher& cipher)
{
    const SyncChange& change = outgoing.change;
    const SyncCloudFields fields = cloudFields(change, device);
    const QString id = syncRecordKey(change.collection, change.id);
    const qint64 version = fields.numbers.at(QStringLiteral("version"));
    QByteArray plain("null");
    if (auto content = fields.encrypted.find(QStringLiteral("content")); content != fields.encrypted.end())
        plain = content->second;
    const QByteArray sealed = cipher.seal(plain, SyncContentCipher::associatedData(zone, id, version, change.deleted));
    QJsonObject doc{
        {QStringLiteral("_id"), id},
        {QStringLiteral("collection"), change.collection},
        {QStringLiteral("id"), change.id},
        {QStringLiteral("device"), device},
        {QStringLiteral("version"), double(version)},
        {QStringLiteral("deleted"), change.deleted},
        {QStringLiteral("content"), QString::fromLatin1(sealed.toBase64())},
    };
    if (auto rev = revision(outgoing.systemFields, id))
        doc.insert(QStringLiteral("_rev"), *rev);
    return doc;
}

std::optional<SyncRecord> record(const QJsonObject& doc, const QString& zone, const SyncContentCipher& cipher)
{
    const QString documentID = doc.value(QStringLiteral("_id")).toString();
    const QJsonValue collection = doc.value(QStringLiteral("collection"));
    const QJsonValue id = doc.value(QStringLiteral("id"));
    const QJsonValue versionValue = doc.value(QStringLiteral("version"));
    const QJsonValue deletedValue = doc.value(QStringLiteral("deleted"));
    if (!collection.isString() || !id.isString() || !versionValue.isDouble() || !deletedValue.isBool())
        return std::nullopt;
    if (documentID != syncRecordKey(collection.toString(), id.toString()))
        return std::nullopt;
    const double versionNumber = versionValue.toDouble();
    if (!(versionNumber >= 1 && versionNumber <= double(kMaxSyncVersion)) || std::floor(versionNumber) != versionNumber)
        return std::nullopt;
    const qint64 version = qint64(versionNumber);
    const bool deleted = deletedValue.toBool();
    const auto sealed = QByteArray::fromBase64Encoding(doc.value(QStringLiteral("content")).toString().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!sealed)
        return std::nullopt;
    const auto plain = cipher.open(*sealed, SyncContentCipher::associatedData(zone, documentID, version, deleted));
    if (!plain)
        return std::nullopt;
    SyncCloudFields fields;
    fields.text = {{QStringLiteral("collection"), collection.toString()}, {QStringLiteral("id"), id.toString()}};
    if (const QJsonValue device = doc.value(QStringLiteral("device")); device.isString())
        fields.text.emplace(QStringLiteral("device"), device.toString());
    fields.numbers = {{QStringLiteral("version"), version}, {QStringLiteral("deleted"), deleted ? 1 : 0}};
    if (!deleted)
        fields.encrypted.emplace(QStringLiteral("content"), *plain);
    return recordFromFields(fields, systemFields(documentID, doc.value(QStringLiteral("_rev")).toString()));
}

} // namespace vl::sync::CouchRecordMapping
