// The notes this build ships, as a person reads them in What's New and on the Changelog page:
// every item of a list reads as one item, however many lines its text takes in the file (the first
// line of each ends in the comment that names its capability). Pictures of both are kept.
#include "app/composition/capability_table.h"
#include "app/pages/change_log_page.h"
#include "app/updates/change_log.h"
#include "maintenance/release_notes_document.h"
#include "maintenance/whats_new_window.h"
#include "platform/bundle_info.h"

#include "common/test_support.h"

#include <QApplication>
#include <QLabel>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include <algorithm>

#include <gtest/gtest.h>

namespace vl::test {
namespace {

class ShippedNotesUpdates final : public app::ChangelogUpdatesModel {
public:
    Snapshot snapshot() const override { return {QStringLiteral("Up to date"), false, true, true, false}; }
    void checkForUpdates() override {}
    void restartToUpdate() override {}
    void setAutomaticallyChecks(bool) override {}
    void requestRestart() override {}
};

// The shipped notes of the shipped version, as the program shows them (the comments gone).
app::Changelog::Entry shippedNotes()
{
    const QString resources = QStringLiteral(VL_SOURCE_DIR "/share/vellumet");
    const platform::BundleInfo shipped(resources + QStringLiteral("/Info.json"), QProcessEnvironment());
    std::vector<app::Changelog::Entry> entries = app::Changelog::load(shipped, resources);
    if (entries.empty())
        return {};
    app::Changelog::Entry entry = entries.front();
    entry.notes = app::Changelog::notesForBuild(entry.notes, [](const QString& key) {
        const auto capability = support::fromString<core::Capability>(key);
        return capability && app::isBuiltInThisVersion(*capability);
    });
    return entry;
}

// The items of the notes' lists: each "- " line with the lines that continue it, as one text.
QStringList listItems(const QString& notes)
{
    QStringList items;
    bool inItem = false;
    for (const QString& line : notes.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("- "))) {
            items << line.mid(2).trimmed();
            inItem = true;
        } else if (inItem && line.startsWith(QLatin1Char(' ')) && !line.trimmed().isEmpty()) {
            items.last() += QLatin1Char(' ') + line.trimmed();
        } else {
            inItem = false;
        }
    }
    return items;
}

// A list item's text as it reads on screen: without its Markdown marks.
QString readAs(QString item)
{
    item.remove(QStringLiteral("**"));
    return item;
}

// The items of a rendered document's lists, in order; its other paragraphs go to `others`.
QStringList itemsShown(const QTextDocument& document, QStringList* others)
{
    QStringList items;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString text = block.text();
        if (block.textList() || text.startsWith(QStringLiteral("•  ")))
            items << text.remove(QRegularExpression(QStringLiteral("^•  ")));
        else if (others && !text.trimmed().isEmpty())
            *others << text;
    }
    return items;
}

TEST(ShippedNotesViewTest, EveryItemReadsAsOneItemInWhatsNewAndOnTheChangelogPage)
{
    const app::Changelog::Entry entry = shippedNotes();
    ASSERT_FALSE(entry.notes.isEmpty());
    QStringList expected;
    for (const QString& item : listItems(entry.notes))
        expected << readAs(item);
    ASSERT_GE(expected.size(), 10);
    ASSERT_TRUE(std::any_of(expected.begin(), expected.end(),
                            [](const QString& item) { return item.contains(QStringLiteral("run Vellumet's commands")); }))
        << "the notes have no item of two lines any more";

    // What's New.
    maintenance::WhatsNewWindowController whatsNew;
    whatsNew.show(entry.notes);
    ASSERT_NE(whatsNew.window(), nullptr);
    const auto views = whatsNew.window()->findChildren<QTextEdit*>();
    ASSERT_EQ(views.size(), 1);
    QStringList others;
    EXPECT_EQ(itemsShown(*views.first()->document(), &others).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    for (const QString& paragraph : others)
        EXPECT_FALSE(std::any_of(expected.begin(), expected.end(),
                                 [&](const QString& item) { return item.contains(paragraph); }))
            << "a line of an item shows as a paragraph of its own: " << paragraph.toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(whatsNew.window()->grab().save(screenshotPath(QStringLiteral("whats_new_shipped_notes"))));
    whatsNew.window()->close();

    // The Changelog page.
    ShippedNotesUpdates updates;
    app::ChangelogPageContent content{{entry}, entry.version, QStringLiteral("Version ") + entry.version,
                                      QUrl(QStringLiteral("https://vellumet.app/changelog"))};
    app::ChangelogSettingsView page(updates, [](const QUrl&) {}, std::move(content));
    page.resize(760, 1400);
    page.show();
    QApplication::processEvents();
    auto* notes = page.findChild<QLabel*>(QStringLiteral("settings.changelog.notes.") + entry.version);
    ASSERT_NE(notes, nullptr);
    QTextDocument shown;
    shown.setMarkdown(notes->text());
    others.clear();
    EXPECT_EQ(itemsShown(shown, &others).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    for (const QString& paragraph : others)
        EXPECT_FALSE(std::any_of(expected.begin(), expected.end(),
                                 [&](const QString& item) { return item.contains(paragraph); }))
            << "a line of an item shows as a paragraph of its own: " << paragraph.toStdString();
    EXPECT_TRUE(page.grab().save(screenshotPath(QStringLiteral("changelog_page_shipped_notes"))));
}

} // namespace
} // namespace vl::test
