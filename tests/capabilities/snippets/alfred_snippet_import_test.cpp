// The import of a snippets export made here: entries chosen, keywords with the collection's
// affixes, ids derived from uids, the store's counts turned into the alert, and every failure.
#include "capabilities/snippets/import/alfred_snippet_import.h"
#include "zip_builder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <random>

using namespace vl::snippets;
using namespace vl::snippets::testing;
namespace Import = vl::snippets::AlfredSnippetImport;

namespace {

QByteArray entry(const QString& uid, const QString& name, const QString& keyword, const QString& text)
{
    return QStringLiteral(R"({"alfredsnippet":{"snippet":"%4","uid":"%1","name":"%2","keyword":"%3"}})")
        .arg(uid, name, keyword, text)
        .toUtf8();
}

const QByteArray infoPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>snippetkeywordprefix</key><string>;</string>
<key>snippetkeywordsuffix</key><string></string></dict></plist>)";

class AlfredImportTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<InMemorySnippetSecretStore> secrets = std::make_shared<InMemorySnippetSecretStore>();
    std::unique_ptr<SnippetStore> store;

    void SetUp() override
    {
        SnippetStore::Environment environment;
        environment.secrets = secrets;
        store = std::make_unique<SnippetStore>(std::move(environment));
    }

    QString write(const QByteArray& bytes)
    {
        const QString path = folder.filePath(QStringLiteral("export.alfredsnippets"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
        return path;
    }
};

TEST_F(AlfredImportTest, ImportsAnExportAndCountsTwice)
{
    const QString uuid = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    const QByteArray archive = buildZip({
        {"Export/", ""},
        {"Export/sub/Info.PLIST", infoPlist, true},
        {"Export/a.json", entry(uuid, "Ship", "  ship ", "Shipped today"), true},
        {"Export/b.JSON", entry("abc-def", "Blank keyword", "  ", "text")},
        {"Export/c.json", entry("ghi", "", "x", "no name")},
        {"Export/d.json", R"({"other":{}})"},
        {"__MACOSX/Export/._a.json", "junk"},
        {"Export/._b.json", "junk"},
        {"Export/readme.txt", "ignored"},
    });
    const SnippetImportAlert first = Import::importFile(write(archive), *store, Import::standardLimits());
    EXPECT_EQ(first.title, QStringLiteral("Imported 2 snippets"));
    EXPECT_EQ(first.message, QStringLiteral("2 were skipped because they have no name or text, or couldn\u2019t be read.\n"
                                            "To hide a snippet\u2019s text, edit it and turn on Sensitive."));
    ASSERT_EQ(store->snippets().size(), 2u);
    EXPECT_EQ(store->snippets().at(0).id, QUuid::fromString(uuid));
    EXPECT_EQ(store->snippets().at(0).keyword, QStringLiteral(";ship"));
    EXPECT_EQ(store->snippets().at(1).keyword, std::nullopt);
    EXPECT_EQ(store->snippets().at(1).id, Import::snippetID(QStringLiteral("abc-def")));
    const QByteArray raw = store->snippets().at(1).id.toRfc4122();
    EXPECT_EQ(uchar(raw[6]) >> 4, 8) << "version 8";
    EXPECT_EQ(uchar(raw[8]) >> 6, 2) << "the RFC 4122 variant";

    const SnippetImportAlert second = Import::importFile(write(archive), *store, Import::standardLimits());
    EXPECT_EQ(second, (SnippetImportAlert{QStringLiteral("No snippets imported"),
                                          QStringLiteral("2 were already imported.\n2 were skipped because they have "
                                                         "no name or text, or couldn\u2019t be read.")}));
}

TEST_F(AlfredImportTest, OneSnippetAndKeywordClash)
{
    store->create({QStringLiteral("Mine"), QStringLiteral(";ship"), QStringLiteral("x"), false});
    const QByteArray one = buildZip({{"a.json", entry("u1", "One", "SHIP", "t")}, {"info.plist", infoPlist}});
    EXPECT_EQ(Import::importFile(write(one), *store, Import::standardLimits()),
              (SnippetImportAlert{QStringLiteral("Imported 1 snippet"),
                                  QStringLiteral("1 was imported without its keyword, because it has spaces or another "
                                                 "snippet uses it.\nTo hide a snippet\u2019s text, edit it and turn on "
                                                 "Sensitive.")}));
}

TEST_F(AlfredImportTest, FailuresTable)
{
    const QString notAnExport = QStringLiteral("This file isn\u2019t an Alfred snippets export Vellumet can read, or it\u2019s damaged.");
    const QString tooLarge = QStringLiteral("This file is too large to be an Alfred snippets export.");
    ZipEndOverrides zip64;
    zip64.totalEntries = 0xFFFF;
    zip64.entriesOnDisk = 0xFFFF;
    struct Case {
        QByteArray bytes;
        QString message;
        const char* about;
    };
    const Case cases[] = {
        {"not a zip at all", notAnExport, "not an archive"},
        {buildZip({{"a.txt", "x"}}), notAnExport, "no JSON entry"},
        {buildZip({{"a.json", "x"}}, zip64), notAnExport, "zip64"},
        {buildZip({{"a.json", "x", false, {}, {}, {}, 1}}), notAnExport, "encrypted"},
        {buildZip({{"info.plist", infoPlist, false, 5}, {"a.json", entry("u", "n", "", "t")}}), notAnExport,
         "info.plist fails its CRC"},
        {buildZip({{"a.json", "x", true, {}, {}, 4194305}}), tooLarge, "an entry above 4 MiB"},
    };
    for (const Case& c : cases) {
        const SnippetImportAlert result = Import::importFile(write(c.bytes), *store, Import::standardLimits());
        EXPECT_EQ(result.title, QStringLiteral("Couldn\u2019t import snippets")) << c.about;
        EXPECT_EQ(result.message, c.message) << c.about;
    }
    auto small = Import::standardLimits();
    small.maximumBytes = 10;
    EXPECT_EQ(Import::importFile(write(buildZip({{"a.json", "x"}})), *store, small).message, tooLarge);
    EXPECT_EQ(Import::importFile(folder.filePath(QStringLiteral("missing")), *store, small).message,
              QStringLiteral("Vellumet couldn\u2019t read this file."));
    secrets->failsNextListing = true;
    EXPECT_EQ(Import::importFile(write(buildZip({{"a.json", entry("u", "n", "", "t")}})), *store,
                                 Import::standardLimits())
                  .message,
              QStringLiteral("Vellumet couldn\u2019t check the keyring for snippets you\u2019ve marked Sensitive, so "
                             "nothing was imported."));
    EXPECT_TRUE(store->snippets().empty());
}

TEST(AlfredImportParts, AffixesAndIds)
{
    EXPECT_EQ(Import::keywordAffixes(infoPlist), (std::pair<QString, QString>{";", ""}));
    EXPECT_EQ(Import::keywordAffixes("not a plist"), (std::pair<QString, QString>{}));
    EXPECT_EQ(Import::snippetID(QStringLiteral("x")), Import::snippetID(QStringLiteral("x")));
    EXPECT_NE(Import::snippetID(QStringLiteral("x")), Import::snippetID(QStringLiteral("y")));
    EXPECT_EQ(Import::importedSnippet(R"({"alfredsnippet":{"uid":5}})", {}, {}), std::nullopt);
    EXPECT_EQ(Import::importedSnippet(R"({"alfredsnippet":{"uid":"  "}})", {}, {}), std::nullopt);
    const auto snippet = Import::importedSnippet(R"({"alfredsnippet":{"uid":"u","keyword":" k "}})", "<", ">");
    ASSERT_TRUE(snippet);
    EXPECT_EQ(snippet->keyword, QStringLiteral("<k>"));
    EXPECT_EQ(snippet->name, QString());
}

// A property list nested far deeper than any export's would overflow the stack of the parser that
// reads and frees it recursively: it is refused before, and the export's snippets still come in
// (without the affixes). Ordinary nesting is read as before.
TEST(AlfredImportParts, DeeplyNestedPropertyListsNeverReachTheParser)
{
    const auto nested = [](int levels) -> QByteArray {
        return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                          "<key>snippetkeywordprefix</key><string>;</string><key>deep</key>")
               + QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels)
               + QByteArray("<key>empty</key><dict/></dict></plist>");
    };
    EXPECT_EQ(Import::keywordAffixes(nested(8)), (std::pair<QString, QString>{";", ""}));
    EXPECT_EQ(Import::keywordAffixes(nested(31)), (std::pair<QString, QString>{";", ""}));
    EXPECT_EQ(Import::keywordAffixes(nested(32)), (std::pair<QString, QString>{}));
    const QByteArray hostile = nested(270000);
    EXPECT_EQ(Import::keywordAffixes(hostile), (std::pair<QString, QString>{}));

    const Import::Export read = Import::readExport(
        buildZip({{"info.plist", hostile, true}, {"a.json", entry("u1", "A", "a", "t"), true}}), Import::standardLimits());
    ASSERT_EQ(read.snippets.size(), 1u);
    EXPECT_EQ(read.snippets[0].keyword, QStringLiteral("a"));
}

// Mutated exports: the reading either refuses or reads, never crashes.
TEST(AlfredImportFuzz, TwentyThousandMutations)
{
    const QByteArray seed = buildZip({{"info.plist", infoPlist, true}, {"a.json", entry("u1", "A", "a", "t"), true},
                                      {"b.json", entry("u2", "B", "", "t")}});
    std::mt19937 random(1214);
    int read = 0;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes = seed;
        for (int i = 0, edits = 1 + int(random() % 3); i < edits; ++i) {
            const qsizetype at = qsizetype(random() % quint32(bytes.size()));
            bytes[at] = char(random());
        }
        try {
            Import::readExport(bytes, Import::standardLimits());
            ++read;
        } catch (const Import::Error&) {
        }
    }
    EXPECT_GT(read, 0);
}

} // namespace
