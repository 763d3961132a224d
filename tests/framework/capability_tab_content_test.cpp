#include "framework/capability_tab_content.h"
#include "framework/tab_content_navigation.h"

#include "app/composition/capability_table.h"
#include "core/capability_catalog.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vl::core;
using vl::app::CapabilityTabContent;
using vl::app::QuickSearchContentActions;
using vl::app::QuickSearchFooterActions;
using vl::app::QuickSearchMove;

namespace {

// A content that records what a routed click did.
class RecordingTabContent final : public CapabilityTabContent {
public:
    RecordingTabContent(QuickSearchTab served, bool commandClicks)
        : m_tab(std::move(served))
        , m_commandClicks(commandClicks)
    {
    }

    QStringList journal;
    std::optional<QuickSearchFooterActions> footer;

    QuickSearchTab tab() const override { return m_tab; }
    bool resetsSelectionWhileTyping() const override { return false; }
    int rowCount(const QString&) const override { return 10; }
    void activate(int row, const QString& query, const QuickSearchContentActions&) override
    {
        journal.append(QStringLiteral("act %1 %2").arg(row).arg(query));
    }
    void activateWithCommand(int, const QString&, const QuickSearchContentActions&) override {}
    void commandClick(int row, const QString& query, const QuickSearchContentActions&) override
    {
        journal.append(QStringLiteral("commandAct %1 %2").arg(row).arg(query));
    }
    bool handlesCommandClicks() const override { return m_commandClicks; }
    QuickSearchFooterActions footerActions(int row, const QString& query) const override
    {
        return footer ? *footer : CapabilityTabContent::footerActions(row, query);
    }
    QWidget* resultsView(const vl::app::QuickSearchContentContext&) override { return nullptr; }

private:
    QuickSearchTab m_tab;
    bool m_commandClicks;
};

class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CapabilityCatalog::resetForTesting();
        CapabilityCatalog::registerDescriptors(vl::app::builtInCapabilityDescriptors());
    }
    void TearDown() override { CapabilityCatalog::resetForTesting(); }
};

struct ClickCase {
    const char* name;
    const char* tab; // "clipboard" acts on click; "screenshots" selects
    bool handlesCommandClicks;
    QuickSearchClick click;
    QStringList expected;
};

class TabContentClickRouting : public CatalogueTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(TabContentClickRouting, routesByTheTabsClickAction)
{
    const ClickCase& given = GetParam();
    RecordingTabContent content(QuickSearchTab{QString::fromUtf8(given.tab)}, given.handlesCommandClicks);
    QuickSearchContentActions actions;
    actions.selectRow = [&](int row) { content.journal.append(QStringLiteral("select %1").arg(row)); };

    content.routeClick(given.click, 4, QStringLiteral("q"), actions);

    EXPECT_EQ(content.journal, given.expected);
}

const QStringList selectAndAct{QStringLiteral("select 4"), QStringLiteral("act 4 q")};
const QStringList selectOnly{QStringLiteral("select 4")};
const QStringList actOnly{QStringLiteral("act 4 q")};
const QStringList selectAndCommandAct{QStringLiteral("select 4"), QStringLiteral("commandAct 4 q")};
const QStringList nothing{};

INSTANTIATE_TEST_SUITE_P(
    Clicks, TabContentClickRouting,
    ::testing::Values(
        ClickCase{"actsSingleClickSelectsAndActs", "clipboard", false, QuickSearchClick::click(1, false), selectAndAct},
        ClickCase{"actsSecondClickDoesNothing", "clipboard", false, QuickSearchClick::click(2, false), nothing},
        ClickCase{"actsDoubleClickDoesNothing", "clipboard", false, QuickSearchClick::doubleClick(false), nothing},
        ClickCase{"selectsSingleClickOnlySelects", "screenshots", false, QuickSearchClick::click(1, false), selectOnly},
        ClickCase{"selectsSecondClickSelectsAgain", "screenshots", false, QuickSearchClick::click(2, false),
                  selectOnly},
        ClickCase{"selectsDoubleClickActs", "screenshots", false, QuickSearchClick::doubleClick(false), actOnly},
        ClickCase{"commandClickCommandActs", "clipboard", true, QuickSearchClick::click(1, true),
                  selectAndCommandAct},
        ClickCase{"commandSecondClickDoesNothing", "clipboard", true, QuickSearchClick::click(2, true), nothing},
        ClickCase{"commandClickWithoutMeaningIsAPlainClick", "clipboard", false, QuickSearchClick::click(1, true),
                  selectAndAct},
        ClickCase{"commandClickOnSelectingTab", "screenshots", true, QuickSearchClick::click(1, true),
                  selectAndCommandAct},
        ClickCase{"commandDoubleClickWithMeaningDoesNotAct", "screenshots", true,
                  QuickSearchClick::doubleClick(true), nothing},
        ClickCase{"commandDoubleClickWithoutMeaningActs", "screenshots", false, QuickSearchClick::doubleClick(true),
                  actOnly}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST_F(CatalogueTest, footerDefaultsToTheTabsDeclarationAndDecidesPasting)
{
    RecordingTabContent content(QuickSearchTab{QStringLiteral("clipboard")}, false);
    const QuickSearchFooterActions declared{content.tab().primaryActionTitle(), content.tab().secondaryActions()};
    EXPECT_EQ(content.footerActions(0, QString()), declared);
    EXPECT_TRUE(content.canPaste(0, QString())); // the clipboard tab declares ⌘V

    content.footer = QuickSearchFooterActions{QStringLiteral("Open"),
                                              {QuickSearchKeyAction::commandKey(QStringLiteral("Copy"),
                                                                                {QStringLiteral("⌘"), QStringLiteral("C")},
                                                                                true)}};
    EXPECT_FALSE(content.canPaste(0, QString()));
}

struct GridCase {
    QuickSearchMove move;
    int row;
    std::vector<int> sections;
    int columns;
    std::optional<int> expected;
};

class GridSelection : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridSelection, movesThroughVisualRows)
{
    const GridCase& given = GetParam();
    EXPECT_EQ(vl::app::gridSelection(given.move, given.row, given.sections, given.columns), given.expected);
}

const std::vector<int> emojiSections{12, 5, 12};
using M = QuickSearchMove;

INSTANTIATE_TEST_SUITE_P(
    Moves, GridSelection,
    ::testing::Values(GridCase{M::down, 3, emojiSections, 12, 15}, GridCase{M::down, 15, emojiSections, 12, 20},
                      GridCase{M::down, 10, emojiSections, 12, 16}, GridCase{M::down, 16, emojiSections, 12, 21},
                      GridCase{M::down, 17, emojiSections, 12, std::nullopt},
                      GridCase{M::down, 28, emojiSections, 12, std::nullopt},
                      GridCase{M::up, 15, emojiSections, 12, 3}, GridCase{M::up, 20, emojiSections, 12, 15}, GridCase{M::up, 28, emojiSections, 12, 16},
                      GridCase{M::up, 3, emojiSections, 12, std::nullopt},
                      GridCase{M::left, 0, emojiSections, 12, std::nullopt}, GridCase{M::left, 12, emojiSections, 12, 11},
                      GridCase{M::right, 11, emojiSections, 12, 12},
                      GridCase{M::right, 28, emojiSections, 12, std::nullopt},
                      // Empty sections add no row.
                      GridCase{M::down, 3, {12, 0, 5}, 12, 15},
                      // A section longer than a row wraps inside itself.
                      GridCase{M::down, 2, {7}, 3, 5}, GridCase{M::down, 5, {7}, 3, 6},
                      GridCase{M::down, 0, {}, 12, std::nullopt}, GridCase{M::down, 0, emojiSections, 0, std::nullopt},
                      GridCase{M::left, 29, emojiSections, 12, std::nullopt},
                      GridCase{M::right, -1, emojiSections, 12, std::nullopt}));

struct ShortcutCase {
    QStringList keys;
    std::optional<QKeyCombination> expected;
};

class FooterKeyShortcut : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(FooterKeyShortcut, takesOneKeyAfterAnOptionalCommand)
{
    const ShortcutCase& given = GetParam();
    const QuickSearchKeyAction action{QStringLiteral("Action"), given.keys, true};
    EXPECT_EQ(vl::app::keyboardShortcut(action), given.expected) << given.keys.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, FooterKeyShortcut,
    ::testing::Values(
        ShortcutCase{{QStringLiteral("⌘"), QStringLiteral("E")}, QKeyCombination(Qt::ControlModifier, Qt::Key_E)},
        ShortcutCase{{QStringLiteral("↵")}, QKeyCombination(Qt::Key_Return)},
        ShortcutCase{{QStringLiteral("⌘"), QStringLiteral("⌫")},
                     QKeyCombination(Qt::ControlModifier, Qt::Key_Backspace)},
        ShortcutCase{{QStringLiteral("e")}, QKeyCombination(Qt::Key_E)},
        ShortcutCase{{QStringLiteral("⇧"), QStringLiteral("⌘"), QStringLiteral("V")}, std::nullopt},
        ShortcutCase{{QStringLiteral("⌘"), QStringLiteral("1")}, std::nullopt},
        ShortcutCase{{QStringLiteral("⌘"), QStringLiteral("V"), QStringLiteral("C")}, std::nullopt},
        ShortcutCase{{QStringLiteral("⌘")}, std::nullopt}, ShortcutCase{{}, std::nullopt},
        ShortcutCase{{QStringLiteral("Space")}, std::nullopt}));

TEST(QuickSearchDeletion, theSelectionMovesToTheDeletedRowOrTheNewLastRow)
{
    EXPECT_EQ(vl::app::selectionAfterDeletion(4, 4), 3); // the last row of five
    EXPECT_EQ(vl::app::selectionAfterDeletion(1, 4), 1);
    EXPECT_EQ(vl::app::selectionAfterDeletion(0, 0), 0);
}

} // namespace
