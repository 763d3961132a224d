#include "quicksearch/views/quick_search_action_button.h"
#include "quicksearch/views/quick_search_action_flow.h"
#include "quicksearch/views/quick_search_detail_list.h"
#include "quicksearch/views/quick_search_empty_state.h"
#include "quicksearch/views/quick_search_information.h"
#include "quicksearch/views/quick_search_list_detail.h"
#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_row_list.h"
#include "quicksearch/views/quick_search_section_header.h"
#include "quicksearch/views/views_fixture.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

namespace vl::quicksearch {
namespace {

TEST(QuickSearchActionFlowTest, WrapsAndSetsTheLastChildFlushRight)
{
    const std::vector<QSize> three{{100, 30}, {100, 30}, {100, 30}};
    EXPECT_EQ(QuickSearchActionFlow::sizeThatFits(three, 300, 8), QSize(300, 30 + 8 + 30));
    const auto frames = QuickSearchActionFlow::place(three, QRect(0, 0, 300, 68), 8);
    EXPECT_EQ(frames[0], QRect(0, 0, 100, 30));
    EXPECT_EQ(frames[1], QRect(108, 0, 100, 30));
    EXPECT_EQ(frames[2], QRect(200, 38, 100, 30)); // the bounds' right edge minus 100
}

TEST(QuickSearchActionFlowTest, LinesByCase)
{
    struct Case {
        const char* name;
        std::vector<QSize> children;
        std::optional<int> proposed;
        QSize size;
    };
    const Case cases[] = {
        {"exact fit stays on one line", {{100, 30}, {92, 30}}, 200, {200, 30}},
        {"one too many opens a line", {{100, 30}, {93, 30}}, 200, {200, 68}},
        {"a child wider than the width has its own line", {{400, 30}, {50, 20}}, 300, {300, 58}},
        {"no proposed width: one line", {{100, 30}, {100, 20}, {50, 10}}, std::nullopt, {266, 30}},
        {"no children", {}, std::nullopt, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickSearchActionFlow::sizeThatFits(c.children, c.proposed, 8), c.size) << c.name;
}

TEST(QuickSearchActionFlowTest, ChildrenAreCentredInTheirLineAndAloneSitsRight)
{
    const auto mixed = QuickSearchActionFlow::place({{100, 30}, {100, 20}, {250, 10}}, QRect(10, 5, 300, 100), 8);
    EXPECT_EQ(mixed[0].topLeft(), QPoint(10, 5));
    EXPECT_EQ(mixed[1].topLeft(), QPoint(118, 10));
    EXPECT_EQ(mixed[2].topLeft(), QPoint(60, 43)); // second line, flush right
    const auto single = QuickSearchActionFlow::place({{80, 30}}, QRect(0, 0, 300, 30), 8);
    EXPECT_EQ(single[0].left(), 220);
}

TEST(QuickSearchActionFlowTest, LaysOutRealButtons)
{
    QWidget box;
    auto* flow = new QuickSearchActionFlow(8, &box);
    std::vector<QWidget*> children;
    for (int i = 0; i < 3; ++i) {
        auto* child = new QWidget(&box);
        child->setFixedSize(100, 30);
        flow->addWidget(child);
        children.push_back(child);
    }
    box.resize(300, flow->heightForWidth(300));
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.height(), 68);
    EXPECT_EQ(children[2]->geometry(), QRect(200, 38, 100, 30));
}

TEST(QuickSearchActionButtonTest, CapsTooltipAndSpokenHint)
{
    struct Case {
        std::vector<QStringList> shortcuts;
        std::optional<QString> help;
        QStringList caps;
        QString toolTip;
        QString hint;
    };
    const Case cases[] = {
        {{}, std::nullopt, {}, QStringLiteral("Copy"), QString()},
        {{{QStringLiteral("⌘"), QStringLiteral("C")}, {QStringLiteral("⌘"), QStringLiteral("⇧"), QStringLiteral("C")}},
         std::nullopt,
         {QStringLiteral("Ctrl+C"), QStringLiteral("Ctrl+Shift+C")},
         QStringLiteral("Copy (Ctrl+C or Ctrl+Shift+C)"),
         QStringLiteral("Ctrl C, or Ctrl Shift C")},
        {{{QStringLiteral("⌘"), QStringLiteral("C")}},
         QStringLiteral("Copies the picture"),
         {QStringLiteral("Ctrl+C")},
         QStringLiteral("Copies the picture"),
         QStringLiteral("Ctrl C")},
    };
    for (const Case& c : cases) {
        QuickSearchActionButton button(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), c.shortcuts);
        button.setHelp(c.help);
        EXPECT_EQ(button.caps(), c.caps);
        EXPECT_EQ(button.toolTip(), c.toolTip);
        EXPECT_EQ(button.accessibleName(), QStringLiteral("Copy"));
        EXPECT_EQ(button.accessibleDescription(), c.hint);
        EXPECT_EQ(button.height(), 30);
    }
}

TEST(QuickSearchInformationTest, TitleLeadsValueTrailsUnderAHairline)
{
    QuickSearchInformation information;
    auto* row = new QuickSearchInformationRow(QStringLiteral("Size"), QStringLiteral("1.2 MB"));
    information.addRow(row);
    information.resize(320, information.sizeHint().height());
    information.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(row->divider()->geometry(), QRect(0, 0, 320, 1));
    EXPECT_EQ(row->titleLabel()->geometry().left(), 0);
    EXPECT_EQ(row->valueLabel()->geometry().right(), 319);
    EXPECT_EQ(row->titleLabel()->geometry().top(), 1 + 8);
    EXPECT_EQ(information.findChild<QLabel*>(QStringLiteral("sectionHeader"))->text(), QStringLiteral("Information"));
}

TEST(QuickSearchListDetailTest, PlaceholderUntilAnItemIsHighlighted)
{
    auto* placeholder = new QuickSearchEmptyState(QStringLiteral("Nothing selected"), QStringLiteral("doc"));
    QuickSearchListDetail pane(280, new QWidget, placeholder);
    pane.resize(1040, 500);
    pane.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.shownPane(), placeholder);
    EXPECT_EQ(pane.list()->width(), 280);
    auto* detail = new QLabel(QStringLiteral("detail"));
    pane.setDetail(detail);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.shownPane(), detail);
    EXPECT_FALSE(placeholder->isVisible());
    EXPECT_EQ(detail->geometry().left(), 281);
    EXPECT_EQ(pane.list()->width(), 280);
    pane.setDetail(nullptr);
    EXPECT_EQ(pane.shownPane(), placeholder);
}

TEST(QuickSearchDetailListTest, AClickReachesItsRowWhateverTheSelection)
{
    QuickSearchDetailList list(QStringLiteral("Recent"));
    std::vector<QuickSearchRowData> rows(4);
    for (int i = 0; i < 4; ++i)
        rows[size_t(i)].title = QStringLiteral("Row %1").arg(i);
    list.setRows(rows);
    list.setSelection(0);
    std::vector<int> clicked;
    list.click = [&clicked](const core::QuickSearchClick&, int row) { clicked.push_back(row); };
    list.resize(400, 400);
    list.show();
    QCoreApplication::processEvents();
    QTest::mouseClick(list.list()->viewport(), Qt::LeftButton, Qt::NoModifier, list.list()->rowRect(2).center());
    EXPECT_EQ(clicked, std::vector<int>{2});

    QuickSearchDetailList empty(QStringLiteral("Recent"));
    empty.setRows({});
    EXPECT_EQ(empty.list()->rowCount(), 0);
    EXPECT_EQ(empty.header()->titleLabel()->text(), QStringLiteral("Recent"));
}

TEST(QuickSearchDetailPanesTest, Pictures)
{
    for (const auto& [palette, name] : {std::pair{test::lightPalette(), QStringLiteral("views_detail_light")},
                                        std::pair{test::darkPalette(), QStringLiteral("views_detail_dark")}}) {
        auto* list = new QuickSearchDetailList(QStringLiteral("Recordings"));
        std::vector<QuickSearchRowData> rows(3);
        for (int i = 0; i < 3; ++i) {
            rows[size_t(i)].title = QStringLiteral("Recording %1").arg(i + 1);
            rows[size_t(i)].well = QuickSearchRowWell::symbol(QStringLiteral("waveform"));
            rows[size_t(i)].kindLabel = QStringLiteral("0:%1").arg(12 + i);
        }
        list->setRows(rows);
        list->setSelection(1);
        QuickSearchListDetail pane(420, list, new QWidget);
        auto* detail = new QWidget;
        auto* column = new QVBoxLayout(detail);
        column->setContentsMargins(18, 18, 18, 18);
        auto* information = new QuickSearchInformation;
        information->addRow(new QuickSearchInformationRow(QStringLiteral("Duration"), QStringLiteral("0:13")));
        information->addRow(new QuickSearchInformationRow(QStringLiteral("Created"), QStringLiteral("Today, 09:41")));
        column->addWidget(information);
        auto* buttons = new QWidget;
        auto* flow = new QuickSearchActionFlow(8, buttons);
        flow->addWidget(new QuickSearchActionButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"),
                                                    {{QStringLiteral("⌘"), QStringLiteral("C")}}));
        flow->addWidget(new QuickSearchActionButton(QStringLiteral("Show in Files"), QStringLiteral("folder"), {}));
        auto* remove = new QuickSearchActionButton(QStringLiteral("Delete"), QStringLiteral("trash"),
                                                   {{QStringLiteral("⌫")}});
        remove->setDestructive(true);
        flow->addWidget(remove);
        column->addWidget(buttons);
        column->addStretch(1);
        pane.setDetail(detail);
        pane.setPalette(palette);
        pane.resize(1040, 400);
        pane.show();
        QCoreApplication::processEvents();
        test::writeScreenshot(pane, name);
        EXPECT_TRUE(detail->isVisible());
    }
}

} // namespace
} // namespace vl::quicksearch
