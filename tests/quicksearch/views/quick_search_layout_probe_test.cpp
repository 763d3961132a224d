#include "quicksearch/views/quick_search_list_header.h"
#include "quicksearch/views/quick_search_palette_environment.h"
#include "quicksearch/views/quick_search_row_list.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vl::quicksearch {
namespace {

using Part = QuickSearchLayoutProbe::Part;

std::vector<QuickSearchRowData> probeRows(int count)
{
    std::vector<QuickSearchRowData> made;
    made.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        made[size_t(i)].title = QStringLiteral("Row %1").arg(i);
    return made;
}

TEST(QuickSearchLayoutProbeTest, ShownRowsAndHeadersRecordTheirPartsOnce)
{
    QuickSearchLayoutProbe probe;
    QWidget panel;
    QuickSearchPaletteEnvironment::install(panel)->paletteLayoutProbe = &probe;
    auto* layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QuickSearchListHeader(QStringLiteral("Recent Items"), false);
    auto* list = new QuickSearchRowList;
    layout->addWidget(header);
    layout->addWidget(list);
    list->setRows(probeRows(40));
    panel.resize(600, 46 + 5 * 54);
    panel.show();
    QCoreApplication::processEvents();
    (void)panel.grab();

    const int shown = probe.count(Part::row);
    EXPECT_GE(shown, 5);
    EXPECT_LE(shown, 6);
    EXPECT_EQ(probe.count(Part::well), shown);
    EXPECT_EQ(probe.count(Part::title), shown);
    EXPECT_EQ(probe.count(Part::header), 1);
    QRect firstRow;
    QUuid firstRowId;
    for (const auto& [id, entry] : probe.views()) {
        if (entry.part == Part::row && (firstRow.isNull() || entry.frame.top() < firstRow.top())) {
            firstRow = entry.frame;
            firstRowId = id;
        }
        if (entry.part == Part::well) {
            EXPECT_EQ(entry.frame.size(), QSize(52, 38));
        }
        if (entry.part == Part::header) {
            EXPECT_EQ(entry.frame.height(), 30);
        }
    }
    EXPECT_EQ(firstRow.height(), 54);

    // Scrolled to the end: as many entries, the first row's gone.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    (void)panel.grab();
    EXPECT_EQ(probe.count(Part::row), probe.count(Part::well));
    EXPECT_LE(probe.count(Part::row), 6);
    EXPECT_EQ(probe.views().count(firstRowId), 0u);

    panel.hide();
    EXPECT_EQ(probe.views().size(), 0u);
}

TEST(QuickSearchLayoutProbeTest, WithoutAProbeTheLayoutIsTheSame)
{
    QWidget panel;
    auto* list = new QuickSearchRowList(&panel);
    list->setRows(probeRows(3));
    list->resize(600, 200);
    panel.show();
    (void)panel.grab();
    EXPECT_EQ(list->rowRect(1), QRect(0, 54, list->viewport()->width(), 54));
}

} // namespace
} // namespace vl::quicksearch
