#include "framework/widgets/clear_all_button.h"
#include "quicksearch/searchtab/quick_search_filter_chip.h"
#include "quicksearch/searchtab/quick_search_filter_menu.h"
#include "quicksearch/searchtab/search_results_view.h"
#include "quicksearch/searchtab/search_tab_fixture.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_row_list.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

namespace vl::quicksearch {
namespace {

class SearchResultsViewTest : public ::testing::Test, public test::SearchTabFixture {
protected:
    std::unique_ptr<SearchResultsView> makeView(int selection = 0)
    {
        app::QuickSearchContentContext context;
        context.query = model->query();
        context.selection = selection;
        context.actions = recorded.actions();
        context.confirmationPresentationChanged = [this](bool shown) { recorded.confirmations.push_back(shown); };
        context.clickRow = [this](const core::QuickSearchClick&, const app::QuickSearchRowFinder& finder) {
            clickedRows.push_back(finder(model->query()));
        };
        std::unique_ptr<SearchResultsView> view(static_cast<SearchResultsView*>(content->resultsView(context)));
        view->resize(1040, 500);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    QStringList menuEntries(SearchResultsView& view, int row)
    {
        std::unique_ptr<QMenu> menu(view.contextMenu(row));
        QStringList entries;
        if (!menu)
            return entries;
        for (QAction* action : menu->actions())
            entries.append(action->isSeparator() ? QStringLiteral("—")
                                                 : action->text() + (action->shortcut().isEmpty()
                                                                         ? QString()
                                                                         : QLatin1Char(' ') + action->shortcut().toString()));
        return entries;
    }

    std::vector<std::optional<int>> clickedRows;
};

TEST_F(SearchResultsViewTest, EmptyStatesByQuery)
{
    struct Case {
        QString query;
        bool withRecents;
        SearchResultsView::Shown shown;
        QString title;
        QString identifier;
    };
    const Case cases[] = {
        {QString(), false, SearchResultsView::Shown::noRecentItems, QStringLiteral("Start typing to search your computer"),
         QStringLiteral("quickSearch.noRecentItems")},
        {QStringLiteral("zzzz"), true, SearchResultsView::Shown::noResults, QStringLiteral("No local results"),
         QStringLiteral("quickSearch.noResults")},
    };
    for (const Case& c : cases) {
        recents->clear();
        if (c.withRecents)
            recents->record(file(QStringLiteral("notes.txt")));
        type(c.query);
        auto view = makeView();
        EXPECT_EQ(view->shown(), c.shown);
        const auto* empty = view->findChild<QuickSearchEmptyState*>();
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->title(), c.title);
        EXPECT_EQ(empty->systemImage(), QStringLiteral("magnifyingglass"));
        EXPECT_EQ(empty->objectName(), c.identifier);
        EXPECT_EQ(view->list(), nullptr);
    }
}

TEST_F(SearchResultsViewTest, RowsReadAsTheirKind)
{
    const auto notes = file(QStringLiteral("Documents/report.final.txt"));
    fileSearch.files = {notes};
    model->setApplications({application(QStringLiteral("Report Viewer"))});
    emoji = {{QStringLiteral("📄"), QStringLiteral("📄"), QStringLiteral("report page")}};
    snippets = {{QStringLiteral("s"), QStringLiteral("Report footer"), std::nullopt, false}};
    type(QStringLiteral("report"));
    auto view = makeView();
    ASSERT_EQ(view->shown(), SearchResultsView::Shown::items);
    std::map<QString, QuickSearchRowData> byKind;
    for (const auto& row : view->rows())
        byKind[row.kindLabel] = row;
    ASSERT_EQ(byKind.size(), 4u);
    const auto& fileRow = byKind.at(QStringLiteral("File"));
    EXPECT_EQ(fileRow.title, QStringLiteral("report.final"));
    EXPECT_EQ(fileRow.detail, QStringLiteral("Documents"));
    EXPECT_EQ(fileRow.toolTip, QFileInfo(notes.url.toLocalFile()).path());
    const auto& appRow = byKind.at(QStringLiteral("Application"));
    EXPECT_EQ(appRow.title, QStringLiteral("Report Viewer"));
    EXPECT_EQ(appRow.detail, QString());
    EXPECT_EQ(appRow.toolTip, application(QStringLiteral("Report Viewer")).url.toLocalFile());
    const auto& emojiRow = byKind.at(QStringLiteral("Emoji"));
    EXPECT_EQ(emojiRow.title, QStringLiteral("Report page"));
    EXPECT_EQ(emojiRow.accessibleIdentifier, QStringLiteral("quickSearch.emoji"));
    EXPECT_EQ(emojiRow.accessibleHint, QStringLiteral("Copies the emoji"));
    const auto& snippetRow = byKind.at(QStringLiteral("Snippet"));
    EXPECT_EQ(snippetRow.chip, QString());
    EXPECT_EQ(snippetRow.accessibleName, QStringLiteral("Report footer, snippet"));
    EXPECT_EQ(snippetRow.accessibleIdentifier, QStringLiteral("quickSearch.snippet"));

    // What assistive technology reads of the list.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view->list());
    ASSERT_NE(list, nullptr);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) {
        if (QAccessibleInterface* child = list->child(i); child && child->role() == QAccessible::ListItem)
            names.append(child->text(QAccessible::Name));
    }
    EXPECT_TRUE(names.contains(QStringLiteral("Report footer, snippet"))) << names.join(QLatin1Char('|')).toStdString();
}

TEST_F(SearchResultsViewTest, ATurnedOffCapabilityCommandShowsSoAndNoKeys)
{
    const auto command = QuickSearchCommand::forCapability(core::Capability::clipboardHistory);
    const auto row = SearchResultsView::itemRow(QuickSearchItem{command}, {core::Capability::quickSearch},
                                                {core::QuickSearchTab::search()}, QIcon());
    EXPECT_EQ(row.title, QStringLiteral("Clipboard History"));
    EXPECT_EQ(row.note, QStringLiteral("Turned off"));
    EXPECT_EQ(row.shortcut, QString());
    EXPECT_EQ(row.kindLabel, QStringLiteral("Command"));
    EXPECT_EQ(row.accessibleHint, command.destination({core::Capability::quickSearch}).help());
    EXPECT_EQ(row.accessibleIdentifier, command.accessibilityIdentifier());
}

TEST_F(SearchResultsViewTest, ContextMenusByRow)
{
    fileSearch.files = {file(QStringLiteral("menu.txt"))};
    emoji = {{QStringLiteral("🍽"), QStringLiteral("🍽"), QStringLiteral("menu plate")}};
    snippets = {{QStringLiteral("s"), QStringLiteral("menu snippet"), QStringLiteral(";m"), false}};
    type(QStringLiteral("menu"));
    auto view = makeView();
    for (size_t row = 0; row < view->rows().size(); ++row) {
        const QString kind = view->rows()[row].kindLabel;
        const QStringList entries = menuEntries(*view, int(row));
        if (kind == QStringLiteral("File"))
            EXPECT_EQ(entries, QStringList{QStringLiteral("Show in Files")});
        else
            EXPECT_EQ(entries, (QStringList{QStringLiteral("Copy Ctrl+C"), QStringLiteral("Paste Ctrl+V")}))
                << kind.toStdString();
    }
    recents->record(file(QStringLiteral("menu.txt")));
    type(QString());
    EXPECT_EQ(menuEntries(*view, 0), (QStringList{QStringLiteral("Open"), QStringLiteral("Show in Files"),
                                                  QStringLiteral("—"), QStringLiteral("Remove Backspace")}));
}

TEST_F(SearchResultsViewTest, RemovingTheSelectedLastRecentItemSelectsTheNewLast)
{
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        recents->record(file(QString::fromLatin1(name)));
    auto view = makeView(2);
    ASSERT_EQ(view->shown(), SearchResultsView::Shown::recentItems);
    recents->remove(recents->items().back().result);
    EXPECT_EQ(recorded.selectedRows, std::vector<int>{1});
    view->setSelection(1);
    recents->clear();
    EXPECT_EQ(recorded.selectedRows, (std::vector<int>{1, 0}));
    EXPECT_EQ(view->shown(), SearchResultsView::Shown::noRecentItems);
}

TEST_F(SearchResultsViewTest, ClearAllAsksFirstAndCancelKeepsTheList)
{
    recents->record(file(QStringLiteral("keep.txt")));
    auto view = makeView();
    app::ClearAllButton* clear = view->clearButton();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), QStringLiteral("Clear All"));
    clear->click();
    QMessageBox* alert = clear->confirmation();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Clear recent items?"));
    EXPECT_EQ(recorded.confirmations, std::vector<bool>{true});
    alert->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(recents->items().size(), 1u);
    EXPECT_EQ(recorded.confirmations, (std::vector<bool>{true, false}));
}

TEST_F(SearchResultsViewTest, AClickFindsItsRowUnderTheCurrentQuery)
{
    fileSearch.files = {file(QStringLiteral("one.txt")), file(QStringLiteral("two.txt"))};
    type(QStringLiteral("t"));
    auto view = makeView();
    ASSERT_NE(view->list(), nullptr);
    const int last = view->list()->rowCount() - 1;
    QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, Qt::NoModifier, view->list()->rowRect(last).center());
    ASSERT_EQ(clickedRows.size(), 1u);
    EXPECT_EQ(clickedRows[0], last);
}

TEST(QuickSearchFilterMenuTest, RowsChipAndEmptyState)
{
    std::vector<QuickSearchFilter> chosen;
    QuickSearchFilterMenu menu({QuickSearchFilter::today, QuickSearchFilter::thisWeek}, 1,
                               [&chosen](QuickSearchFilter filter) { chosen.push_back(filter); });
    menu.resize(1040, 400);
    menu.show();
    QCoreApplication::processEvents();
    ASSERT_NE(menu.list(), nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu.list());
    ASSERT_NE(list, nullptr);
    QStringList names;
    std::vector<bool> selected;
    for (int i = 0; i < list->childCount(); ++i) {
        if (QAccessibleInterface* child = list->child(i); child && child->role() == QAccessible::ListItem) {
            names.append(child->text(QAccessible::Name));
            selected.push_back(child->state().selected);
        }
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Filter by Today"), QStringLiteral("Filter by This Week")}));
    EXPECT_EQ(selected, (std::vector<bool>{false, true}));
    QTest::mouseClick(menu.list()->viewport(), Qt::LeftButton, Qt::NoModifier, menu.list()->rowRect(0).center());
    EXPECT_EQ(chosen, std::vector<QuickSearchFilter>{QuickSearchFilter::today});

    QuickSearchFilterMenu empty({}, 0, {});
    const auto* state = empty.findChild<QuickSearchEmptyState*>();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->title(), QStringLiteral("No matching filter"));
    EXPECT_EQ(state->systemImage(), QStringLiteral("line.3.horizontal.decrease"));

    int removed = 0;
    QuickSearchFilterChip chip(QuickSearchFilter::thisWeek, [&removed] { ++removed; });
    chip.show();
    EXPECT_EQ(chip.accessibleName(), QStringLiteral("This Week"));
    EXPECT_EQ(systemImage(chip.filter()), QStringLiteral("calendar"));
    EXPECT_EQ(chip.removeButton()->accessibleName(), QStringLiteral("Remove filter This Week"));
    QTest::mouseClick(&chip, Qt::LeftButton, Qt::NoModifier, QPoint(12, chip.height() / 2));
    EXPECT_EQ(removed, 0);
    chip.removeButton()->click();
    EXPECT_EQ(removed, 1);
}

} // namespace
} // namespace vl::quicksearch
