#include "agentdocs/agent_document_page.h"
#include "agentdocs/agent_document_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::agentdocs {
namespace {

using Page = AgentDocumentPage;
using Kind = Page::Block::Kind;

const QString marker = QStringLiteral("<!-- vellumet-agent-document version=1 -->\n");

Page::Line plain(const char* text)
{
    return {{QString::fromUtf8(text), false}};
}

void writeFile(const QString& path, const QString& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

TEST(AgentDocumentPageTest, OnlyTheExactMarkerMakesADocument)
{
    EXPECT_TRUE(Page::isDocumentText(marker + QStringLiteral("# T")));
    EXPECT_TRUE(Page::isDocumentText(QStringLiteral("<!-- vellumet-agent-document version=1 -->")));
    EXPECT_FALSE(Page::isDocumentText(QStringLiteral("<!-- vellumet-agent-document version=1 --> \n# T")));
    EXPECT_FALSE(Page::isDocumentText(QStringLiteral("<!-- vellumet-agent-document version=1 -->\r\n# T")));
    EXPECT_FALSE(Page::parse(QStringLiteral("<!-- vellumet-agent-document status=preparing version=1 -->\n# Not ready yet\n")));
}

TEST(AgentDocumentPageTest, RunsFindCodeSpansOfEqualTicks)
{
    struct Case {
        const char* line;
        Page::Line runs;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"plain", plain("plain")},
        {"a `b` c", {{QStringLiteral("a "), false}, {QStringLiteral("b"), true}, {QStringLiteral(" c"), false}}},
        {"``x ` y``", {{QStringLiteral("x ` y"), true}}},
        {"never `closed", plain("never `closed")},
        {"``a` b", plain("``a` b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Page::runs(QString::fromUtf8(c.line)), c.runs) << c.line;
}

TEST(AgentDocumentPageTest, BlocksFollowTheLineRules)
{
    const QString text = marker
                         + QStringLiteral("# Title\n> guidance\n\nFirst line\n   continued\n\nSecond\n## Frames\n> kept\n"
                                          "- item\n  more\n12. numbered\n12) not\n3.no\n### deep\n~~~\n```text\nraw ```\n```` \n```\n```\nopen");
    const std::optional<Page> page = Page::parse(text);
    ASSERT_TRUE(page);
    const QList<Page::Block> expected = {
        {Kind::title, plain("Title"), {}, {}},
        {Kind::paragraph, plain("First line continued"), {}, {}},
        {Kind::paragraph, plain("Second"), {}, {}},
        {Kind::heading, plain("Frames"), {}, {}},
        {Kind::paragraph, plain("> kept"), {}, {}},
        {Kind::list, {}, {{QString(QChar(0x2022)), {plain("item"), plain("more")}}, {QStringLiteral("12."), {plain("numbered")}}}, {}},
        {Kind::paragraph, plain("12) not 3.no ### deep ~~~"), {}, {}},
        {Kind::preformatted, {}, {}, QStringLiteral("raw ```\n```` ")},
        {Kind::preformatted, {}, {}, QStringLiteral("open")},
    };
    EXPECT_EQ(page->blocks, expected);
}

TEST(AgentDocumentPageTest, MovedPartsComeBackUnderTheirHeadingsOnly)
{
    QTemporaryDir folder;
    const QString evidence = AgentDocumentWriter::evidenceLine();
    writeFile(folder.filePath(QStringLiteral("transcript.txt")), evidence + QStringLiteral("[0:01] a ```` run\n"));
    writeFile(folder.filePath(QStringLiteral("frames.md")), QStringLiteral("no evidence line\n"));
    const QString pointer = QStringLiteral("The transcript is in `transcript.txt`, about 1,000 tokens. Read it in parts if your tool limits file size.");
    const QString framesPointer = QStringLiteral("The frames are listed in `frames.md`, about 1,000 tokens. Read it in parts if your tool limits file size.");
    writeFile(folder.filePath(QStringLiteral("recording.md")),
              marker + QStringLiteral("# T\n## Frames\n") + framesPointer + QStringLiteral("\n## Other\n") + pointer
                  + QStringLiteral("\n## Transcript\n") + pointer + QStringLiteral("\n"));
    const std::optional<QString> full = Page::fullText(folder.filePath(QStringLiteral("recording.md")));
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, marker + QStringLiteral("# T\n## Frames\n") + framesPointer + QStringLiteral("\n## Other\n") + pointer
                         + QStringLiteral("\n## Transcript\n`````text\n[0:01] a ```` run\n`````\n"));
    writeFile(folder.filePath(QStringLiteral("status.md")), QStringLiteral("<!-- vellumet-agent-document status=failed version=1 -->\n"));
    EXPECT_FALSE(Page::fullText(folder.filePath(QStringLiteral("status.md"))));
    EXPECT_FALSE(Page::fullText(folder.filePath(QStringLiteral("missing.md"))));
}

} // namespace
} // namespace vl::agentdocs
