#include "sync/sync_cloud.h"

#include <algorithm>

namespace vl::sync {

SyncCloud::~SyncCloud() = default;

QCoro::Task<SyncAccount> UnavailableSyncCloud::account() { co_return SyncAccount::unavailable(); }

QCoro::Task<bool> UnavailableSyncCloud::fetchZone()
{
    throw SyncFailure::unreachable();
    co_return false;
}

QCoro::Task<void> UnavailableSyncCloud::createZone()
{
    throw SyncFailure::unreachable();
    co_return;
}

QCoro::Task<void> UnavailableSyncCloud::deleteZone()
{
    throw SyncFailure::unreachable();
    co_return;
}

QCoro::Task<SyncFetched> UnavailableSyncCloud::fetchChanges(std::optional<QByteArray>)
{
    throw SyncFailure::unreachable();
    co_return SyncFetched{};
}

QCoro::Task<SyncSent> UnavailableSyncCloud::sendChanges(std::vector<SyncOutgoing>, QString)
{
    throw SyncFailure::unreachable();
    co_return SyncSent{};
}

SyncCloudFields cloudFields(const SyncChange& change, const QString& device)
{
    SyncCloudFields fields;
    fields.text = {{QStringLiteral("collection"), change.collection},
                   {QStringLiteral("id"), change.id},
                   {QStringLiteral("device"), device}};
    fields.numbers = {{QStringLiteral("version"), change.baseVersion + 1},
                      {QStringLiteral("deleted"), change.deleted ? 1 : 0}};
    if (!change.deleted) {
        try {
            fields.encrypted.emplace(QStringLiteral("content"), change.content.toJsonBytes());
        } catch (const support::EncodingError&) {
            // No JSON form: the change goes without content and reads back as no record.
        }
    }
    return fields;
}

std::optional<SyncRecord> recordFromFields(const SyncCloudFields& fields, std::optional<QByteArray> systemFields)
{
    auto collection = fields.text.find(QStringLiteral("collection"));
    auto id = fields.text.find(QStringLiteral("id"));
    auto version = fields.numbers.find(QStringLiteral("version"));
    if (collection == fields.text.end() || id == fields.text.end() || version == fields.numbers.end())
        return std::nullopt;
    // The server's number is not trusted: a version beyond what base + 1 and a JSON number can
    // carry would overflow or round on the next save.
    if (version->second < 1 || version->second > kMaxSyncVersion)
        return std::nullopt;
    auto deletedField = fields.numbers.find(QStringLiteral("deleted"));
    const bool deleted = deletedField != fields.numbers.end() && deletedField->second == 1;
    std::optional<SyncValue> content;
    if (auto blob = fields.encrypted.find(QStringLiteral("content")); blob != fields.encrypted.end()) {
        try {
            content = SyncValue::fromJsonBytes(blob->second);
        } catch (const support::DecodingError&) {
        }
    }
    if (!content && !deleted)
        return std::nullopt;
    auto device = fields.text.find(QStringLiteral("device"));
    return SyncRecord(collection->second, id->second, version->second, deleted,
                      device == fields.text.end() ? QString() : device->second, deleted ? SyncValue() : *content,
                      std::move(systemFields));
}

qint64 recordSize(const SyncCloudFields& fields)
{
    qint64 size = 0;
    for (const auto& [key, value] : fields.text)
        size += key.toUtf8().size() + value.toUtf8().size();
    for (const auto& [key, value] : fields.numbers)
        size += key.toUtf8().size() + 8;
    for (const auto& [key, value] : fields.encrypted)
        size += key.toUtf8().size() + value.size();
    return size;
}

std::vector<SyncIndexRange> batchRanges(const std::vector<qint64>& sizes, qint64 maxRecords, qint64 maxBytes)
{
    std::vector<SyncIndexRange> ranges;
    qsizetype start = 0;
    qint64 total = 0;
    for (qsizetype i = 0; i < qsizetype(sizes.size()); ++i) {
        const qint64 size = sizes[size_t(i)];
        const qsizetype count = i - start;
        if (count > 0 && (count >= maxRecords || total + size > maxBytes)) {
            ranges.push_back({start, i});
            start = i;
            total = 0;
        }
        total += size;
    }
    if (start < qsizetype(sizes.size()))
        ranges.push_back({start, qsizetype(sizes.size())});
    return ranges;
}

namespace {

SyncPushResult tooLargeResult(const SyncChange& change)
{
    return SyncPushResult{change.collection, change.id, SyncPushResult::Status::tooLarge, {}, {}, {}};
}

} // namespace

QCoro::Task<SyncSent> sendInBatches(std::vector<SyncOutgoing> outgoing, QString device, qint64 maxRecords,
                                    qint64 maxBytes, SyncSendBatch sendBatch)
{
    SyncSent sent;
    std::vector<SyncOutgoing> sendList;
    for (SyncOutgoing& item : outgoing) {
        const SyncCloudFields fields = cloudFields(item.change, device);
        auto content = fields.encrypted.find(QStringLiteral("content"));
        if (content != fields.encrypted.end() && content->second.size() > kMaxSyncContentBytes)
            sent.results.push_back(tooLargeResult(item.change));
        else
            sendList.push_back(std::move(item));
    }
    const auto noteFailure = [&sent](const SyncFailure& failure) {
        if (!sent.failure)
            sent.failure = failure;
    };
    while (!sendList.empty()) {
        std::vector<qint64> sizes;
        sizes.reserve(sendList.size());
        for (const SyncOutgoing& item : sendList)
            sizes.push_back(recordSize(cloudFields(item.change, device)) +
                            (item.systemFields ? item.systemFields->size() : 0));
        std::vector<SyncOutgoing> resend;
        qint64 largestRefused = 0;
        for (const SyncIndexRange& range : batchRanges(sizes, maxRecords, maxBytes)) {
            std::vector<SyncOutgoing> batch(sendList.begin() + range.begin, sendList.begin() + range.end);
            std::map<QString, SyncBatchOutcome> outcomes;
            try {
                outcomes = co_await sendBatch(batch, device);
            } catch (const SyncFailure& failure) {
                noteFailure(failure);
                co_return sent;
            } catch (...) {
                noteFailure(SyncFailure::unreachable());
                co_return sent;
            }
            for (const SyncOutgoing& item : batch) {
                auto outcome = outcomes.find(syncRecordKey(item.change.collection, item.change.id));
                if (outcome == outcomes.end()) {
                    noteFailure(SyncFailure::unreachable());
                    continue;
                }
                switch (outcome->second.kind) {
                case SyncBatchOutcome::Kind::done:
                    if (outcome->second.result)
                        sent.results.push_back(*outcome->second.result);
                    break;
                case SyncBatchOutcome::Kind::failed:
                    noteFailure(outcome->second.failure.value_or(SyncFailure::unreachable()));
                    break;
                case SyncBatchOutcome::Kind::requestTooLarge:
                    if (batch.size() == 1) {
                        sent.results.push_back(tooLargeResult(item.change));
                    } else {
                        resend.push_back(item);
                        largestRefused = std::max<qint64>(largestRefused, qint64(batch.size()));
                    }
                    break;
                case SyncBatchOutcome::Kind::unknownItem:
                    if (item.systemFields)
                        resend.push_back(SyncOutgoing{item.change, std::nullopt});
                    else
                        noteFailure(SyncFailure::unreachable());
                    break;
                }
            }
        }
        if (largestRefused > 0) {
            maxRecords = std::max<qint64>(1, std::min(largestRefused, maxRecords) / 2);
            maxBytes = std::max<qint64>(1, maxBytes / 2);
        }
        sendList = std::move(resend);
    }
    co_return sent;
}

} // namespace vl::sync
