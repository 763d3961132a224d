// Release notes parse into their blocks; the feed reads its items and chooses the update that
// fits this computer, or says why there is none.
#include "maintenance/release_notes_document.h"
#include "maintenance/update_feed.h"
#include "maintenance/update_window.h"
#include "maintenance/whats_new_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace vl::test {
namespace {

using maintenance::ReleaseNotesDocument;
using Block = maintenance::ReleaseNotesDocument::Block;
using BlockKind = Block::Kind;

TEST(ReleaseNotesDocumentTest, LineFormsBecomeTheirBlocks)
{
    struct Case {
        const char* name;
        QString text;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"prefixes", QStringLiteral("# T\n## H\n### S\n- B"),
         {{BlockKind::title, {QStringLiteral("T")}}, {BlockKind::heading, {QStringLiteral("H")}},
          {BlockKind::heading, {QStringLiteral("S")}}, {BlockKind::bullet, {QStringLiteral("B")}}}},
        {"not prefixes", QStringLiteral("#### four\n#word\n- \n"),
         {{BlockKind::paragraph, {QStringLiteral("#### four #word -")}}}},
        {"indented bullet", QStringLiteral("   - item"), {{BlockKind::bullet, {QStringLiteral("item")}}}},
        {"paragraphs", QStringLiteral("a\nb\n\nc"),
         {{BlockKind::paragraph, {QStringLiteral("a b")}}, {BlockKind::paragraph, {QStringLiteral("c")}}}},
        {"callout", QStringLiteral("p\n> one\n>\n> - two\nq"),
         {{BlockKind::paragraph, {QStringLiteral("p")}},
          {BlockKind::callout, {QStringLiteral("one"), QStringLiteral("- two")}},
          {BlockKind::paragraph, {QStringLiteral("q")}}}},
        // Markdown continues a list item on the lines that follow it.
        {"an item over several lines", QStringLiteral("- one\n  two\n- three\nfour\n\nfive\n- six\n# T"),
         {{BlockKind::bullet, {QStringLiteral("one two")}}, {BlockKind::bullet, {QStringLiteral("three four")}},
          {BlockKind::paragraph, {QStringLiteral("five")}}, {BlockKind::bullet, {QStringLiteral("six")}},
          {BlockKind::title, {QStringLiteral("T")}}}},
        {"a callout ends an item", QStringLiteral("- one\n> note\ntext"),
         {{BlockKind::bullet, {QStringLiteral("one")}}, {BlockKind::callout, {QStringLiteral("note")}},
          {BlockKind::paragraph, {QStringLiteral("text")}}}},
        {"two spaces after ##", QStringLiteral("##  H"), {{BlockKind::heading, {QStringLiteral(" H")}}}},
        {"crlf", QStringLiteral("a\r\nb\r\n"), {{BlockKind::paragraph, {QStringLiteral("a")}}, {BlockKind::paragraph, {QStringLiteral("b")}}}},
        {"empty", QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReleaseNotesDocument(c.text).blocks, c.blocks);
    }
}

TEST(WhatsNewWindowTest, ShowsTheNotesAndContinueCloses)
{
    maintenance::WhatsNewWindowController controller;
    controller.show(QStringLiteral("# Vellumet 0.2.0\n- <b>not markup</b>"));
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("What's New in Vellumet"));
    EXPECT_EQ(window->size(), QSize(560, 520));
    bool sawRawText = false;
    for (const QTextEdit* view : window->findChildren<QTextEdit*>())
        sawRawText = sawRawText || view->toPlainText().contains(QStringLiteral("<b>not markup</b>"));
    EXPECT_TRUE(sawRawText) << "markup in notes is shown as text";
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("whatsNew.continue")), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
}

QByteArray feedOf(const QString& items)
{
    return (QStringLiteral("<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:vl=\"x\"><channel>") + items
            + QStringLiteral("</channel></rss>"))
        .toUtf8();
}

QString itemOf(const QString& version, const QString& extra = {})
{
    const QString signature = QString::fromLatin1(QByteArray(64, 's').toBase64());
    return QStringLiteral("<item><vl:version>%1</vl:version>%2<description>notes %1</description>"
                          "<enclosure url=\"https://u.example/%1.tar.gz\" length=\"10\" vl:edSignature=\"%3\"/></item>")
        .arg(version, extra, signature);
}

TEST(UpdateFeedTest, ItemsAreReadAndUnusableOnesLeftOut)
{
    const auto feed = maintenance::UpdateFeed::parse(feedOf(
        itemOf(QStringLiteral("0.2.0"), QStringLiteral("<vl:minimumSystemVersion>12</vl:minimumSystemVersion>"))
        + QStringLiteral("<item><vl:version>0.3.0</vl:version><enclosure url=\"http://u.example/x\" length=\"1\"/></item>")));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->items.size(), 1u);
    EXPECT_EQ(feed->items[0].version, QStringLiteral("0.2.0"));
    EXPECT_EQ(feed->items[0].minimumSystemVersion, QStringLiteral("12"));
    EXPECT_EQ(feed->items[0].notes, QStringLiteral("notes 0.2.0"));
    EXPECT_EQ(feed->items[0].signature.size(), 64);
    EXPECT_FALSE(maintenance::UpdateFeed::parse("<html/>"));
    EXPECT_FALSE(maintenance::UpdateFeed::parse("<rss><channel>"));
    EXPECT_FALSE(maintenance::UpdateFeed::parse(QByteArray("<!DOCTYPE rss [<!ENTITY x \"y\">]><rss>&x;</rss>")));
    EXPECT_FALSE(maintenance::UpdateFeed::parse(feedOf(QString(1024 * 1024, QLatin1Char(' ')))));
}

TEST(UpdateFeedTest, TheChoiceOrTheReasonThereIsNone)
{
    using maintenance::UpdateFeed;
    const UpdateFeed::Host host{QStringLiteral("0.2.0"), QStringLiteral("12"), QStringLiteral("x86_64")};
    struct Case {
        const char* name;
        QString items;
        std::optional<QString> chosen;
        std::optional<int> reason;
        std::optional<QString> skipped = {};
    };
    const Case cases[] = {
        {"newest newer wins", itemOf(QStringLiteral("0.3.0")) + itemOf(QStringLiteral("0.10.0")), QStringLiteral("0.10.0"), {}},
        {"same version", itemOf(QStringLiteral("0.2.0")), {}, 1},
        {"running newer", itemOf(QStringLiteral("0.1.0")), {}, 2},
        {"system too old", itemOf(QStringLiteral("0.3.0"), QStringLiteral("<vl:minimumSystemVersion>13</vl:minimumSystemVersion>")), {}, 3},
        {"system too new", itemOf(QStringLiteral("0.3.0"), QStringLiteral("<vl:maximumSystemVersion>11</vl:maximumSystemVersion>")), {}, 4},
        {"other processor", itemOf(QStringLiteral("0.3.0"), QStringLiteral("<vl:architecture>arm64</vl:architecture>")), {}, 5},
        {"skipped", itemOf(QStringLiteral("0.3.0")), {}, 1, QStringLiteral("0.3.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto feed = UpdateFeed::parse(feedOf(c.items));
        ASSERT_TRUE(feed);
        const auto choice = feed->choose(host, c.skipped);
        EXPECT_EQ(choice.item ? std::optional(choice.item->version) : std::nullopt, c.chosen);
        EXPECT_EQ(choice.noUpdate ? choice.noUpdate->noUpdateReason : std::nullopt, c.reason);
    }
}

TEST(UpdateFeedTest, TheSystemVersionComesFromOsRelease)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath(QStringLiteral("etc")));
    QFile file(root.filePath(QStringLiteral("etc/os-release")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("NAME=\"Debian\"\nVERSION_ID=\"12\"\n");
    file.close();
    EXPECT_EQ(maintenance::osReleaseVersionId(root.path() + QLatin1Char('/')), QStringLiteral("12"));
}

} // namespace
} // namespace vl::test

namespace vl::test {
namespace {

QString screenshotFile(const QString& name)
{
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    folder.mkpath(QStringLiteral("."));
    return folder.filePath(name + QStringLiteral(".png"));
}

TEST(UpdateWindowTest, TheThreeStatesShowTheirTextsAndButtons)
{
    maintenance::UpdateWindow window;
    maintenance::UpdateItem item;
    item.version = QStringLiteral("0.2.0");
    item.notes = QStringLiteral("# Vellumet 0.2.0\n## New\n- Updates install themselves\n- **Faster** search\n\n"
                                "> Restart once to finish.\n\nA paragraph with `code` and <i>no markup</i>.");
    int skips = 0;
    int installs = 0;
    window.showAvailable(item, QStringLiteral("0.1.0"));
    window.onSkip = [&] { ++skips; };
    window.onInstall = [&] { ++installs; };
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.titleText(), QStringLiteral("A new version of Vellumet is available!"));
    EXPECT_EQ(window.messageText(),
              QStringLiteral("Vellumet 0.2.0 is now available—you have 0.1.0. Would you like to install it now?"));
    QStringList buttons;
    for (const QPushButton* button : window.findChildren<QPushButton*>())
        buttons.append(button->text());
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("Version History"), QStringLiteral("Skip This Version"),
                                    QStringLiteral("Remind Me Later"), QStringLiteral("Install Update")}));
    EXPECT_TRUE(window.grab().save(screenshotFile(QStringLiteral("update_window_available"))));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("updateWindow.install")), Qt::LeftButton);
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(skips, 0);

    window.showUpToDate(QStringLiteral("0.2.0"));
    window.show();
    EXPECT_EQ(window.titleText(), QStringLiteral("You’re up to date!"));
    EXPECT_EQ(window.messageText(), QStringLiteral("Vellumet 0.2.0 is currently the newest version available."));
    EXPECT_TRUE(window.grab().save(screenshotFile(QStringLiteral("update_window_current"))));
    window.showFailure(QStringLiteral("The downloaded update failed verification and was not installed"));
    EXPECT_EQ(window.titleText(), QStringLiteral("Update Error!"));
    EXPECT_TRUE(window.grab().save(screenshotFile(QStringLiteral("update_window_failure"))));
}

} // namespace
} // namespace vl::test
