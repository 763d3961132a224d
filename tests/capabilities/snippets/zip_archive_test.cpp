// The ZIP reader against archives made here byte by byte (hostile ones included), one made by
// the zip tool, and a fuzz run of mutated archives.
#include "capabilities/snippets/import/zip_archive.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <random>

using namespace vl::snippets;
using namespace vl::snippets::testing;
using Failure = ZipArchive::Failure;

namespace {

const ZipArchive::Limits wide{1 << 26, 10000, 1 << 22, 1 << 25};

std::optional<Failure> openFailure(const QByteArray& bytes, const ZipArchive::Limits& limits = wide)
{
    try {
        ZipArchive archive(bytes, limits);
    } catch (const ZipArchive::Error& error) {
        return error.failure();
    }
    return std::nullopt;
}

std::optional<Failure> extractFailure(const QByteArray& bytes, QByteArray* contents = nullptr)
{
    const ZipArchive archive(bytes, wide);
    try {
        const QByteArray data = archive.contents(archive.entries().at(0));
        if (contents)
            *contents = data;
    } catch (const ZipArchive::Error& error) {
        return error.failure();
    }
    return std::nullopt;
}

TEST(ZipArchiveTest, StoredAndDeflatedEntriesRoundTrip)
{
    const QByteArray text = QByteArray("snippet text ").repeated(200);
    const QByteArray bytes = buildZip({{"a/info.plist", "<plist/>"}, {"a/", ""}, {"a/b.json", text, true}});
    const ZipArchive archive(bytes, wide);
    ASSERT_EQ(archive.entries().size(), 3u);
    EXPECT_EQ(archive.entries().at(1).path, QStringLiteral("a/"));
    EXPECT_EQ(archive.entries().at(2).method, 8);
    EXPECT_LT(archive.entries().at(2).compressedSize, archive.entries().at(2).uncompressedSize);
    EXPECT_EQ(archive.contents(archive.entries().at(0)), QByteArray("<plist/>"));
    EXPECT_EQ(archive.contents(archive.entries().at(2)), text);
    EXPECT_EQ(archive.contents(archive.entries().at(1)), QByteArray());
}

TEST(ZipArchiveTest, EndRecordSearch)
{
    const QByteArray empty = buildZip({});
    ASSERT_EQ(empty.size(), 22);
    EXPECT_EQ(openFailure(empty), std::nullopt);
    EXPECT_EQ(openFailure(empty.left(21)), Failure::damaged);

    ZipEndOverrides longest;
    longest.comment = QByteArray(65535, 'c');
    EXPECT_EQ(openFailure(buildZip({{"x", "y"}}, longest)), std::nullopt);
    QByteArray tooFar = buildZip({{"x", "y"}});
    tooFar.append(QByteArray(65536, 'c'));
    EXPECT_EQ(openFailure(tooFar), Failure::damaged);

    // A signature inside the comment is nearer the end and is the one taken: here it describes
    // an archive with no entries.
    ZipEndOverrides decoy;
    decoy.comment = buildZip({});
    const ZipArchive archive(buildZip({{"x", "y"}}, decoy), wide);
    EXPECT_TRUE(archive.entries().empty());
}

TEST(ZipArchiveTest, OpeningFailuresTable)
{
    struct Case {
        QByteArray bytes;
        std::optional<Failure> failure;
        const char* about;
    };
    const auto withEnd = [](auto change) {
        ZipEndOverrides end;
        change(end);
        return buildZip({{"x", "y"}}, end);
    };
    QByteArray badRecord = buildZip({{"x", "y"}});
    badRecord[badRecord.indexOf(QByteArray("PK\x01\x02", 4)) + 3] = 9;
    const Case cases[] = {
        {withEnd([](ZipEndOverrides& e) { e.totalEntries = 0xFFFF; e.entriesOnDisk = 0xFFFF; }), Failure::unsupported, "zip64 count"},
        {withEnd([](ZipEndOverrides& e) { e.directorySize = 0xFFFFFFFF; }), Failure::unsupported, "zip64 size"},
        {withEnd([](ZipEndOverrides& e) { e.directoryOffset = 0xFFFFFFFF; }), Failure::unsupported, "zip64 offset"},
        {withEnd([](ZipEndOverrides& e) { e.disk = 1; }), Failure::unsupported, "several disks"},
        {withEnd([](ZipEndOverrides& e) { e.directoryDisk = 2; }), Failure::unsupported, "directory on another disk"},
        {withEnd([](ZipEndOverrides& e) { e.entriesOnDisk = 0; }), Failure::unsupported, "counts differ"},
        {withEnd([](ZipEndOverrides& e) { e.directorySize = 5000; }), Failure::damaged, "directory past the end record"},
        {withEnd([](ZipEndOverrides& e) { e.totalEntries = 2; e.entriesOnDisk = 2; }), Failure::damaged, "one record too many"},
        {badRecord, Failure::damaged, "record without its signature"},
        {buildZip({{"x", "y", false, {}, 0xFFFFFFFF}}), Failure::unsupported, "zip64 entry size"},
        {buildZip({{"x", "y", false, {}, 100000}}), Failure::damaged, "compressed sizes beyond the archive"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(openFailure(c.bytes), c.failure) << c.about;
}

TEST(ZipArchiveTest, EachLimitAtAndOneAbove)
{
    const QByteArray four = buildZip({{"a", "1234"}, {"b", "5678"}});
    ZipArchive::Limits limits{four.size(), 2, 4, 8};
    EXPECT_EQ(openFailure(four, limits), std::nullopt);
    auto over = limits;
    over.maximumBytes -= 1;
    EXPECT_EQ(openFailure(four, over), Failure::tooLarge);
    over = limits;
    over.maximumEntries = 1;
    EXPECT_EQ(openFailure(four, over), Failure::tooLarge);
    over = limits;
    over.maximumEntryBytes = 3;
    EXPECT_EQ(openFailure(four, over), Failure::tooLarge);
    over = limits;
    over.maximumTotalBytes = 7;
    EXPECT_EQ(openFailure(four, over), Failure::tooLarge);
    // A declared size far beyond the data is refused before anything is inflated.
    EXPECT_EQ(openFailure(buildZip({{"bomb", "x", true, {}, {}, 0x7FFFFFFF}})), Failure::tooLarge);
}

TEST(ZipArchiveTest, ExtractionFailuresTable)
{
    const QByteArray text = QByteArray("abcdefgh").repeated(50);
    QByteArray flipped = buildZip({{"x", text, true}});
    flipped[40] = char(flipped[40] ^ 0x01);
    QByteArray localBroken = buildZip({{"x", "y"}});
    localBroken[0] = 'Q';
    // A local header whose name or extra field runs past the whole archive: the entry's data would
    // start beyond the last byte. The empty entry (CRC 0) reads as "nothing" wherever it starts, so
    // only the bounds check can tell it is damaged.
    QByteArray localNameTooLong = buildZip({{"x", ""}});
    localNameTooLong[26] = char(0xFF);
    localNameTooLong[27] = char(0xFF);
    QByteArray localExtraTooLong = buildZip({{"x", "y"}});
    localExtraTooLong[28] = char(0xFF);
    localExtraTooLong[29] = char(0xFF);
    struct Case {
        QByteArray bytes;
        std::optional<Failure> failure;
        const char* about;
    };
    const Case cases[] = {
        {buildZip({{"x", "y", false, {}, {}, {}, 0x1}}), Failure::unsupported, "encrypted"},
        {buildZip({{"x", "y", false, {}, {}, {}, 0, 12}}), Failure::unsupported, "bzip2 method"},
        {buildZip({{"x", "yz", false, {}, 1, 2}}), Failure::damaged, "stored sizes differ"},
        {buildZip({{"x", text, true, {}, {}, quint32(text.size() - 1)}}), Failure::damaged, "inflates one byte more"},
        {buildZip({{"x", text, true, {}, {}, quint32(text.size() + 1)}}), Failure::damaged, "inflates one byte fewer"},
        {buildZip({{"x", text, false, 0x12345678}}), Failure::damaged, "wrong CRC"},
        {flipped, Failure::damaged, "a flipped data byte"},
        {localBroken, Failure::damaged, "local header without its signature"},
        {localNameTooLong, Failure::damaged, "local name length 0xFFFF"},
        {localExtraTooLong, Failure::damaged, "local extra length 0xFFFF"},
        {buildZip({{"x", ""}}), std::nullopt, "empty entry with CRC 0"},
        {buildZip({{"x", "", false, 7}}), Failure::damaged, "empty entry with another CRC"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractFailure(c.bytes), c.failure) << c.about;
    // The archive stays usable after a failed extraction.
    const ZipArchive archive(buildZip({{"bad", "y", false, 1}, {"good", "z"}}), wide);
    EXPECT_THROW(archive.contents(archive.entries().at(0)), ZipArchive::Error);
    EXPECT_EQ(archive.contents(archive.entries().at(1)), QByteArray("z"));
}

TEST(ZipArchiveTest, NamesAreListedAsSpelled)
{
    const ZipArchive archive(buildZip({{"../../etc/passwd", "x"}, {QByteArray("bad\xFF\xFEname"), "y"}}), wide);
    EXPECT_EQ(archive.entries().at(0).path, QStringLiteral("../../etc/passwd"));
    EXPECT_EQ(archive.entries().at(1).path, QStringLiteral("bad\uFFFD\uFFFDname"));
}

TEST(ZipArchiveTest, ReadsWhatTheZipToolWrites)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("zip"));
    ASSERT_FALSE(tool.isEmpty()) << "the zip tool is installed by scripts/setup";
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("Export.snippets")));
    QFile file(folder.filePath(QStringLiteral("Export.snippets/a.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray json = QByteArray(R"({"text":"hello"})").repeated(100);
    file.write(json);
    file.close();
    QProcess zip;
    zip.setWorkingDirectory(folder.path());
    zip.start(tool, {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("out.zip"), QStringLiteral("Export.snippets")});
    ASSERT_TRUE(zip.waitForFinished(20000));
    QFile out(folder.filePath(QStringLiteral("out.zip")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const ZipArchive archive(out.readAll(), wide);
    ASSERT_EQ(archive.entries().size(), 2u);
    EXPECT_EQ(archive.entries().at(0).path, QStringLiteral("Export.snippets/"));
    EXPECT_EQ(archive.contents(archive.entries().at(1)), json);
}

// Mutations of a few small archives: the reader either refuses or reads, never crashes or reads
// out of bounds (the sanitizer build checks the latter).
TEST(ZipArchiveFuzz, TwentyThousandMutations)
{
    const std::vector<QByteArray> seeds = {
        buildZip({{"a.json", QByteArray("{\"x\":1}").repeated(20), true}, {"b", "stored"}}),
        buildZip({{"Export.snippets/info.plist", "<plist/>"}}, {0, 0, {}, {}, {}, {}, "comment"}),
        buildZip({}),
    };
    std::mt19937 random(20261214);
    int opened = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes = seeds[round % seeds.size()];
        const int edits = 1 + int(random() % 4);
        for (int i = 0; i < edits; ++i) {
            const int kind = int(random() % 4);
            if (bytes.isEmpty())
                break;
            const qsizetype at = qsizetype(random() % quint32(bytes.size()));
            if (kind == 0)
                bytes[at] = char(random());
            else if (kind == 1)
                bytes.truncate(at);
            else if (kind == 2)
                bytes.insert(at, char(random()));
            else
                bytes[at] = char(0xFF);
        }
        try {
            const ZipArchive archive(bytes, wide);
            ++opened;
            for (const auto& entry : archive.entries()) {
                try {
                    archive.contents(entry);
                } catch (const ZipArchive::Error&) {
                }
            }
        } catch (const ZipArchive::Error&) {
        }
    }
    EXPECT_GT(opened, 0);
}

} // namespace
