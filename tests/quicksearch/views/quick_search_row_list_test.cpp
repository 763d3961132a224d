#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_palette_environment.h"
#include "quicksearch/views/quick_search_results_container.h"
#include "quicksearch/views/quick_search_row_list.h"
#include "quicksearch/views/quick_search_section_header.h"
#include "quicksearch/views/quick_search_style.h"
#include "quicksearch/views/views_fixture.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace vl::quicksearch {
namespace {

std::vector<QuickSearchRowData> rows(int count)
{
    std::vector<QuickSearchRowData> made;
    for (int i = 0; i < count; ++i) {
        QuickSearchRowData row;
        row.id = QStringLiteral("row-%1").arg(i);
        row.well = QuickSearchRowWell::symbol(QStringLiteral("doc"));
        row.title = QStringLiteral("Item %1").arg(i);
        row.kindLabel = QStringLiteral("File");
        row.accessibleIdentifier = QStringLiteral("quickSearch.row");
        row.accessibleHint = QStringLiteral("Opens the file");
        made.push_back(row);
    }
    return made;
}

// The controller's side as a test sets it up: records hovered rows and holds.
class RecordingPalette final : public QObject, public QuickSearchPaletteLink {
public:
    void hoverRow(int row) override { hovered.push_back(row); }
    void setHold(bool isHeld, const QUuid& id) override { holds.push_back({isHeld, id}); }
    bool offersFilters() const override { return filtersOffered; }
    core::QuickSearchClickAction currentClickAction() const override { return clickAction; }

    std::vector<int> hovered;
    std::vector<std::pair<bool, QUuid>> holds;
    bool filtersOffered = false;
    core::QuickSearchClickAction clickAction = core::QuickSearchClickAction::selects;
};

struct PanelFixture {
    QWidget panel;
    QuickSearchRowList* list = new QuickSearchRowList(&panel);
    QuickSearchPaletteEnvironment* environment = QuickSearchPaletteEnvironment::install(panel);
    RecordingPalette controller;

    explicit PanelFixture(int count, bool withController = true)
    {
        auto* layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list);
        panel.resize(600, 300);
        if (withController) {
            environment->paletteHover.palette = &controller;
            environment->holdCommandPaletteOpen.palette = &controller;
        }
        list->setRows(rows(count));
        list->setSelection(0);
        panel.show();
        QCoreApplication::processEvents();
    }
};

TEST(QuickSearchRowListTest, RowsAre54HighAndTheWellIs52By38)
{
    PanelFixture fixture(3);
    for (int row = 0; row < 3; ++row) {
        const QRect rect = fixture.list->rowRect(row);
        EXPECT_EQ(rect.height(), 54);
        EXPECT_EQ(rect.top(), row * 54);
        const QRect well = QuickSearchRowPainter::wellRect(rect);
        EXPECT_EQ(well.size(), QSize(52, 38));
        EXPECT_EQ(well.left(), rect.left() + 16);
        EXPECT_EQ(well.top(), rect.top() + 8);
        EXPECT_EQ(QuickSearchRowPainter::contentRect(rect).left(), well.right() + 1 + 14);
    }
}

TEST(QuickSearchRowListTest, OnlyAnIndexInsideTheRowsIsSelected)
{
    PanelFixture fixture(3);
    struct Case {
        int selection;
        std::vector<bool> selected;
    };
    const Case cases[] = {{0, {true, false, false}}, {2, {false, false, true}}, {3, {false, false, false}},
                          {-1, {false, false, false}}};
    for (const Case& c : cases) {
        fixture.list->setSelection(c.selection);
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(fixture.list->isSelected(row), c.selected[size_t(row)]) << c.selection << " row " << row;
    }
    QuickSearchRowList empty;
    empty.setRows({});
    empty.setSelection(0);
    EXPECT_FALSE(empty.isSelected(0));
}

TEST(QuickSearchRowListTest, AKeyboardSelectionScrollsIntoViewAPointerSelectionDoesNot)
{
    PanelFixture fixture(40);
    QScrollBar* bar = fixture.list->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);

    fixture.environment->paletteRevealsSelection = false;
    fixture.list->setSelection(30);
    EXPECT_EQ(bar->value(), 0);

    fixture.environment->paletteRevealsSelection = true;
    fixture.list->setSelection(35);
    EXPECT_GT(bar->value(), 0);
    const QRect selected = fixture.list->rowRect(35);
    EXPECT_GE(selected.top(), 0);
    EXPECT_LT(selected.bottom(), fixture.list->viewport()->height());
    EXPECT_LE(selected.width(), fixture.list->viewport()->width());

    const int before = bar->value();
    fixture.list->setSelection(40); // past the end: nothing to reveal
    EXPECT_EQ(bar->value(), before);
}

TEST(QuickSearchRowListTest, HoverReachesTheControllerWhenThereIsOne)
{
    PanelFixture fixture(5);
    const QPoint overRow2 = fixture.list->rowRect(2).center();
    QTest::mouseMove(fixture.list->viewport(), overRow2);
    QMouseEvent move(QEvent::MouseMove, overRow2, fixture.list->viewport()->mapToGlobal(overRow2), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fixture.list->viewport(), &move);
    ASSERT_FALSE(fixture.controller.hovered.empty());
    EXPECT_EQ(fixture.controller.hovered.back(), 2);
    EXPECT_EQ(fixture.list->hoveredRow(), 2);
    EXPECT_TRUE(fixture.list->showsHoverOutline(2));

    // On the selected row, on a tab whose click acts, or with the "/" menu: no outline.
    fixture.list->setSelection(2);
    EXPECT_FALSE(fixture.list->showsHoverOutline(2));
    fixture.list->setSelection(0);
    fixture.controller.clickAction = core::QuickSearchClickAction::acts;
    EXPECT_FALSE(fixture.list->showsHoverOutline(2));
    fixture.controller.clickAction = core::QuickSearchClickAction::selects;
    fixture.controller.filtersOffered = true;
    EXPECT_FALSE(fixture.list->showsHoverOutline(2));
}

TEST(QuickSearchRowListTest, WithoutAControllerHoverChangesNothing)
{
    PanelFixture fixture(5, false);
    const QPoint overRow1 = fixture.list->rowRect(1).center();
    QMouseEvent move(QEvent::MouseMove, overRow1, fixture.list->viewport()->mapToGlobal(overRow1), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(fixture.list->viewport(), &move);
    EXPECT_TRUE(fixture.controller.hovered.empty());
    EXPECT_FALSE(fixture.list->showsHoverOutline(1));
}

TEST(QuickSearchRowListTest, ClicksComeOutWithTheRowAndCtrl)
{
    PanelFixture fixture(5);
    std::vector<std::pair<int, core::QuickSearchClick>> clicks;
    QObject::connect(fixture.list, &QuickSearchRowList::rowClicked, fixture.list,
                     [&clicks](int row, const core::QuickSearchClick& click) { clicks.emplace_back(row, click); });
    QTest::mouseClick(fixture.list->viewport(), Qt::LeftButton, Qt::NoModifier, fixture.list->rowRect(3).center());
    QTest::mouseClick(fixture.list->viewport(), Qt::LeftButton, Qt::ControlModifier, fixture.list->rowRect(1).center());
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0].first, 3);
    EXPECT_EQ(clicks[0].second, core::QuickSearchClick::click(1, false));
    EXPECT_EQ(clicks[1].first, 1);
    EXPECT_EQ(clicks[1].second, core::QuickSearchClick::click(1, true));
    QTest::mouseDClick(fixture.list->viewport(), Qt::LeftButton, Qt::NoModifier, fixture.list->rowRect(0).center());
    ASSERT_GE(clicks.size(), 3u);
    EXPECT_EQ(clicks.back().first, 0);
    EXPECT_EQ(clicks.back().second, core::QuickSearchClick::doubleClick(false));
}

TEST(QuickSearchRowListTest, AssistiveTechnologyReadsEachRow)
{
    PanelFixture fixture(3);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(fixture.list);
    ASSERT_NE(list, nullptr);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        if (child && child->role() == QAccessible::ListItem)
            names.append(child->text(QAccessible::Name));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Item 0"), QStringLiteral("Item 1"), QStringLiteral("Item 2")}));
    const auto* model = fixture.list->rowModel();
    EXPECT_EQ(model->index(1).data(QuickSearchRowListModel::AccessibleIdentifierRole).toString(),
              QStringLiteral("quickSearch.row"));
    EXPECT_EQ(model->index(1).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Opens the file"));
}

TEST(QuickSearchRowListTest, TheBottomMarginLetsTheLastRowScrollClear)
{
    PanelFixture fixture(20);
    const int plain = fixture.list->verticalScrollBar()->maximum();
    fixture.list->setBottomContentMargin(56);
    EXPECT_EQ(fixture.list->verticalScrollBar()->maximum(), plain + 56);
}

TEST(QuickSearchPaletteEnvironmentTest, ReferencesCompareByTheirController)
{
    auto first = std::make_unique<RecordingPalette>();
    auto second = std::make_unique<RecordingPalette>();
    QuickSearchHover live{{first.get()}};
    QuickSearchHover sameLive{{first.get()}};
    QuickSearchHover other{{second.get()}};
    EXPECT_EQ(live, sameLive);
    EXPECT_FALSE(live == other);
    second.reset();
    EXPECT_FALSE(live == other); // a live controller differs from one that is gone
    QuickSearchHover gone{{nullptr}};
    EXPECT_EQ(other, gone);
    first.reset();
    EXPECT_EQ(live, gone); // both gone
    live.hoverRow(3);       // and does nothing
}

TEST(QuickSearchPaletteEnvironmentTest, ViewsOutsideAPanelGetTheDefaults)
{
    QWidget loose;
    EXPECT_TRUE(QuickSearchPaletteEnvironment::revealsSelection(&loose));
    EXPECT_EQ(QuickSearchPaletteEnvironment::hover(&loose).link(), nullptr);
    PanelFixture fixture(1);
    QuickSearchPaletteEnvironment::hold(fixture.list).setHold(true, QUuid::createUuid());
    EXPECT_EQ(fixture.controller.holds.size(), 1u);
}

TEST(QuickSearchListHeaderTest, IndentedByWhereItStands)
{
    struct Case {
        bool isInList;
        int side;
    };
    for (const Case c : {Case{true, 10}, Case{false, 18}}) {
        auto* accessory = new QPushButton(QStringLiteral("Clear All"));
        QuickSearchListHeader header(QStringLiteral("Recent Items"), c.isInList, accessory);
        header.resize(500, header.sizeHint().height());
        header.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(header.line()->geometry(), QRect(c.side, 10, 500 - 2 * c.side, 30));
        EXPECT_EQ(header.height(), 10 + 30 + 6);
        EXPECT_EQ(header.titleLabel()->text(), QStringLiteral("Recent Items"));
        EXPECT_EQ(accessory->geometry().right(), header.line()->width() - 1);
    }
}

TEST(QuickSearchEmptyStateTest, FillsTheResultsArea)
{
    QuickSearchResultsContainer container(
        new QuickSearchEmptyState(QStringLiteral("No local results"), QStringLiteral("magnifyingglass")));
    container.resize(1040, 500);
    container.setPalette(test::darkPalette());
    container.show();
    QCoreApplication::processEvents();
    auto* empty = qobject_cast<QuickSearchEmptyState*>(container.content());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->geometry(), container.rect());
    EXPECT_EQ(empty->accessibleName(), QStringLiteral("No local results"));
    EXPECT_EQ(empty->systemImage(), QStringLiteral("magnifyingglass"));
    test::writeScreenshot(container, QStringLiteral("views_empty_state_dark"));
}

} // namespace
} // namespace vl::quicksearch

namespace vl::quicksearch {
namespace {

TEST(QuickSearchRowListTest, PaintsEveryWellInLightAndDark)
{
    std::vector<QuickSearchRowData> made;
    QuickSearchRowData command;
    command.id = QStringLiteral("a");
    command.well = QuickSearchRowWell::symbol(QStringLiteral("doc.on.clipboard"), QColor(0, 122, 255));
    command.title = QStringLiteral("Clipboard History");
    command.note = QStringLiteral("Turned off");
    command.shortcut = QStringLiteral("⌘2");
    command.kindLabel = QStringLiteral("Command");
    made.push_back(command);
    QuickSearchRowData emoji;
    emoji.id = QStringLiteral("b");
    emoji.well = QuickSearchRowWell::emoji(QStringLiteral("😀"));
    emoji.title = QStringLiteral("Grinning face");
    emoji.kindLabel = QStringLiteral("Emoji");
    made.push_back(emoji);
    QuickSearchRowData file;
    file.id = QStringLiteral("c");
    file.well = QuickSearchRowWell::appIcon(QIcon::fromTheme(QStringLiteral("text-x-generic")));
    file.title = QStringLiteral("Quarterly report");
    file.detail = QStringLiteral("Documents");
    file.chip = QStringLiteral(";sig");
    file.kindLabel = QStringLiteral("File");
    made.push_back(file);
    for (const auto& [palette, name] : {std::pair{test::lightPalette(), QStringLiteral("views_rows_light")},
                                        std::pair{test::darkPalette(), QStringLiteral("views_rows_dark")}}) {
        QWidget panel;
        panel.setPalette(palette);
        panel.setAutoFillBackground(true);
        QPalette background = palette;
        background.setColor(QPalette::Window, QuickSearchStyle::background(palette));
        panel.setPalette(background);
        auto* list = new QuickSearchRowList(&panel);
        auto* layout = new QVBoxLayout(&panel);
        layout->addWidget(list);
        list->setRows(made);
        list->setSelection(1);
        panel.resize(700, 3 * 54 + 20);
        panel.show();
        QCoreApplication::processEvents();
        const QImage picture = panel.grab().toImage();
        test::writeScreenshot(panel, name);
        // The selected row's plate differs from the panel behind it.
        const QRect selected = list->rowRect(1).translated(list->mapTo(&panel, QPoint(0, 0)));
        EXPECT_NE(picture.pixelColor(selected.left() + 10, selected.center().y()),
                  picture.pixelColor(selected.left() + 2, selected.center().y()));
    }
}

} // namespace
} // namespace vl::quicksearch
