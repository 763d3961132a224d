// The entry's JSON form (defaults, skipped kinds, sorted keys, exact dates) and the media folder:
// what lies inside it, removing one entry's file and the orphans.
#include "capabilities/clipboard/clipboard_entry.h"
#include "capabilities/clipboard/clipboard_history_files.h"
#include "foundation/lenient_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using vl::clipboard::ClipboardEntry;
using vl::clipboard::ClipboardHistoryFiles;
using vl::clipboard::ClipboardSourceApp;

namespace {

ClipboardEntry decodeObject(const QByteArray& json)
{
    return vl::support::decodeValue<ClipboardEntry>(QJsonDocument::fromJson(json).object());
}

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

TEST(ClipboardEntryCoding, MissingKeysTakeTheirDefaults)
{
    struct Case {
        const char* json;
        ClipboardEntry::Kind kind;
        bool isScreenCapture;
    };
    const Case cases[] = {
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","capturedAt":10.5})", ClipboardEntry::Kind::text,
         false},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"a","capturedAt":10.5,"sourcePath":"/s.png"})",
         ClipboardEntry::Kind::text, true},
        {R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"","capturedAt":1,"kind":"image","sourcePath":"/s.png","isScreenCapture":false})",
         ClipboardEntry::Kind::image, false},
    };
    for (const Case& c : cases) {
        const ClipboardEntry entry = decodeObject(c.json);
        EXPECT_EQ(entry.kind, c.kind) << c.json;
        EXPECT_EQ(entry.isScreenCapture, c.isScreenCapture) << c.json;
        EXPECT_FALSE(entry.isHiddenFromClipboardTab) << c.json;
    }
}

TEST(ClipboardEntryCoding, AnUnknownKindOrAMissingRequiredKeyIsSkippedByTheList)
{
    const QByteArray json = R"([
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","text":"video","capturedAt":1,"kind":"video"},
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964F0","capturedAt":1},
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964F1","text":1,"capturedAt":1},
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964F2","text":"kept","capturedAt":1}])";
    const auto list = vl::support::decodeValue<vl::foundation::LenientList<ClipboardEntry>>(
        QJsonDocument::fromJson(json).array());
    ASSERT_EQ(list.elements.size(), 1u);
    EXPECT_EQ(list.elements.front().text, QStringLiteral("kept"));
    EXPECT_EQ(list.skippedElements, 3);
}

TEST(ClipboardEntryCoding, WritesSortedKeysOnlyForPresentValuesAndDatesExactly)
{
    ClipboardEntry entry;
    entry.id = QUuid(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    entry.text = QStringLiteral("hello");
    entry.capturedAt = QDateTime::fromMSecsSinceEpoch(1'767'225'600'123, Qt::UTC);
    entry.fingerprint = QStringLiteral("text:hello");
    QJsonObject object = entry.toJson().toObject();
    object.remove(QStringLiteral("fingerprint"));
    EXPECT_EQ(object.keys(), (QStringList{"capturedAt", "id", "isHiddenFromClipboardTab", "isScreenCapture", "kind",
                                          "text"}));
    EXPECT_EQ(object.value(QStringLiteral("id")).toString(), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));

    entry.kind = ClipboardEntry::Kind::image;
    entry.mediaPath = QStringLiteral("/m/a.png");
    entry.mediaPasteboardType = QStringLiteral("public.png");
    entry.sourceApp = ClipboardSourceApp{QStringLiteral("org.example.Draw"), QStringLiteral("Draw")};
    entry.sourceDomain = QStringLiteral("example.org");
    entry.sourcePath = QStringLiteral("/s/a.png");
    entry.isHiddenFromClipboardTab = true;
    const QByteArray bytes = vl::support::toJsonBytes(entry.toJson());
    EXPECT_TRUE(bytes.startsWith(R"({"capturedAt":)")) << bytes.constData();
    EXPECT_TRUE(bytes.contains(R"("sourceApp":{"bundleIdentifier":"org.example.Draw","name":"Draw"})"));
    const ClipboardEntry back = vl::support::decodeValue<ClipboardEntry>(vl::support::parseJson(bytes));
    EXPECT_EQ(back, entry);
    EXPECT_EQ(back.capturedAt.toMSecsSinceEpoch(), entry.capturedAt.toMSecsSinceEpoch());
}

TEST(ClipboardEntryCoding, AnOlderTextFingerprintThatRepeatsTheTextIsDroppedSoTheTextIsStoredOnce)
{
    const QByteArray json = R"([
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964F0","text":"long words","capturedAt":1,"fingerprint":"text:long words"},
        {"id":"6F9619FF-8B86-D011-B42D-00C04FC964F1","text":"other","capturedAt":1,"fingerprint":"text:different"}])";
    const auto list = vl::support::decodeValue<vl::foundation::LenientList<ClipboardEntry>>(
        QJsonDocument::fromJson(json).array());
    ASSERT_EQ(list.elements.size(), 2u);
    const ClipboardEntry& repeated = list.elements.front();
    EXPECT_EQ(repeated.fingerprint, std::nullopt);
    EXPECT_EQ(repeated.historyKey(), QStringLiteral("text:long words"));
    EXPECT_EQ(vl::support::toJsonBytes(repeated.toJson()).count("long words"), 1);
    // A fingerprint that says something else is kept as it was.
    EXPECT_EQ(list.elements.back().fingerprint, QStringLiteral("text:different"));
}

TEST(ClipboardEntry, DisplayNameHistoryKeyAndReferences)
{
    ClipboardEntry image;
    image.kind = ClipboardEntry::Kind::image;
    image.mediaPath = QStringLiteral("/media/ABC.png");
    EXPECT_EQ(image.displayName(), QStringLiteral("Image"));
    image.sourcePath = QStringLiteral("/docs/Invoice.png");
    EXPECT_EQ(image.displayName(), QStringLiteral("Invoice"));
    image.sourcePath = QStringLiteral("/docs/Report.final.png");
    EXPECT_EQ(image.displayName(), QStringLiteral("Report.final"));
    EXPECT_TRUE(image.refersTo({QStringLiteral("/docs/Report.final.png")}));
    EXPECT_TRUE(image.refersTo({QStringLiteral("/media/ABC.png")}));
    EXPECT_FALSE(image.refersTo({QStringLiteral("/media/abc.png")}));

    ClipboardEntry text;
    text.text = QStringLiteral("hi");
    EXPECT_EQ(text.historyKey(), QStringLiteral("text:hi"));
    text.fingerprint = QStringLiteral("image:00");
    EXPECT_EQ(text.historyKey(), QStringLiteral("image:00"));
}

TEST(ClipboardHistoryFiles, HoldsOnlyWhatLiesInsideTheFolderAfterResolvingLinks)
{
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("media"));
    ASSERT_TRUE(QDir().mkpath(media));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("media-other"))));
    ASSERT_TRUE(QFile::link(media, dir.filePath(QStringLiteral("alias"))));
    const ClipboardHistoryFiles files{media};
    EXPECT_TRUE(files.holds(media + QStringLiteral("/a.png")));
    EXPECT_TRUE(files.holds(dir.filePath(QStringLiteral("alias/a.png"))));
    EXPECT_FALSE(files.holds(media));
    EXPECT_FALSE(files.holds(media + QStringLiteral("/")));
    EXPECT_FALSE(files.holds(dir.filePath(QStringLiteral("media-other/a.png"))));
    EXPECT_FALSE(files.holds(media + QStringLiteral("/../a.png")));
}

TEST(ClipboardHistoryFiles, RemoveMediaLeavesFilesOutsideTheFolder)
{
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("media"));
    ASSERT_TRUE(QDir().mkpath(media));
    const QString shot = dir.filePath(QStringLiteral("Screenshot.png"));
    const QString copied = media + QStringLiteral("/A.png");
    touch(shot);
    touch(copied);
    const ClipboardHistoryFiles files{media};
    ClipboardEntry capture;
    capture.kind = ClipboardEntry::Kind::image;
    capture.mediaPath = capture.sourcePath = shot;
    capture.isScreenCapture = true;
    files.removeMedia(capture);
    EXPECT_TRUE(QFile::exists(shot));
    ClipboardEntry image;
    image.kind = ClipboardEntry::Kind::image;
    image.mediaPath = copied;
    files.removeMedia(image);
    EXPECT_FALSE(QFile::exists(copied));
}

TEST(ClipboardHistoryFiles, RemoveOrphansKeepsNamedFilesAlsoThroughALink)
{
    QTemporaryDir dir;
    const QString media = dir.filePath(QStringLiteral("media"));
    ASSERT_TRUE(QDir().mkpath(media + QStringLiteral("/sub")));
    for (const char* name : {"kept.png", "orphan.png", ".hidden", "sub/x.png"})
        touch(media + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(QFile::link(media, dir.filePath(QStringLiteral("alias"))));
    ClipboardEntry kept;
    kept.kind = ClipboardEntry::Kind::image;
    kept.mediaPath = dir.filePath(QStringLiteral("alias/kept.png"));
    const ClipboardHistoryFiles files{media};
    files.removeOrphans({kept});
    EXPECT_EQ(QDir(media).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kept.png")});
    files.removeOrphans({});
    EXPECT_TRUE(QDir(media).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}
