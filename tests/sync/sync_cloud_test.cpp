#include "sync/fixtures/await_task.h"
#include "sync/sync_change_relay.h"
#include "sync/sync_cloud.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace vl::sync;

namespace {

SyncOutgoing item(const QString& id, qint64 contentBytes = 10, std::optional<QByteArray> systemFields = {})
{
    // A string of k characters encodes as k + 2 bytes of JSON.
    return SyncOutgoing{SyncChange(QStringLiteral("c"), id, 0, false, SyncValue::string(QString(contentBytes - 2, u'x'))),
                        std::move(systemFields)};
}

SyncPushResult okResult(const SyncOutgoing& o)
{
    return SyncPushResult{o.change.collection, o.change.id, SyncPushResult::Status::ok, 1, QByteArray("f"), {}};
}

struct Recorder {
    std::vector<size_t> batchSizes;
    std::function<SyncBatchOutcome(const SyncOutgoing&, size_t batchSize)> answer;
    std::optional<SyncFailure> throwOnBatch;
    size_t throwAt = 0;

    SyncSendBatch sendBatch()
    {
        return [this](std::vector<SyncOutgoing> batch, QString) -> QCoro::Task<std::map<QString, SyncBatchOutcome>> {
            batchSizes.push_back(batch.size());
            if (throwOnBatch && batchSizes.size() == throwAt)
                throw *throwOnBatch;
            std::map<QString, SyncBatchOutcome> outcomes;
            for (const SyncOutgoing& o : batch) {
                SyncBatchOutcome outcome = answer ? answer(o, batch.size()) : SyncBatchOutcome::done(okResult(o));
                if (outcome.kind != SyncBatchOutcome::Kind::done || outcome.result)
                    outcomes.emplace(syncRecordKey(o.change.collection, o.change.id), outcome);
            }
            co_return outcomes;
        };
    }
};

SyncSent send(std::vector<SyncOutgoing> items, Recorder& recorder, qint64 maxRecords = 250, qint64 maxBytes = 1000000)
{
    return QCoro::waitFor(sendInBatches(std::move(items), QStringLiteral("dev"), maxRecords, maxBytes, recorder.sendBatch()));
}

} // namespace

TEST(SyncCloudFieldsTest, FieldsAndBackAgain)
{
    const SyncChange change(QStringLiteral("settings"), QStringLiteral("k"), 4, false, SyncValue::number(2.5));
    const SyncCloudFields fields = cloudFields(change, QStringLiteral("dev"));
    EXPECT_EQ(fields.numbers.at(QStringLiteral("version")), 5);
    EXPECT_EQ(fields.numbers.at(QStringLiteral("deleted")), 0);
    EXPECT_EQ(fields.encrypted.at(QStringLiteral("content")), QByteArray("2.5"));
    const auto record = recordFromFields(fields, QByteArray("sf"));
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, SyncRecord(QStringLiteral("settings"), QStringLiteral("k"), 5, false, QStringLiteral("dev"),
                                  SyncValue::number(2.5), QByteArray("sf")));
    // Keys and texts in UTF-8 bytes, 8 per number, the content blob's bytes.
    EXPECT_EQ(recordSize(fields), (10 + 8) + (2 + 1) + (6 + 3) + (7 + 8) + (7 + 8) + (7 + 3));

    const SyncCloudFields deletion = cloudFields(SyncChange(QStringLiteral("s"), QStringLiteral("k"), 1, true, {}), {});
    EXPECT_TRUE(deletion.encrypted.empty());
    const auto deleted = recordFromFields(deletion, std::nullopt);
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(deleted->deleted);
    EXPECT_TRUE(deleted->content.isNull());
}

TEST(SyncCloudFieldsTest, UnreadableFieldsGiveNoRecord)
{
    SyncCloudFields fields = cloudFields(SyncChange(QStringLiteral("s"), QStringLiteral("k"), 0, false, SyncValue::number(1)), {});
    struct Case {
        const char* name;
        std::function<void(SyncCloudFields&)> change;
        bool record;
        bool deleted;
    };
    const std::vector<Case> cases = {
        {"deleted is 2", [](SyncCloudFields& f) { f.numbers[QStringLiteral("deleted")] = 2; }, true, false},
        {"no version", [](SyncCloudFields& f) { f.numbers.erase(QStringLiteral("version")); }, false, false},
        {"no id", [](SyncCloudFields& f) { f.text.erase(QStringLiteral("id")); }, false, false},
        {"garbage content", [](SyncCloudFields& f) { f.encrypted[QStringLiteral("content")] = "{nope"; }, false, false},
        {"garbage content, deleted", [](SyncCloudFields& f) {
             f.encrypted[QStringLiteral("content")] = "{nope";
             f.numbers[QStringLiteral("deleted")] = 1;
         }, true, true},
        {"version 0", [](SyncCloudFields& f) { f.numbers[QStringLiteral("version")] = 0; }, false, false},
        {"version 2^53-1", [](SyncCloudFields& f) { f.numbers[QStringLiteral("version")] = kMaxSyncVersion; }, true, false},
        {"version 2^53", [](SyncCloudFields& f) { f.numbers[QStringLiteral("version")] = kMaxSyncVersion + 1; }, false, false},
        {"version 2^63-1", [](SyncCloudFields& f) { f.numbers[QStringLiteral("version")] = std::numeric_limits<qint64>::max(); },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncCloudFields changed = fields;
        c.change(changed);
        const auto record = recordFromFields(changed, std::nullopt);
        ASSERT_EQ(record.has_value(), c.record);
        if (record) {
            EXPECT_EQ(record->deleted, c.deleted);
        }
    }
}

TEST(SyncBatchesTest, RangesFollowTheLimits)
{
    EXPECT_EQ(batchRanges({600000, 600000}, 250, 1000000), (std::vector<SyncIndexRange>{{0, 1}, {1, 2}}));
    EXPECT_EQ(batchRanges(std::vector<qint64>(250, 10), 250, 1000000), (std::vector<SyncIndexRange>{{0, 250}}));
    EXPECT_EQ(batchRanges(std::vector<qint64>(251, 10), 250, 1000000), (std::vector<SyncIndexRange>{{0, 250}, {250, 251}}));
    EXPECT_EQ(batchRanges({2000000, 10}, 250, 1000000), (std::vector<SyncIndexRange>{{0, 1}, {1, 2}}));
    EXPECT_EQ(batchRanges({500000, 500000, 1}, 250, 1000000), (std::vector<SyncIndexRange>{{0, 2}, {2, 3}}));
    EXPECT_TRUE(batchRanges({}, 250, 1000000).empty());
}

TEST(SyncBatchesTest, ContentOverTheLimitNeverLeaves)
{
    Recorder recorder;
    const SyncSent sent = send({item(QStringLiteral("a"), kMaxSyncContentBytes), item(QStringLiteral("b"), kMaxSyncContentBytes + 1)}, recorder);
    EXPECT_EQ(recorder.batchSizes, std::vector<size_t>{1});
    ASSERT_EQ(sent.results.size(), 2u);
    EXPECT_EQ(sent.results[0].id, QStringLiteral("b"));
    EXPECT_EQ(sent.results[0].status, SyncPushResult::Status::tooLarge);
    EXPECT_EQ(sent.results[1].status, SyncPushResult::Status::ok);
    EXPECT_FALSE(sent.failure);
}

TEST(SyncBatchesTest, RefusedBatchesAreHalved)
{
    Recorder recorder;
    recorder.answer = [](const SyncOutgoing& o, size_t size) {
        return size > 125 ? SyncBatchOutcome::requestTooLarge() : SyncBatchOutcome::done(okResult(o));
    };
    std::vector<SyncOutgoing> items;
    for (int i = 0; i < 250; ++i)
        items.push_back(item(QStringLiteral("i%1").arg(i, 3, 10, QChar(u'0'))));
    const SyncSent sent = send(items, recorder);
    EXPECT_EQ(recorder.batchSizes, (std::vector<size_t>{250, 125, 125}));
    EXPECT_EQ(sent.results.size(), 250u);

    Recorder alone;
    alone.answer = [](const SyncOutgoing&, size_t) { return SyncBatchOutcome::requestTooLarge(); };
    const SyncSent single = send({item(QStringLiteral("big"), 2000)}, alone, 250, 1000);
    ASSERT_EQ(single.results.size(), 1u);
    EXPECT_EQ(single.results[0].status, SyncPushResult::Status::tooLarge);
}

TEST(SyncBatchesTest, UnknownItemsAreSentAgainAsNewRecords)
{
    Recorder recorder;
    std::vector<bool> hadFields;
    recorder.answer = [&](const SyncOutgoing& o, size_t) {
        hadFields.push_back(o.systemFields.has_value());
        return o.systemFields ? SyncBatchOutcome::unknownItem() : SyncBatchOutcome::done(okResult(o));
    };
    const SyncSent sent = send({item(QStringLiteral("a"), 10, QByteArray("old"))}, recorder);
    EXPECT_EQ(hadFields, (std::vector<bool>{true, false}));
    EXPECT_EQ(sent.results.size(), 1u);

    Recorder noFields;
    noFields.answer = [](const SyncOutgoing&, size_t) { return SyncBatchOutcome::unknownItem(); };
    const SyncSent lost = send({item(QStringLiteral("a"))}, noFields);
    EXPECT_TRUE(lost.results.empty());
    EXPECT_EQ(lost.failure, SyncFailure::unreachable());
}

TEST(SyncBatchesTest, FirstFailureWinsAndAThrowEndsTheSend)
{
    Recorder recorder;
    recorder.answer = [](const SyncOutgoing& o, size_t) {
        if (o.change.id == QStringLiteral("a"))
            return SyncBatchOutcome::failed(SyncFailure::storageFull());
        if (o.change.id == QStringLiteral("b"))
            return SyncBatchOutcome::failed(SyncFailure::unexpected(3));
        return SyncBatchOutcome{SyncBatchOutcome::Kind::done, std::nullopt, std::nullopt}; // no outcome
    };
    const SyncSent sent = send({item(QStringLiteral("a")), item(QStringLiteral("b")), item(QStringLiteral("c"))}, recorder);
    EXPECT_TRUE(sent.results.empty());
    EXPECT_EQ(sent.failure, SyncFailure::storageFull());

    Recorder throwing;
    throwing.throwOnBatch = SyncFailure::storageFull();
    throwing.throwAt = 2;
    const SyncSent partial = send({item(QStringLiteral("a"), 600000), item(QStringLiteral("b"), 600000)}, throwing);
    EXPECT_EQ(partial.results.size(), 1u);
    EXPECT_EQ(partial.failure, SyncFailure::storageFull());
}

TEST(SyncChangeRelayTest, CoalescesAndDiesQuietly)
{
    int calls = 0;
    {
        SyncChangeRelay relay;
        relay.onChange = [&] { ++calls; };
        relay.schedule();
        relay.schedule();
        EXPECT_TRUE(relay.isScheduled());
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(relay.isScheduled());
    }
    {
        auto relay = std::make_unique<SyncChangeRelay>();
        relay->onChange = [&] { ++calls; };
        relay->schedule();
        relay.reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
    }
}

TEST(UnavailableSyncCloudTest, AnswersUnavailableAndUnreachable)
{
    UnavailableSyncCloud cloud;
    EXPECT_FALSE(cloud.isAvailable());
    EXPECT_EQ(QCoro::waitFor(cloud.account()), SyncAccount::unavailable());
    EXPECT_THROW(vl::test::awaitTask(cloud.fetchZone()), SyncFailure);
    EXPECT_THROW(vl::test::awaitTask(cloud.fetchChanges(std::nullopt)), SyncFailure);
    EXPECT_THROW(vl::test::awaitTask(cloud.sendChanges({}, {})), SyncFailure);
}
