#include "quicksearch/stores/application_usage_store.h"

#include "foundation/atomic_file.h"
#include "foundation/failure_log.h"
#include "foundation/product_paths.h"

#include <QFile>
#include <QJsonObject>

#include <cmath>

namespace vl::quicksearch {

namespace {

const foundation::FailureLog& failureLog()
{
    static const foundation::FailureLog log(QStringLiteral("quick-search"));
    return log;
}

} // namespace

QJsonValue ApplicationUsageRecord::toJson() const
{
    return support::ObjectEncoder()
        .set(QStringLiteral("launchCount"), launchCount)
        .set(QStringLiteral("lastOpenedAt"), lastOpenedAt);
}

ApplicationUsageRecord ApplicationUsageRecord::decode(const support::Decoder& decoder)
{
    return {decoder.decode<qint64>(QStringLiteral("launchCount")),
            decoder.decode<QDateTime>(QStringLiteral("lastOpenedAt"))};
}

ApplicationUsageStore::ApplicationUsageStore(std::optional<QString> storagePath, foundation::FileManager* fileManager,
                                             Now now)
    : m_storagePath(storagePath.value_or(defaultFilePath()))
    , m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTimeUtc(); }))
{
    // Version 1, set aside when unreadable, copies beside the file: the store's defaults.
    m_store = std::make_unique<foundation::JSONFileStore<ApplicationUsageRecords>>(foundation::JSONFileStoreConfiguration{
        .path = m_storagePath, .name = QStringLiteral("applicationUsage"), .fileManager = fileManager});
    load();
}

QString ApplicationUsageStore::defaultFilePath()
{
    foundation::ProductPaths paths = foundation::ProductPaths::current();
    // The per-feature subfolder always applies to this store.
    paths.leftInOldPlace.clear();
    return foundation::newPath(foundation::VellumetFolderItem::applicationUsage, paths);
}

void ApplicationUsageStore::load()
{
    auto outcome = m_store->load();
    ApplicationUsageRecords loaded = outcome.value.value_or(ApplicationUsageRecords{});
    for (auto& [key, record] : loaded) {
        if (record.launchCount > 0)
            m_records.emplace(key, record);
    }
}

void ApplicationUsageStore::recordOpen(const QString& key)
{
    const auto found = m_records.find(key);
    const qint64 count = found == m_records.end() ? 1 : found->second.launchCount + 1;
    m_records[key] = ApplicationUsageRecord{count, m_now()};
    try {
        m_store->save(m_records);
    } catch (const std::exception&) {
        // Refused while read-only, or logged by the file store; the count stays in memory.
    }
}

qint64 ApplicationUsageStore::recencyBonus(double ageSeconds)
{
    if (std::isnan(ageSeconds) || ageSeconds < 86400)
        return 1000;
    if (ageSeconds < 604800)
        return 600;
    if (ageSeconds < 2592000)
        return 250;
    return 0;
}

qint64 ApplicationUsageStore::usageScore(const std::optional<ApplicationUsageRecord>& record) const
{
    if (!record)
        return 0;
    const double age = double(record->lastOpenedAt.msecsTo(m_now())) / 1000.0;
    return std::min(record->launchCount, countedLaunches) * launchBonus
           + recencyBonus(record->lastOpenedAt.isValid() ? age : std::nan(""));
}

void ApplicationUsageStore::moveRecord(const QString& oldKey, const QString& newKey, const QString& filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    file.close();

    QJsonValue root;
    ApplicationUsageRecords records;
    std::optional<QJsonValue> envelopeVersion;
    try {
        root = support::parseJson(bytes);
        const QJsonObject object = root.toObject();
        if (root.isObject() && object.contains(QStringLiteral("version"))
            && object.contains(QStringLiteral("contents"))) {
            // The enveloped form: only a file of this version is ours to rewrite.
            if (support::Decoder(root).member(QStringLiteral("version")).int64() > 1)
                return;
            envelopeVersion = object.value(QStringLiteral("version"));
            records = support::decodeValue<ApplicationUsageRecords>(object.value(QStringLiteral("contents")));
        } else {
            records = support::decodeValue<ApplicationUsageRecords>(root);
        }
    } catch (const std::exception&) {
        return;
    }

    const auto old = records.find(oldKey);
    if (old == records.end())
        return;
    ApplicationUsageRecord moved = old->second;
    records.erase(old);
    if (const auto existing = records.find(newKey); existing != records.end()) {
        moved.launchCount += existing->second.launchCount;
        moved.lastOpenedAt = std::max(moved.lastOpenedAt, existing->second.lastOpenedAt);
    }
    records[newKey] = moved;

    try {
        QJsonValue contents = support::encode(records);
        if (envelopeVersion) {
            QJsonObject envelope;
            envelope.insert(QStringLiteral("version"), *envelopeVersion);
            envelope.insert(QStringLiteral("contents"), contents);
            contents = envelope;
        }
        foundation::writeFileAtomically(support::toJsonBytes(contents), filePath);
    } catch (const std::exception& error) {
        failureLog().record(QStringLiteral("usage-move"), error);
    }
}

} // namespace vl::quicksearch
