#include "core/capability_fixture.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/paste/quick_search_paste.h"
#include "quicksearch/panel/quick_search_state.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vl::quicksearch;
using vl::app::QuickSearchContentActions;
using vl::core::QuickSearchKeyAction;
using vl::core::QuickSearchTab;

namespace {

class FakeHost final : public QuickSearchPanelHosting {
public:
    bool hasPanel() const override { return made; }
    void makePanel(QuickSearchPanelOwner* o, QWidget* root) override
    {
        owner = o;
        made = true;
        delete root;
    }
    void showPanel() override
    {
        if (!made)
            return;
        visible = true;
        key = true;
        keyWindowNow = KeyWindow::panel;
        ++shows;
    }
    void orderOut(bool) override
    {
        visible = false;
        key = false;
    }
    void removeMonitors() override { ++removals; }
    bool isPanelVisible() const override { return visible; }
    bool isPanelKey() const override { return key; }
    void makePanelKey() override
    {
        key = true;
        keyWindowNow = KeyWindow::panel;
    }
    KeyWindow keyWindow() const override { return keyWindowNow; }
    bool hasSelectedText() const override { return selectedText; }
    bool hasMarkedText() const override { return false; }
    void focusSearchField() override { ++focuses; }

    QuickSearchPanelOwner* owner = nullptr;
    bool made = false, visible = false, key = false, selectedText = false;
    KeyWindow keyWindowNow = KeyWindow::none;
    int shows = 0, removals = 0, focuses = 0;
};

class FakeTextPaster final : public QuickSearchTextPasting {
public:
    void paste(const QString&, bool) override {}
    void pressPaste() override {}
};

// A list of rows with a name each.
class ListContent final : public vl::app::CapabilityTabContent {
public:
    explicit ListContent(QuickSearchTab tab) : m_tab(std::move(tab)) {}
    QuickSearchTab tab() const override { return m_tab; }
    bool resetsSelectionWhileTyping() const override { return resets; }
    bool showsGrid(const QString&) const override { return grid; }
    int rowCount(const QString&) const override { return int(rows.size()); }
    void activate(int row, const QString&, const QuickSearchContentActions&) override { activated.push_back(row); }
    void activateWithCommand(int row, const QString&, const QuickSearchContentActions&) override
    {
        commandActivated.push_back(row);
    }
    void commandClick(int, const QString&, const QuickSearchContentActions&) override {}
    void copy(int row, const QString&, const QuickSearchContentActions& actions) override
    {
        actions.copy(rows[size_t(row)]);
    }
    bool deleteRow(int row, const QString&) override
    {
        if (!deletable)
            return false;
        rows.erase(rows.begin() + row);
        return true;
    }
    std::optional<vl::app::QuickSearchDeletionConfirmation> deletionConfirmation(int row, const QString&) const override
    {
        if (!asksFirst)
            return std::nullopt;
        auto* self = const_cast<ListContent*>(this);
        return vl::app::QuickSearchDeletionConfirmation{"Delete?", "", [self, row] { self->rows.erase(self->rows.begin() + row); },
                                                        "Delete"};
    }
    void didBecomeCurrent(const QuickSearchContentActions&) override { ++becameCurrent; }
    void didStopBeingCurrent() override { ++stoppedBeingCurrent; }
    QWidget* resultsView(const vl::app::QuickSearchContentContext&) override { return nullptr; }

    std::vector<QString> rows{"a", "b", "c"};
    bool resets = false, grid = false, deletable = true, asksFirst = false;
    std::vector<int> activated, commandActivated;
    int becameCurrent = 0, stoppedBeingCurrent = 0;

private:
    QuickSearchTab m_tab;
};

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
    {
        vl::test::registerFixtureCatalog();
        paste.frontmostApp = [this] { return front; };
        QuickSearchController::Dependencies deps;
        deps.host = &host;
        deps.pasting = &paste;
        deps.state = &state;
        deps.tabContents = {{QuickSearchTab::search(), &search}, {QuickSearchTab{"clipboard"}, &clipboard}};
        controller = std::make_unique<QuickSearchController>(deps);
        controller->openSettings = [this](const std::optional<vl::core::SettingsSection>& s) { settingsOpened.push_back(s); };
        controller->performQuickSearchAction = [this](const QuickSearchAction& a) { actionsRun.push_back(a.action.id); };
    }

    bool press(quint16 code, quint32 flags = 0, std::optional<QString> chars = std::nullopt)
    {
        return controller->keyDown(PanelKeyEvent{code, chars, flags, false}, true);
    }

    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedPasteboard pasteboard;
    FakeTextPaster paster;
    QuickSearchPaste paste{pasteboard, nullptr, paster, nullptr, scheduler};
    QPointF pointer{1, 1};
    QuickSearchState state{[this] { return pointer; }, [] { return 0.0; }};
    FakeHost host;
    ListContent search{QuickSearchTab::search()};
    ListContent clipboard{QuickSearchTab{"clipboard"}};
    std::unique_ptr<QuickSearchController> controller;
    std::optional<PasteTarget> front = PasteTarget{10, false};
    std::vector<std::optional<vl::core::SettingsSection>> settingsOpened;
    std::vector<QString> actionsRun;
};

} // namespace

TEST_F(ControllerTest, ToggleOpensSwitchesAndCloses)
{
    controller->toggle(QuickSearchTab::search());
    EXPECT_TRUE(controller->isShowing(QuickSearchTab::search()));
    EXPECT_EQ(paste.target, front);
    EXPECT_EQ(search.becameCurrent, 1);

    front = PasteTarget{11, false};
    controller->toggle(QuickSearchTab{"clipboard"});
    EXPECT_TRUE(controller->isShowing(QuickSearchTab{"clipboard"}));
    EXPECT_EQ(paste.target, front);
    EXPECT_EQ(search.stoppedBeingCurrent, 1);

    controller->toggle(QuickSearchTab{"clipboard"});
    EXPECT_FALSE(host.visible);
    EXPECT_EQ(state.closings(), 1);
    EXPECT_EQ(clipboard.stoppedBeingCurrent, 1);
}

TEST_F(ControllerTest, CloseBeforeThePanelExistsStillCounts)
{
    state.setCommandHeld(true);
    controller->close();
    EXPECT_FALSE(state.isCommandHeld());
    EXPECT_EQ(state.closings(), 1);
    EXPECT_EQ(search.stoppedBeingCurrent, 1);
    EXPECT_FALSE(host.made);
}

TEST_F(ControllerTest, KeyLossAndHolds)
{
    const QUuid hold = QUuid::createUuid();
    controller->open(QuickSearchTab::search());
    controller->setHold(true, hold);
    // Another window of this application takes the keyboard: the hold keeps the panel.
    host.key = false;
    host.keyWindowNow = KeyWindow::other;
    controller->panelDidResignKey();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.visible);
    // No window takes it: the panel closes even with the hold.
    controller->setHold(true, hold);
    host.keyWindowNow = KeyWindow::none;
    controller->panelDidResignKey();
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.visible);
    EXPECT_TRUE(controller->openHolds().isEmpty());

    // Without holds and without a confirmation, key loss closes at once.
    controller->open(QuickSearchTab::search());
    controller->confirmationPresentationChanged(true);
    controller->panelDidResignKey();
    EXPECT_TRUE(host.visible);
    controller->confirmationPresentationChanged(false);
    controller->panelDidResignKey();
    EXPECT_FALSE(host.visible);
}

TEST_F(ControllerTest, ReleasingTheLastHoldMakesThePanelKeyAgain)
{
    const QUuid hold = QUuid::createUuid();
    controller->open(QuickSearchTab::search());
    controller->setHold(true, hold);
    host.key = false;
    host.keyWindowNow = KeyWindow::none;
    controller->setHold(false, hold);
    EXPECT_TRUE(host.key);
}

TEST_F(ControllerTest, CommandHeldOnlyAlone)
{
    controller->flagsChanged(PanelKeyEvent::commandFlag, true);
    EXPECT_TRUE(state.isCommandHeld());
    controller->flagsChanged(PanelKeyEvent::commandFlag | PanelKeyEvent::shiftFlag, true);
    EXPECT_FALSE(state.isCommandHeld());
    controller->flagsChanged(PanelKeyEvent::commandFlag, false);
    EXPECT_FALSE(state.isCommandHeld());
}

TEST_F(ControllerTest, HoverOnASelectingTabOnlyInTheFilterMenu)
{
    controller->open(QuickSearchTab{"clipboard"});
    pointer = {5, 50};
    controller->hoverRow(2);
    EXPECT_EQ(state.selection(), 0);
    controller->setQuery("/");
    ASSERT_TRUE(controller->offeredFilters().has_value());
    pointer = {5, 60};
    controller->hoverRow(2);
    EXPECT_EQ(state.selection(), 2);
    // The Search tab acts on click: hovering selects.
    controller->open(QuickSearchTab::search());
    pointer = {5, 70};
    controller->hoverRow(1);
    EXPECT_EQ(state.selection(), 1);
    pointer = {5, 80};
    controller->hoverRow(3); // past the rows
    EXPECT_EQ(state.selection(), 1);
}

TEST_F(ControllerTest, EscapeClosesTheFilterMenuThenThePanel)
{
    controller->open(QuickSearchTab::search());
    controller->setQuery("/");
    EXPECT_TRUE(press(PanelKeyEvent::escapeKey));
    EXPECT_TRUE(controller->query().isEmpty());
    EXPECT_TRUE(host.visible);
    EXPECT_TRUE(press(PanelKeyEvent::escapeKey));
    EXPECT_FALSE(host.visible);
}

TEST_F(ControllerTest, ReturnOnTheFilterMenuChoosesTheFilter)
{
    controller->open(QuickSearchTab::search());
    controller->setQuery("/f");
    EXPECT_EQ(controller->rowCount(), 2); // Files, Folders
    state.setSelection(1);
    EXPECT_TRUE(press(PanelKeyEvent::returnKey));
    EXPECT_EQ(state.filter(), QuickSearchFilter::folders);
    EXPECT_TRUE(controller->query().isEmpty());
    EXPECT_EQ(state.selection(), 0);
    EXPECT_TRUE(search.activated.empty());
    // Backspace in the empty field removes the filter.
    EXPECT_TRUE(press(PanelKeyEvent::deleteKey));
    EXPECT_EQ(state.filter(), std::nullopt);
}

TEST_F(ControllerTest, ReturnAndCommandReturnReachTheContent)
{
    controller->open(QuickSearchTab::search());
    EXPECT_TRUE(press(PanelKeyEvent::downKey));
    EXPECT_TRUE(press(PanelKeyEvent::returnKey));
    EXPECT_TRUE(press(PanelKeyEvent::returnKey, PanelKeyEvent::commandFlag));
    EXPECT_EQ(search.activated, std::vector<int>{1});
    EXPECT_EQ(search.commandActivated, std::vector<int>{1});
    // Up on the first row wraps to the last.
    state.setSelection(0);
    press(PanelKeyEvent::upKey);
    EXPECT_EQ(state.selection(), 2);
}

TEST_F(ControllerTest, CommandCopiesTheRowUnlessTextIsSelected)
{
    controller->open(QuickSearchTab::search());
    state.setSelection(1);
    host.selectedText = true;
    EXPECT_FALSE(press(0xFFFF, PanelKeyEvent::commandFlag, "c"));
    EXPECT_FALSE(pasteboard.string().has_value());
    host.selectedText = false;
    EXPECT_TRUE(press(0xFFFF, PanelKeyEvent::commandFlag, "c"));
    EXPECT_EQ(pasteboard.string(), QStringLiteral("b"));
    // Confirming a copy closes the panel.
    EXPECT_FALSE(host.visible);
}

TEST_F(ControllerTest, DeletingRows)
{
    controller->open(QuickSearchTab::search());
    state.setSelection(2);
    EXPECT_TRUE(press(PanelKeyEvent::forwardDeleteKey));
    EXPECT_EQ(search.rows.size(), 2u);
    EXPECT_EQ(state.selection(), 1);
    search.rows = {"only"};
    state.setSelection(0);
    EXPECT_TRUE(controller->deleteRow(0));
    EXPECT_EQ(state.selection(), 0);
    // A refused deletion passes the key on.
    search.rows = {"x"};
    search.deletable = false;
    EXPECT_FALSE(press(PanelKeyEvent::forwardDeleteKey));

    // A content that asks first deletes nothing until confirmed.
    search.rows = {"x", "y"};
    search.asksFirst = true;
    state.setSelection(1);
    EXPECT_TRUE(controller->deleteRow(1));
    EXPECT_EQ(search.rows.size(), 2u);
    EXPECT_TRUE(controller->isPresentingConfirmationNow());
    ASSERT_TRUE(state.contentPendingDeletion().has_value());
    // Keys pass while the question is up.
    EXPECT_FALSE(press(PanelKeyEvent::escapeKey));
    controller->confirmContentDeletion(*state.contentPendingDeletion());
    EXPECT_EQ(search.rows, std::vector<QString>{"x"});
    EXPECT_EQ(state.selection(), 0);
    controller->contentDeletionDidClose();
    EXPECT_FALSE(controller->isPresentingConfirmationNow());
    EXPECT_FALSE(state.contentPendingDeletion().has_value());
}

TEST_F(ControllerTest, FooterActions)
{
    controller->open(QuickSearchTab{"clipboard"});
    auto footer = controller->footerActions();
    ASSERT_EQ(footer.secondary.size(), 2u);
    EXPECT_EQ(footer.secondary[1].keys, QStringList{"⌫"});
    controller->setQuery("x");
    footer = controller->footerActions();
    EXPECT_EQ(footer.secondary[1].keys, (QStringList{"⌘", "⌫"}));
    controller->setQuery("");
    clipboard.grid = true;
    footer = controller->footerActions();
    for (const auto& action : footer.secondary)
        EXPECT_FALSE(action.needsHighlightedRow) << action.title.toStdString();
    controller->setQuery("/");
    footer = controller->footerActions();
    EXPECT_EQ(footer.primary, QStringLiteral("Filter"));
    EXPECT_TRUE(footer.secondary.empty());
}

TEST_F(ControllerTest, CommandsGoToTheirDestinations)
{
    controller->open(QuickSearchTab::search());
    controller->runCommand(QuickSearchCommand::vellumetSettings());
    EXPECT_FALSE(host.visible);
    ASSERT_EQ(settingsOpened.size(), 1u);
    EXPECT_EQ(settingsOpened[0], std::nullopt);

    controller->open(QuickSearchTab::search());
    QuickSearchAction action;
    action.action.id = "timer.start";
    controller->runCommand(QuickSearchCommand::forAction(action));
    EXPECT_FALSE(host.visible);
    EXPECT_EQ(actionsRun, std::vector<QString>{"timer.start"});

    // Command-comma runs Settings from the keyboard.
    controller->open(QuickSearchTab::search());
    EXPECT_TRUE(press(0xFFFF, PanelKeyEvent::commandFlag, ","));
    EXPECT_EQ(settingsOpened.size(), 2u);
}

TEST_F(ControllerTest, SwitchingTabsStopsAtTheEnds)
{
    controller->open(QuickSearchTab::search());
    controller->switchTab(-1);
    EXPECT_EQ(state.tab(), QuickSearchTab::search());
    controller->switchTab(1);
    EXPECT_EQ(state.tab(), QuickSearchTab::search());
}

TEST_F(ControllerTest, TabsResettingSelection)
{
    search.resets = true;
    controller->noteTabsResettingSelection();
    EXPECT_EQ(state.tabsResettingSelectionWhileTyping(), std::set<QuickSearchTab>{QuickSearchTab::search()});
}
