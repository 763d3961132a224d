#include "share/share_store.h"

#include "support/log.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::share {
namespace {

ShareRecord shareRecordNamed(const QString& id, const QString& recording = QStringLiteral("2025-03-01 10.00.00"))
{
    ShareRecord record;
    record.id = id;
    record.url = QUrl(QStringLiteral("https://share.example.org/s/") + id);
    record.markdownURL = QUrl(QStringLiteral("https://share.example.org/s/") + id + QStringLiteral(".md"));
    record.recording = recording;
    record.title = QStringLiteral("Take");
    record.createdAt = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 10), Qt::UTC);
    record.durationMs = 1500;
    return record;
}

QJsonObject recordObject(const QString& id)
{
    return shareRecordNamed(id).toJson().toObject();
}

class ShareStoreTest : public ::testing::Test {
protected:
    QString file() const { return dir.filePath(QStringLiteral("screengrabs/shares.json")); }
    std::unique_ptr<ShareStore> open() const
    {
        return std::make_unique<ShareStore>(file(), dir.filePath(QStringLiteral("screengrabs/share-uploads")));
    }
    void write(const QByteArray& bytes) const
    {
        QDir().mkpath(dir.filePath(QStringLiteral("screengrabs")));
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    void write(const QJsonArray& array) const { write(QJsonDocument(array).toJson(QJsonDocument::Compact)); }
    QByteArray read() const
    {
        QFile f(file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList ids(const ShareStore& store) const
    {
        QStringList list;
        for (const auto& r : store.records())
            list << r.id;
        return list;
    }

    QTemporaryDir dir;
};

TEST_F(ShareStoreTest, PutKeepsPlacesAndPutsNewRecordsFirst)
{
    auto store = open();
    QSignalSpy changed(store.get(), &ShareStore::recordsChanged);
    store->put(shareRecordNamed(QStringLiteral("a")));
    store->put(shareRecordNamed(QStringLiteral("b")));
    store->put(shareRecordNamed(QStringLiteral("c")));
    EXPECT_EQ(ids(*store), (QStringList{"c", "b", "a"}));
    ShareRecord b = *store->record(QStringLiteral("b"));
    b.videoDone = true;
    store->put(b);
    EXPECT_EQ(ids(*store), (QStringList{"c", "b", "a"}));
    EXPECT_TRUE(store->record(QStringLiteral("b"))->videoDone);
    // A renewed share takes the old one's place and leaves another record of the new id alone.
    store->put(shareRecordNamed(QStringLiteral("c")), QStringLiteral("a"));
    EXPECT_EQ(ids(*store), (QStringList{"c", "b", "c"}));
    EXPECT_EQ(changed.count(), 5);
    store->put(*store->record(QStringLiteral("b")));
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(ids(*open()), (QStringList{"c", "b", "c"}));

    store->remove(QStringLiteral("c"));
    EXPECT_EQ(ids(*open()), (QStringList{"b"}));
}

TEST_F(ShareStoreTest, RemovingAnAbsentIdStillSaves)
{
    auto store = open();
    ASSERT_FALSE(QFile::exists(file()));
    store->remove(QStringLiteral("nothing"));
    EXPECT_EQ(read(), "[]");
}

TEST_F(ShareStoreTest, WritesCompactSortedKeysAndReadsThemBack)
{
    ShareRecord record = shareRecordNamed(QStringLiteral("Ab9"));
    record.source = ShareSourceVideo{QStringLiteral("display-1.mp4"), 2048, QDateTime::fromSecsSinceEpoch(10, Qt::UTC)};
    record.parts = {ShareSentPart{1, QStringLiteral("e1")}};
    record.failure = ShareFailure::network;
    record.documentPreparedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC);
    auto store = open();
    store->put(record);
    // Compact, keys sorted, "/" escaped as the file has always been written.
    EXPECT_EQ(QString::fromUtf8(read()),
              R"([{"createdAt":10,"document":"none","documentPreparedAt":60,"durationMs":1500,"failure":"network",)"
              R"("id":"Ab9","markdownURL":"https:\/\/share.example.org\/s\/Ab9.md","parts":[{"etag":"e1","number":1}],)"
              R"("recording":"2025-03-01 10.00.00","source":{"file":"display-1.mp4","modified":10,"size":2048},)"
              R"("stopRequested":false,"title":"Take","url":"https:\/\/share.example.org\/s\/Ab9","videoDone":false}])");
    EXPECT_EQ(open()->records(), std::vector<ShareRecord>{record});
}

TEST_F(ShareStoreTest, OnlyUsableIdsLoad)
{
    const struct {
        QString id;
        bool loads;
    } cases[] = {
        {QStringLiteral("a-b"), false},
        {QString(), false},
        {QString(65, u'a'), false},
        {QStringLiteral("é1"), false},
        {QString(64, u'Z'), true},
        {QStringLiteral("abc123"), true},
    };
    QJsonArray array;
    for (const auto& c : cases)
        array.append(recordObject(c.id));
    write(array);
    auto store = open();
    QStringList expected;
    for (const auto& c : cases) {
        if (c.loads)
            expected << c.id;
    }
    EXPECT_EQ(ids(*store), expected);
}

TEST_F(ShareStoreTest, UnknownDocumentAndFailureTextsReadLeniently)
{
    QJsonObject object = recordObject(QStringLiteral("a"));
    object.insert(QStringLiteral("document"), QStringLiteral("published"));
    object.insert(QStringLiteral("failure"), QStringLiteral("Network"));
    QJsonObject withoutParts = recordObject(QStringLiteral("b"));
    withoutParts.remove(QStringLiteral("parts"));
    QJsonObject extra = recordObject(QStringLiteral("c"));
    extra.insert(QStringLiteral("later"), 1);
    write(QJsonArray{object, withoutParts, extra});
    auto store = open();
    ASSERT_EQ(ids(*store), (QStringList{"a", "c"}));
    EXPECT_EQ(store->records()[0].document, ShareRecord::Document::none);
    EXPECT_EQ(store->records()[0].failure, ShareFailure::unexpected);
    store->put(*store->record(QStringLiteral("a")));
    EXPECT_FALSE(read().contains("\"b\""));
}

TEST_F(ShareStoreTest, ALaterBuildsFileIsNeverWritten)
{
    const QByteArray later = QJsonDocument(QJsonObject{{QStringLiteral("version"), 2},
                                                       {QStringLiteral("contents"), QJsonArray{recordObject(QStringLiteral("a"))}}})
                                 .toJson(QJsonDocument::Indented);
    write(later);
    auto store = open();
    EXPECT_EQ(ids(*store), (QStringList{"a"}));
    EXPECT_TRUE(store->holdsALaterBuildsFile());
    for (int i = 0; i < 3; ++i)
        store->put(shareRecordNamed(QStringLiteral("n%1").arg(i)));
    store->remove(QStringLiteral("a"));
    EXPECT_EQ(read(), later);
    EXPECT_EQ(ids(*store), (QStringList{"n2", "n1", "n0"}));
}

TEST_F(ShareStoreTest, VersionOneLoadsAndIsWrittenBare)
{
    write(QJsonDocument(QJsonObject{{QStringLiteral("version"), 1},
                                    {QStringLiteral("contents"), QJsonArray{recordObject(QStringLiteral("a"))}}})
              .toJson());
    auto store = open();
    EXPECT_EQ(ids(*store), (QStringList{"a"}));
    store->save();
    EXPECT_TRUE(read().startsWith("[{"));
}

TEST_F(ShareStoreTest, AFileOfWhichNothingDecodesIsSetAside)
{
    QJsonObject bad = recordObject(QStringLiteral("a"));
    bad.remove(QStringLiteral("parts"));
    write(QJsonArray{bad});
    auto store = open();
    EXPECT_TRUE(store->records().empty());
    EXPECT_TRUE(store->isWritable());
    EXPECT_FALSE(QFile::exists(file()));
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("screengrabs"))).entryList(QDir::Files).size(), 1);
    store->put(shareRecordNamed(QStringLiteral("b")));
    EXPECT_EQ(ids(*open()), (QStringList{"b"}));

    write(QByteArray("[]"));
    EXPECT_TRUE(open()->records().empty());
    EXPECT_TRUE(open()->isWritable());
}

TEST_F(ShareStoreTest, AFailedWriteIsLoggedAndKeptInMemory)
{
    support::ScopedLogCapture capture;
    // A folder where the data file's folder should be.
    QFile blocker(dir.filePath(QStringLiteral("screengrabs")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto store = open();
    store->put(shareRecordNamed(QStringLiteral("a")));
    EXPECT_EQ(ids(*store), (QStringList{"a"}));
    bool logged = false;
    for (const auto& line : capture.messages(QStringLiteral("share")))
        logged = logged || line.startsWith(QStringLiteral("store failed save code="));
    EXPECT_TRUE(logged);
}

} // namespace
} // namespace vl::share
