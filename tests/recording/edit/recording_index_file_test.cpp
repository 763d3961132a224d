#include "recording/edit/recording_index_file.h"

#include "foundation/file_manager.h"
#include "support/coding.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using vl::recording::IndexedRecording;
using vl::recording::RecordingIndexFile;
using vl::recording::RecordingStructure;
using Kind = vl::recording::RecordingIndexFile::Outcome::Kind;

namespace {
const QString indexEntryId = QStringLiteral("0D6C6B8E-7B2B-4F3C-9A51-2D3E4F5A6B7C");

QByteArray indexEntry(const QString& extra = {}, const QString& folder = QStringLiteral("/home/u/takes/1741079702"))
{
    QString text = QStringLiteral(R"({"id": "%1", "folder": "%2", "startedAt": "2025-03-04T09:15:02Z",
        "duration": 12.5, "displayCount": 1, "target": "window", "videos": [{"file": "video-1.mov"}]%3})")
                       .arg(indexEntryId, folder, extra);
    return text.toUtf8();
}

QByteArray indexDocument(const QByteArray& version, const QList<QByteArray>& entries)
{
    QByteArray body = "{\"version\": " + version + ", \"recordings\": [";
    for (qsizetype i = 0; i < entries.size(); ++i)
        body += (i ? "," : "") + entries[i];
    return body + "]}";
}
} // namespace

TEST(RecordingIndexFileTest, OutcomeTable)
{
    struct Case {
        QByteArray bytes;
        Kind kind;
        int entries;
        int dropped;
    };
    const Case cases[] = {
        {"{\"version\": 1, \"recordings\": []}", Kind::ok, 0, 0},
        {"{\"version\": 1}", Kind::corrupt, 0, 0},
        {"{\"version\": 1, \"recordings\": {}}", Kind::corrupt, 0, 0},
        {"{\"version\": \"1\", \"recordings\": []}", Kind::corrupt, 0, 0},
        {"{\"recordings\": []}", Kind::corrupt, 0, 0},
        {indexDocument("0", {indexEntry()}), Kind::corrupt, 0, 0},
        {indexDocument("-1", {indexEntry()}), Kind::corrupt, 0, 0},
        {"not json", Kind::corrupt, 0, 0},
        {"[1, 2]", Kind::corrupt, 0, 0},
        {indexDocument("2", {indexEntry(), indexEntry(), R"({"id": "x"})"}), Kind::newer, 2, 0},
        {"{\"version\": 2}", Kind::newer, 0, 0},
        {indexDocument("1", {indexEntry(), "3", indexEntry()}), Kind::ok, 2, 1},
    };
    for (const auto& c : cases) {
        const auto outcome = RecordingIndexFile::decode(c.bytes);
        EXPECT_EQ(outcome.kind, c.kind) << c.bytes.constData();
        EXPECT_EQ(outcome.entries.size(), c.entries) << c.bytes.constData();
        EXPECT_EQ(outcome.dropped, c.dropped) << c.bytes.constData();
    }
}

TEST(RecordingIndexFileTest, EntryRules)
{
    struct Case {
        QByteArray entry;
        bool kept;
    };
    const Case cases[] = {
        {indexEntry(), true},
        {indexEntry().replace("09:15:02Z", "09:15:02.5Z"), false},
        {indexEntry().replace("09:15:02Z", "10:15:02+01:00"), true},
        {indexEntry().replace("12.5", "\"12\""), false},
        {indexEntry().replace("12.5", "null"), true},
        {indexEntry().replace("\"displayCount\": 1", "\"displayCount\": 1.5"), false},
        {indexEntry().replace("[{\"file\": \"video-1.mov\"}]", "[{\"file\": 3}]"), false},
        {indexEntry().replace("\"target\": \"window\",", ""), true},
        {indexEntry(QStringLiteral(", \"posterFrame\": 5")), false},
        {indexEntry(QStringLiteral(", \"extra\": {\"a\": 1}")), true},
        // A tampered index must not aim the library at arbitrary folders.
        {indexEntry({}, QStringLiteral("relative/1741079702")), false},
        {indexEntry({}, QStringLiteral("/home/u")), false},
        {indexEntry({}, QStringLiteral("/home/u/takes/1741079702/")), true},
    };
    for (const auto& c : cases) {
        const auto outcome = RecordingIndexFile::decode(indexDocument("1", {c.entry}));
        EXPECT_EQ(outcome.entries.size(), c.kept ? 1 : 0) << c.entry.constData();
        EXPECT_EQ(outcome.dropped, c.kept ? 0 : 1) << c.entry.constData();
    }

    const auto read = [](const QByteArray& entry) {
        const auto outcome = RecordingIndexFile::decode(indexDocument("1", {entry}));
        return outcome.entries.value(0);
    };
    const auto plain = read(indexEntry());
    EXPECT_EQ(plain.posterFrame, indexEntryId + QStringLiteral(".jpg"));
    EXPECT_EQ(plain.startedAt, QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2), Qt::UTC));
    EXPECT_EQ(plain.folder, QStringLiteral("/home/u/takes/1741079702"));
    EXPECT_EQ(read(indexEntry().replace("\"target\": \"window\",", "")).target, QStringLiteral("display"));
    EXPECT_EQ(read(indexEntry().replace("12.5", "null")).duration, 0);
    EXPECT_TRUE(read(indexEntry().replace("video-1.mov", "a/b.mov")).videos.isEmpty());
    EXPECT_TRUE(read(indexEntry().replace("video-1.mov", "..")).videos.isEmpty());
    const auto noMixdown = read(indexEntry().replace("\"video-1.mov\"}", "\"video-1.mov\", \"mixdown\": \"\"}"));
    ASSERT_EQ(noMixdown.videos.size(), 1);
    EXPECT_FALSE(noMixdown.videos[0].mixdown.has_value());
    EXPECT_FALSE(RecordingIndexFile::encode(1, {noMixdown}).contains("mixdown"));
    for (const auto* poster : {"\"a/b.jpg\"", "\"\""})
        EXPECT_EQ(read(indexEntry(QStringLiteral(", \"posterFrame\": %1").arg(QLatin1String(poster)))).posterFrame,
                  indexEntryId + QStringLiteral(".jpg"));
}

TEST(RecordingIndexFileTest, WritesSortedPrettyAndReadsBack)
{
    IndexedRecording a = IndexedRecording::make(QUuid::createUuid(), QStringLiteral("/t/1741079702"), {});
    a.startedAt = QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2), Qt::UTC);
    a.duration = 1.0 / 3.0;
    a.videos = {{QStringLiteral("video-1.mov"), QStringLiteral("video-1-mixdown.mp4")}, {QStringLiteral("video-2.mov"), {}}};
    IndexedRecording b = a;
    b.id = QUuid::createUuid();
    b.posterFrame = QStringLiteral("other.jpg");
    const QByteArray bytes = RecordingIndexFile::encode(1, {a, b});
    EXPECT_TRUE(bytes.contains("\n"));
    EXPECT_TRUE(bytes.contains("\"folder\": \"/t/1741079702\""));
    EXPECT_TRUE(bytes.contains("\"startedAt\": \"2025-03-04T09:15:02Z\""));
    EXPECT_LT(bytes.indexOf("\"recordings\""), bytes.indexOf("\"version\""));
    EXPECT_LT(bytes.indexOf("\"displayCount\""), bytes.indexOf("\"videos\""));
    const auto outcome = RecordingIndexFile::decode(bytes);
    EXPECT_EQ(outcome.kind, Kind::ok);
    EXPECT_EQ(outcome.entries, (QList<IndexedRecording>{a, b}));

    a.duration = std::numeric_limits<double>::infinity();
    EXPECT_ANY_THROW(RecordingIndexFile::encode(1, {a}));
}

TEST(RecordingStructureTest, ReadsMetaJsonLeniently)
{
    const auto only = RecordingStructure::read(R"({"startedAt": "2025-03-04T09:15:02Z"})");
    ASSERT_TRUE(only.has_value());
    EXPECT_FALSE(only->isRecording());
    EXPECT_FALSE(only->videos.has_value());
    const auto entry = IndexedRecording::make(QUuid::createUuid(), QStringLiteral("/t/./1741079702/"), *only);
    EXPECT_EQ(entry.duration, 0);
    EXPECT_EQ(entry.displayCount, 0);
    EXPECT_EQ(entry.target, QStringLiteral("display"));
    EXPECT_EQ(entry.folder, QStringLiteral("/t/1741079702"));

    EXPECT_FALSE(RecordingStructure::read(R"({"videos": [{"file": "video-1.mov"}]})").has_value());
    EXPECT_FALSE(RecordingStructure::read(R"({"startedAt": "2025-03-04T09:15:02Z", "duration": "3"})").has_value());
    EXPECT_FALSE(RecordingStructure::read(R"({"startedAt": "2025-03-04T09:15:02Z", "videos": [{}]})").has_value());
    EXPECT_FALSE(RecordingStructure::read(R"({"startedAt": "2025-03-04T09:15:02Z", "kind": 1})").has_value());

    const auto screenshots = RecordingStructure::read(
        R"({"startedAt": "2025-03-04T09:15:02Z", "kind": "screenshot", "videos": [{"file": "v.mov"}]})");
    ASSERT_TRUE(screenshots.has_value());
    EXPECT_TRUE(screenshots->isScreenshots());
    EXPECT_FALSE(screenshots->isRecording());

    const auto two = RecordingStructure::read(R"({"startedAt": "2025-03-04T09:15:02Z", "version": 1,
        "videos": [{"file": "video-1.mov", "width": 3}, {"file": "video-2.mov", "mixdown": "a/b.mp4"}]})");
    ASSERT_TRUE(two.has_value());
    ASSERT_EQ(two->videos->size(), 2);
    EXPECT_FALSE((*two->videos)[1].mixdown.has_value());
    const QUuid id = QUuid::createUuid();
    EXPECT_EQ(IndexedRecording::make(id, QStringLiteral("/t/1741079702"), *two).displayCount, 2);
    EXPECT_EQ(IndexedRecording::make(id, QStringLiteral("/t/1741079702"), *two).posterFrame,
              IndexedRecording::make(id, QStringLiteral("/x/1741079703"), *two).posterFrame);
    auto three = *two;
    three.displayCount = 3;
    EXPECT_EQ(IndexedRecording::make(id, QStringLiteral("/t/1741079702"), three).displayCount, 3);
}

// Entries as large as one take may make them, in a number whose index would be larger than the
// reader takes: the encoder refuses it rather than write a file every later start finds
// unreadable. One entry fewer than that fits and reads back.
TEST(RecordingIndexFileTest, AnIndexLargerThanItsReaderTakesIsNeverEncoded)
{
    IndexedRecording entry;
    entry.folder = QStringLiteral("/home/u/Screencasts/1741079702");
    entry.startedAt = QDateTime::fromSecsSinceEpoch(1741079702, Qt::UTC);
    entry.posterFrame = QStringLiteral("poster.jpg");
    for (qsizetype i = 0; i < IndexedRecording::largestVideoCount; ++i)
        entry.videos.append({QStringLiteral("%1").arg(i, 255, 10, QLatin1Char('v')),
                             QStringLiteral("%1").arg(i, 255, 10, QLatin1Char('m'))});
    entry.id = QUuid::createUuid();
    const qint64 one = RecordingIndexFile::encode(1, {entry}).size();
    const qint64 each = RecordingIndexFile::encode(1, {entry, entry}).size() - one;
    // The fewest entries whose index is larger than the reader takes.
    const qint64 count = (vl::foundation::FileManager::maximumDataFileSize - (one - each)) / each + 1;
    QList<IndexedRecording> entries;
    for (qint64 i = 0; i < count; ++i) {
        entry.id = QUuid::createUuid();
        entries.append(entry);
    }
    EXPECT_THROW(RecordingIndexFile::encode(1, entries), vl::support::EncodingError);
    entries.removeLast();
    const QByteArray bytes = RecordingIndexFile::encode(1, entries);
    EXPECT_LE(bytes.size(), vl::foundation::FileManager::maximumDataFileSize);
    const auto outcome = RecordingIndexFile::decode(bytes);
    EXPECT_EQ(outcome.kind, Kind::ok);
    EXPECT_EQ(outcome.entries.size(), entries.size());
}
