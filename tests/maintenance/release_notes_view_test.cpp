// Release notes come from the feed: a picture they name is never loaded (no file, no network, a
// device file cannot exhaust the memory), and notes of any length are capped and laid out in one
// document view.
#include "maintenance/release_notes_document.h"
#include "maintenance/update_window.h"
#include "maintenance/whats_new_window.h"

#include "common/test_support.h"

#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace vl::test {
namespace release_notes_view {

using maintenance::ReleaseNotesBlocksView;
using maintenance::ReleaseNotesDocument;

int redPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() > 200 && c.green() < 60 && c.blue() < 60 ? 1 : 0;
        }
    return count;
}

TEST(ReleaseNotesViewTest, PicturesNamedByTheNotesAreNeverLoaded)
{
    QTemporaryDir folder;
    const QString picture = folder.filePath(QStringLiteral("red.png"));
    QImage red(120, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString remote = QStringLiteral("http://127.0.0.1:%1/red.png").arg(server.serverPort());
    const QString cases[] = {
        QStringLiteral("Before ![a red square](%1) after").arg(picture),
        QStringLiteral("![red](file://%1)").arg(picture),
        QStringLiteral("- [![red](%1)](https://example.org)").arg(picture),
        QStringLiteral("> ![red](%1)").arg(picture),
        QStringLiteral("<img src=\"%1\">").arg(picture),
        QStringLiteral("![remote](%1)").arg(remote),
        QStringLiteral("![endless](/dev/zero)"),
    };
    for (const QString& notes : cases) {
        SCOPED_TRACE(notes.toStdString());
        ReleaseNotesBlocksView view{ReleaseNotesDocument(notes)};
        view.resize(400, 300);
        const QImage drawn = view.grab().toImage();
        EXPECT_EQ(redPixels(drawn), 0) << "the picture was drawn";
        EXPECT_FALSE(server.hasPendingConnections()) << "the picture was fetched";
    }
}

TEST(ReleaseNotesViewTest, NotesOfAnyLengthAreCappedInOneDocumentView)
{
    struct Case {
        const char* name;
        QString notes;
        bool manyBlocks; // capped by the number of blocks rather than by the text's length
    };
    const Case cases[] = {
        {"one long paragraph", QStringLiteral("word ").repeated(1024 * 1024 / 5), false},
        {"a mebibyte of bullets", QStringLiteral("- a\n").repeated(1024 * 1024 / 4), true},
        {"a mebibyte of bullets with markup", QStringLiteral("- **a** `b`\n").repeated(1024 * 1024 / 12), true},
        {"a mebibyte of headings and callouts", QStringLiteral("## h\n> c\n\n").repeated(1024 * 1024 / 10), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        const ReleaseNotesDocument document(c.notes);
        EXPECT_LE(document.blocks.size(), ReleaseNotesDocument::maximumBlockCount);
        auto* view = new ReleaseNotesBlocksView(document, &host);
        host.resize(560, 520);
        view->resize(560, 520);
        EXPECT_EQ(host.findChildren<QTextEdit*>().size(), 1);
        EXPECT_TRUE(host.findChildren<QLabel*>().isEmpty()) << "one document, not a widget per line";
        // What is drawn for a bullet ("•  ") adds a little to the capped text.
        EXPECT_LE(view->document()->characterCount(), ReleaseNotesDocument::maximumTextLength * 3 / 2);
        // Each block is one paragraph of the view (a callout two: its frame's).
        EXPECT_LE(size_t(view->document()->blockCount()), 2 * ReleaseNotesDocument::maximumBlockCount + 1);
        if (c.manyBlocks) {
            EXPECT_EQ(document.blocks.size(), ReleaseNotesDocument::maximumBlockCount);
        } else {
            EXPECT_GT(view->document()->characterCount(), ReleaseNotesDocument::maximumTextLength / 2);
        }
    }
}

// The text a view that draws the Markdown itself gets: as far as the document reads it.
TEST(ReleaseNotesViewTest, TheBoundedTextEndsWhereTheDocumentStopsReading)
{
    const size_t most = ReleaseNotesDocument::maximumBlockCount;
    QString bullets;
    for (size_t index = 0; index < most + 100; ++index)
        bullets += QStringLiteral("- b%1\n").arg(index);
    QString paragraphs; // two lines each, the last kept one's second line kept with it
    for (size_t index = 0; index < most + 1; ++index)
        paragraphs += QStringLiteral("p%1\nmore\n\n").arg(index);
    QString separators; // other line breaks than newlines
    for (size_t index = 0; index < most + 1; ++index)
        separators += QStringLiteral("- s%1\r\n").arg(index);
    const QString longLine = QStringLiteral("word ").repeated(ReleaseNotesDocument::maximumTextLength / 5 + 10);
    const struct {
        const char* name;
        QString notes;
        QString bounded;
    } cases[] = {
        {"short notes stay whole", QStringLiteral("# T\n\nText\n- a\n> c"), QStringLiteral("# T\n\nText\n- a\n> c")},
        {"bullets past the last block", bullets, bullets.left(bullets.indexOf(QStringLiteral("- b%1").arg(most)) - 1)},
        {"paragraphs past the last block", paragraphs,
         paragraphs.left(paragraphs.indexOf(QStringLiteral("p%1\n").arg(most))).trimmed()},
        {"carriage returns", separators, separators.left(separators.indexOf(QStringLiteral("- s%1").arg(most)) - 2)},
        {"a text too long", QStringLiteral("first\n") + longLine, QStringLiteral("first")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bounded = ReleaseNotesDocument::bounded(c.notes);
        EXPECT_EQ(bounded, c.bounded);
        // What the document reads of the bounded text is what it reads of the whole.
        EXPECT_EQ(ReleaseNotesDocument(bounded), ReleaseNotesDocument(c.notes));
    }
}

TEST(ReleaseNotesViewTest, TheBlocksKeepTheirLook)
{
    ReleaseNotesBlocksView view{ReleaseNotesDocument(
        QStringLiteral("# Vellumet 0.2.0\n## Search\nFaster **search** with `code`.\n- one\n- two\n> Note\n> - careful"))};
    view.resize(460, 320);
    const QString shown = view.toPlainText();
    for (const char* text : {"Vellumet 0.2.0", "Search", "Faster search with code.", "•  one", "•  two", "Note", "• careful"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(text))) << text << " in " << shown.toStdString();
    EXPECT_TRUE(view.grab().save(screenshotPath(QStringLiteral("release_notes_view"))));

    // The what's-new window shows the same view, scrolling inside its margins.
    maintenance::WhatsNewWindowController controller;
    controller.show(QStringLiteral("# Vellumet 0.2.0\n") + QStringLiteral("- A change worth a line\n").repeated(40));
    ASSERT_NE(controller.window(), nullptr);
    const auto views = controller.window()->findChildren<QTextEdit*>();
    ASSERT_EQ(views.size(), 1);
    EXPECT_EQ(views.first()->verticalScrollBar()->value(), 0) << "the notes open at their top";
    EXPECT_TRUE(controller.window()->grab().save(screenshotPath(QStringLiteral("whats_new_window"))));
    controller.window()->close();

    maintenance::UpdateWindow update;
    maintenance::UpdateItem item;
    item.version = QStringLiteral("0.2.0");
    item.notes = QStringLiteral("# Vellumet 0.2.0\n- Faster search\n> Restart once after updating");
    update.showAvailable(item, QStringLiteral("0.1.0"));
    EXPECT_EQ(update.findChildren<QTextEdit*>().size(), 1);
    EXPECT_TRUE(update.grab().save(screenshotPath(QStringLiteral("update_window_notes"))));
}

} // namespace release_notes_view
} // namespace vl::test
