#include "share/server/share_server_share.h"

#include <QJsonArray>

namespace vl::share::server {

namespace {

QString storedDate(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

QJsonObject ShareServerShare::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("durationMs"), durationMs},
                       {QStringLiteral("createdAt"), storedDate(createdAt)},
                       {QStringLiteral("videoBytes"), videoBytes},
                       {QStringLiteral("partBytes"), partBytes},
                       {QStringLiteral("partCount"), partCount},
                       {QStringLiteral("ready"), ready},
                       {QStringLiteral("nextVersion"), nextVersion},
                       {QStringLiteral("documentTitle"), documentTitle}};
    if (documentComing)
        object.insert(QStringLiteral("documentComing"), *documentComing);
    if (deletesAt)
        object.insert(QStringLiteral("deletesAt"), storedDate(*deletesAt));
    QJsonObject etags;
    for (const auto& [number, etag] : parts)
        etags.insert(QString::number(number), etag);
    object.insert(QStringLiteral("parts"), etags);
    if (pendingVersion) {
        object.insert(QStringLiteral("pendingVersion"), *pendingVersion);
        QJsonArray files;
        for (const auto& file : pendingFiles)
            files.append(QJsonObject{{QStringLiteral("path"), file.path}, {QStringLiteral("bytes"), file.bytes}});
        object.insert(QStringLiteral("pendingFiles"), files);
    }
    if (documentVersion)
        object.insert(QStringLiteral("documentVersion"), *documentVersion);
    return object;
}

std::optional<ShareServerShare> ShareServerShare::fromJson(const QJsonObject& object)
{
    ShareServerShare share;
    share.id = object.value(QStringLiteral("id")).toString();
    share.title = object.value(QStringLiteral("title")).toString();
    share.durationMs = object.value(QStringLiteral("durationMs")).toInteger();
    share.createdAt = QDateTime::fromString(object.value(QStringLiteral("createdAt")).toString(), Qt::ISODateWithMs);
    if (share.id.isEmpty() || !share.createdAt.isValid())
        return std::nullopt;
    if (object.contains(QStringLiteral("documentComing")))
        share.documentComing = object.value(QStringLiteral("documentComing")).toBool();
    if (object.contains(QStringLiteral("deletesAt")))
        share.deletesAt = QDateTime::fromString(object.value(QStringLiteral("deletesAt")).toString(), Qt::ISODateWithMs);
    share.videoBytes = object.value(QStringLiteral("videoBytes")).toInteger();
    share.partBytes = object.value(QStringLiteral("partBytes")).toInteger();
    share.partCount = object.value(QStringLiteral("partCount")).toInteger();
    share.ready = object.value(QStringLiteral("ready")).toBool();
    share.nextVersion = object.value(QStringLiteral("nextVersion")).toInteger(1);
    share.documentTitle = object.value(QStringLiteral("documentTitle")).toString();
    const QJsonObject etags = object.value(QStringLiteral("parts")).toObject();
    for (auto it = etags.begin(); it != etags.end(); ++it)
        share.parts[it.key().toLongLong()] = it.value().toString();
    if (object.contains(QStringLiteral("pendingVersion"))) {
        share.pendingVersion = object.value(QStringLiteral("pendingVersion")).toInteger();
        for (const QJsonValue& value : object.value(QStringLiteral("pendingFiles")).toArray()) {
            share.pendingFiles.push_back({value.toObject().value(QStringLiteral("path")).toString(),
                                          value.toObject().value(QStringLiteral("bytes")).toInteger()});
        }
    }
    if (object.contains(QStringLiteral("documentVersion")))
        share.documentVersion = object.value(QStringLiteral("documentVersion")).toInteger();
    return share;
}

} // namespace vl::share::server
