// The Snippets tab's views rendered offscreen: each of the four empty states with its texts and
// buttons, the header over the list, the rows' spoken labels and previews, the row menu and what
// it calls, a click on a row, the selection followed in place, the keyword chip, and screenshots
// of the list and the empty library in light and dark (in the build's screenshots folder).
#include "capabilities/snippets/tab/snippet_tab_results.h"

#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_keycaps.h"
#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_row_list.h"
#include "quicksearch/views/quick_search_section_header.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

using vl::snippets::Snippet;
using vl::snippets::SnippetKeywordChip;
using vl::snippets::SnippetTabActions;
using vl::snippets::SnippetTabContent;
using vl::snippets::SnippetTabResults;

namespace {

Snippet snippetNamed(const QString& name, const std::optional<QString>& keyword, const QString& text,
                     bool sensitive = false)
{
    Snippet made;
    made.id = QUuid::createUuid();
    made.name = name;
    made.keyword = keyword;
    made.text = sensitive ? QString() : text;
    made.isSensitive = sensitive;
    made.createdAt = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    made.updatedAt = made.createdAt;
    return made;
}

QPalette snippetsTabPalette(bool dark)
{
    QPalette palette;
    const QColor window = dark ? QColor(19, 19, 19) : QColor(237, 237, 237);
    const QColor text = dark ? Qt::white : Qt::black;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, dark ? QColor(23, 23, 23) : Qt::white);
    palette.setColor(QPalette::ButtonText, text);
    return palette;
}

class SnippetsTabResultsTest : public ::testing::Test {
protected:
    SnippetTabActions recordingActions()
    {
        SnippetTabActions actions;
        actions.copy = [this](const Snippet& s) { calls.append(QStringLiteral("copy ") + s.name); };
        actions.paste = [this](const Snippet& s) { calls.append(QStringLiteral("paste ") + s.name); };
        actions.edit = [this](const Snippet& s) { calls.append(QStringLiteral("edit ") + s.name); };
        actions.create = [this] { calls.append(QStringLiteral("create")); };
        actions.openSettings = [this] { calls.append(QStringLiteral("openSettings")); };
        actions.requestDelete = [this](const Snippet& s) { calls.append(QStringLiteral("delete ") + s.name); };
        return actions;
    }

    std::unique_ptr<SnippetTabResults> show(SnippetTabContent content, int selection = 0, bool dark = false)
    {
        auto view = std::make_unique<SnippetTabResults>(
            std::move(content), selection,
            [this](const vl::core::QuickSearchClick& click, const Snippet& s) {
                const bool twice = std::holds_alternative<vl::core::QuickSearchClick::DoubleClick>(click.kind);
                calls.append((twice ? QStringLiteral("double-click ") : QStringLiteral("click ")) + s.name);
            },
            recordingActions());
        view->setPalette(snippetsTabPalette(dark));
        view->setAutoFillBackground(true);
        view->resize(760, 420);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    static QStringList labelTexts(const QWidget& root)
    {
        QStringList found;
        for (const QLabel* label : root.findChildren<QLabel*>())
            if (label->isVisibleTo(&root) && !label->text().isEmpty())
                found.append(label->text());
        return found;
    }

    static QString writeShot(QWidget& widget, const QString& name)
    {
        const QString path = vl::test::screenshotPath(name);
        widget.grab().save(path);
        return path;
    }

    std::vector<Snippet> library()
    {
        Snippet reply = snippetNamed(QStringLiteral("Support reply"), QStringLiteral(";ship"),
                                     QStringLiteral("Thanks for\n  writing\tto us."));
        Snippet pin = snippetNamed(QStringLiteral("Door code"), std::nullopt, QStringLiteral("1234"), true);
        Snippet address = snippetNamed(QStringLiteral("Address"), QStringLiteral(";addr"),
                                       QStringLiteral("1 Main Street, Springfield"));
        Snippet longKeyword = snippetNamed(QStringLiteral("Signature"),
                                           QStringLiteral(";a-very-long-keyword-that-goes-on-and-on-and-on-and-on-"
                                                          "and-on-far-beyond-any-reasonable-width"),
                                           QStringLiteral("Best regards"));
        return {reply, pin, address, longKeyword};
    }

    QStringList calls;
};

TEST_F(SnippetsTabResultsTest, TurnedOffShowsOnlyItsEmptyState)
{
    auto view = show(SnippetTabContent::disabled());
    const auto states = view->findChildren<vl::quicksearch::QuickSearchEmptyState*>();
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.front()->title(), QStringLiteral("Snippets is turned off"));
    EXPECT_EQ(states.front()->systemImage(), QStringLiteral("text.quote"));
    EXPECT_TRUE(view->findChildren<vl::quicksearch::QuickSearchListHeader*>().isEmpty());
    EXPECT_TRUE(view->findChildren<QAbstractButton*>().isEmpty());
    EXPECT_EQ(view->list(), nullptr);
}

TEST_F(SnippetsTabResultsTest, AnUnreadableLibraryExplainsAndOffersSettings)
{
    auto view = show(SnippetTabContent::unreadable());
    EXPECT_EQ(labelTexts(*view), (QStringList{QStringLiteral("Saved snippets can’t be read"),
                                              QStringLiteral("Vellumet won’t change them until it can read them. "
                                                             "Settings › Snippets can try again.")}));
    EXPECT_TRUE(view->findChildren<vl::quicksearch::QuickSearchListHeader*>().isEmpty());
    auto* button = view->findChild<QAbstractButton*>(QStringLiteral("palette.snippets.openSettings"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Open Snippets Settings"));
    button->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("openSettings")});
    EXPECT_EQ(view->list(), nullptr);
}

TEST_F(SnippetsTabResultsTest, AnEmptyLibraryOffersANewSnippetAndItsShortcut)
{
    auto view = show(SnippetTabContent::empty());
    EXPECT_EQ(labelTexts(*view), (QStringList{QStringLiteral("No snippets yet"),
                                              QStringLiteral("Save text you reuse, then copy or paste it from here."),
                                              QStringLiteral("or press")}));
    EXPECT_TRUE(view->findChildren<vl::quicksearch::QuickSearchListHeader*>().isEmpty());
    const auto buttons = view->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.front()->objectName(), QStringLiteral("palette.snippets.new"));
    EXPECT_EQ(buttons.front()->text(), QStringLiteral("New Snippet"));
    auto* caps = view->findChild<vl::quicksearch::QuickSearchKeycaps*>();
    ASSERT_NE(caps, nullptr);
    EXPECT_EQ(caps->caps(), QStringList{QStringLiteral("Ctrl+N")});
    buttons.front()->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("create")});
    for (const bool dark : {false, true}) {
        auto shot = show(SnippetTabContent::empty(), 0, dark);
        writeShot(*shot, dark ? QStringLiteral("snippets_tab_empty_dark") : QStringLiteral("snippets_tab_empty"));
    }
}

TEST_F(SnippetsTabResultsTest, NoMatchShowsTheHeaderAboveItsEmptyState)
{
    auto view = show(SnippetTabContent::noMatches());
    const auto headers = view->findChildren<vl::quicksearch::QuickSearchListHeader*>();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers.front()->titleLabel()->text(), QStringLiteral("Snippets"));
    const auto states = view->findChildren<vl::quicksearch::QuickSearchEmptyState*>();
    ASSERT_EQ(states.size(), 1);
    EXPECT_EQ(states.front()->title(), QStringLiteral("No matching snippets"));
    auto* button = qobject_cast<QAbstractButton*>(headers.front()->accessory());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), QStringLiteral("palette.snippets.new"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("New Snippet (Ctrl+N)"));
    button->click();
    EXPECT_EQ(calls, QStringList{QStringLiteral("create")});
}

TEST_F(SnippetsTabResultsTest, TheListSpeaksEachSnippetAndHidesSensitiveTexts)
{
    const std::vector<Snippet> snippets = library();
    auto view = show(SnippetTabContent::listing(snippets));
    ASSERT_NE(view->list(), nullptr);
    EXPECT_EQ(view->findChildren<vl::quicksearch::QuickSearchListHeader*>().size(), 1);
    auto* model = view->list()->model();
    ASSERT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->index(0, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Support reply, keyword ;ship, Thanks for writing to us."));
    EXPECT_EQ(model->index(1, 0).data(Qt::AccessibleTextRole).toString(),
              QStringLiteral("Door code, sensitive, text hidden"));
    // The second line: bullets for the sensitive one, one collapsed line otherwise.
    EXPECT_EQ(SnippetTabResults::previewText(snippets[0]), QStringLiteral("Thanks for writing to us."));
    EXPECT_EQ(SnippetTabResults::previewText(snippets[1]), QStringLiteral("••••••"));
}

TEST_F(SnippetsTabResultsTest, TheRowMenuOffersCopyPasteEditAndDeleteForItsSnippet)
{
    const std::vector<Snippet> snippets = library();
    auto view = show(SnippetTabContent::listing(snippets));
    std::unique_ptr<QMenu> menu(view->makeRowMenu(snippets[2], nullptr));
    QStringList titles;
    QStringList keys;
    for (QAction* action : menu->actions()) {
        titles.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        keys.append(action->shortcut().toString());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Copy"), QStringLiteral("Paste"), QStringLiteral("Edit"),
                                   QStringLiteral("—"), QStringLiteral("Delete…")}));
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Ctrl+C"), QStringLiteral("Ctrl+V"), QStringLiteral("Ctrl+E"),
                                 QString(), QStringLiteral("Backspace")}));
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            action->trigger();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("copy Address"), QStringLiteral("paste Address"),
                                  QStringLiteral("edit Address"), QStringLiteral("delete Address")}));
}

TEST_F(SnippetsTabResultsTest, ClicksReportTheirSnippetAndTheSelectionMovesInPlace)
{
    auto view = show(SnippetTabContent::listing(library()), 2);
    auto* list = view->list();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->selection(), 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
    EXPECT_EQ(calls.first(), QStringLiteral("click Door code"));
    EXPECT_TRUE(calls.contains(QStringLiteral("double-click Support reply")));

    view->setSelection(3);
    EXPECT_EQ(view->list(), list);
    EXPECT_EQ(list->selection(), 3);

    // A new state replaces the rows and says so.
    QSignalSpy changed(view.get(), &vl::quicksearch::QuickSearchResultsPane::rowsChanged);
    view->setContent(SnippetTabContent::listing({library().front()}));
    EXPECT_EQ(changed.count(), 1);
    ASSERT_NE(view->list(), nullptr);
    EXPECT_EQ(view->list()->rowCount(), 1);
    view->setContent(view->content());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(SnippetsTabResultsTest, TheKeywordChipIsLabelledAndAtLeastTenTallerThanItsFont)
{
    SnippetKeywordChip chip(QStringLiteral(";ship"), 12);
    EXPECT_EQ(chip.toolTip(), QStringLiteral("Keyword"));
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("Keyword ;ship"));
    EXPECT_GE(chip.sizeHint().height(), 22);
    const QSize shortChip = SnippetKeywordChip::naturalSize(QStringLiteral(";a"), 12);
    const QSize longChip = SnippetKeywordChip::naturalSize(QString(80, QLatin1Char('k')), 12);
    EXPECT_GT(longChip.width(), SnippetTabResults::chipMaximumWidth);
    EXPECT_LT(shortChip.width(), longChip.width());
    EXPECT_LE(chip.minimumSizeHint().width(), chip.sizeHint().width());
}

TEST_F(SnippetsTabResultsTest, ScreenshotsOfTheListInLightAndDark)
{
    for (const bool dark : {false, true}) {
        auto view = show(SnippetTabContent::listing(library()), 1, dark);
        const QImage image = view->grab().toImage();
        // The selected second row is drawn: its plate differs from the background beside the list.
        const QRect selected = view->list()->rowRect(1).translated(view->list()->viewport()->mapTo(view.get(), QPoint()));
        ASSERT_FALSE(selected.isEmpty());
        const QColor background = image.pixelColor(2, image.height() - 2);
        const QColor plate = image.pixelColor(selected.left() + 10, selected.center().y());
        EXPECT_NE(plate, background) << "no selection plate drawn";
        writeShot(*view, dark ? QStringLiteral("snippets_tab_list_dark") : QStringLiteral("snippets_tab_list"));
        auto unreadable = show(SnippetTabContent::unreadable(), 0, dark);
        writeShot(*unreadable,
                  dark ? QStringLiteral("snippets_tab_unreadable_dark") : QStringLiteral("snippets_tab_unreadable"));
    }
}

} // namespace
