// The nesting guard in front of the property-list parser counts as the parser reads: quoted text
// inside a tag, which the parser skips, cannot make an opening look empty, and a property list
// that is not well-formed XML never reaches the parser.
#include "capabilities/snippets/import/alfred_snippet_import.h"

#include <gtest/gtest.h>

#include <utility>

namespace property_list_nesting {

namespace Import = vl::snippets::AlfredSnippetImport;

QByteArray withInner(const QByteArray& inner)
{
    return QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                      "<key>snippetkeywordprefix</key><string>;</string><key>deep</key>")
        + inner + QByteArray("</dict></plist>");
}

QByteArray repeatedOpenings(const QByteArray& opening, int levels)
{
    return opening.repeated(levels) + QByteArray("</array>").repeated(levels);
}

TEST(PropertyListNestingTest, OnlyShallowWellFormedListsReachTheParser)
{
    const std::pair<QString, QString> read{QStringLiteral(";"), QString()};
    const std::pair<QString, QString> refused{};
    struct Case {
        const char* name;
        QByteArray plist;
        std::pair<QString, QString> affixes;
    };
    const Case cases[] = {
        {"shallow", withInner(repeatedOpenings("<array>", 8)), read},
        {"empty containers", withInner("<array><array/><dict/><array></array></array>"), read},
        {"deep", withInner(repeatedOpenings("<array>", 40)), refused},
        {"deep behind quoted closers", withInner(repeatedOpenings(R"(<array "/>">)", 40)), refused},
        {"deep behind quoted attributes", withInner(repeatedOpenings(R"(<array a="/>">)", 40)), refused},
        {"deep behind single quotes", withInner(repeatedOpenings("<array '/>'>", 40)), refused},
        {"deep inside a comment", withInner("<!--" + repeatedOpenings("<array>", 40) + "-->"), refused},
        {"not well-formed", withInner("<array><dict></array>"), refused},
        {"a quote in a shallow tag", withInner(R"(<array "x">)" + QByteArray("</array>")), refused},
        {"very deep behind quoted closers", withInner(repeatedOpenings(R"(<array "/>">)", 190000)), refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Import::keywordAffixes(c.plist), c.affixes);
    }
}

} // namespace property_list_nesting
