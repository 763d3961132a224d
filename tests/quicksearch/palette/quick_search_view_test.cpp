// The whole panel as the controller builds it: the search field, the tab bar, the Search tab's
// results and the footer, over a real model, real stores and real widgets rendered offscreen.
#include "foundation/shell_preferences.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/user_defaults.h"
#include "quicksearch/palette/quick_search_view.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/panel/quick_search_panel_host.h"
#include "quicksearch/panel/quick_search_state.h"
#include "quicksearch/paste/quick_search_paste.h"
#include "quicksearch/searchtab/quick_search_filter_chip.h"
#include "quicksearch/searchtab/quick_search_filter_menu.h"
#include "quicksearch/searchtab/search_results_view.h"
#include "quicksearch/searchtab/search_tab_fixture.h"
#include "quicksearch/views/quick_search_action_button.h"
#include "quicksearch/views/quick_search_action_flow.h"
#include "quicksearch/views/quick_search_detail_list.h"
#include "quicksearch/views/quick_search_footer.h"
#include "quicksearch/views/quick_search_information.h"
#include "quicksearch/views/quick_search_list_detail.h"
#include "quicksearch/views/quick_search_row_list.h"
#include "quicksearch/views/quick_search_tab_bar.h"
#include "support/manual_scheduler.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace vl::quicksearch {
namespace {

using core::QuickSearchTab;

class NoPaster final : public QuickSearchTextPasting {
public:
    void paste(const QString&, bool) override {}
    void pressPaste() override {}
};

// The clipboard tab as a grid of cells or a list beside a detail pane, recording the selection
// the panel gives it.
class OtherTabContent final : public app::CapabilityTabContent {
public:
    QuickSearchTab tab() const override { return QuickSearchTab{QStringLiteral("clipboard")}; }
    bool resetsSelectionWhileTyping() const override { return true; }
    bool showsGrid(const QString&) const override { return grid; }
    int rowCount(const QString&) const override { return 3; }
    void activate(int, const QString&, const app::QuickSearchContentActions&) override {}
    void activateWithCommand(int, const QString&, const app::QuickSearchContentActions&) override {}
    void commandClick(int, const QString&, const app::QuickSearchContentActions&) override {}
    std::optional<app::QuickSearchDeletionConfirmation> deletionConfirmation(int, const QString&) const override
    {
        return app::QuickSearchDeletionConfirmation{QStringLiteral("Delete this entry?"),
                                                    QStringLiteral("It is removed from the history."),
                                                    [this] { ++const_cast<OtherTabContent*>(this)->deletions; },
                                                    QStringLiteral("Delete")};
    }
    QWidget* resultsView(const app::QuickSearchContentContext& context) override
    {
        selections.push_back(context.selection);
        if (grid)
            return new QLabel(QStringLiteral("grid"));
        auto* list = new QuickSearchDetailList(QStringLiteral("History"));
        std::vector<QuickSearchRowData> rows(3);
        const QStringList texts{QStringLiteral("Meeting notes for Tuesday"), QStringLiteral("https://example.org"),
                                QStringLiteral("Invoice 2041")};
        for (int i = 0; i < 3; ++i) {
            rows[size_t(i)].title = texts[i];
            rows[size_t(i)].well = QuickSearchRowWell::symbol(i == 1 ? QStringLiteral("link") : QStringLiteral("doc.text"));
        }
        list->setRows(rows);
        list->setSelection(context.selection);
        auto* detail = new QWidget;
        auto* column = new QVBoxLayout(detail);
        column->setContentsMargins(18, 14, 18, 70);
        auto* text = new QLabel(texts[std::clamp(context.selection, 0, 2)]);
        text->setWordWrap(true);
        column->addWidget(text, 1, Qt::AlignTop);
        auto* information = new QuickSearchInformation;
        information->addRow(new QuickSearchInformationRow(QStringLiteral("Source"), QStringLiteral("Text Editor")));
        information->addRow(new QuickSearchInformationRow(QStringLiteral("Copied"), QStringLiteral("Today, 09:41")));
        column->addWidget(information);
        auto* buttons = new QWidget;
        auto* flow = new QuickSearchActionFlow(8, buttons);
        flow->addWidget(new QuickSearchActionButton(QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"),
                                                    {{QStringLiteral("↵")}}));
        flow->addWidget(new QuickSearchActionButton(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"),
                                                    {{QStringLiteral("⌘"), QStringLiteral("C")}}));
        column->addWidget(buttons);
        auto* pane = new QuickSearchListDetail(420, list, new QWidget);
        pane->setDetail(detail);
        return pane;
    }

    bool grid = true;
    std::vector<int> selections;
    int deletions = 0;
};

class QuickSearchViewTest : public ::testing::Test, public test::SearchTabFixture {
protected:
    // `onScreen`: the panel takes the keyboard as on a desktop.
    explicit QuickSearchViewTest(bool onScreen = false)
        : host(onScreen)
    {
        QuickSearchController::Dependencies deps;
        deps.host = &host;
        deps.pasting = &paste;
        deps.state = &state;
        deps.tabContents = {{QuickSearchTab::search(), content.get()}, {other.tab(), &other}};
        deps.shell = &shell;
        controller = std::make_unique<QuickSearchController>(deps);
        controller->noteTabsResettingSelection();
        controller->makeRootView = [this](QuickSearchController& made) -> QWidget* {
            view = new QuickSearchView(made, &shell);
            return view;
        };
        content->filter = [this] { return state.filter(); };
        controller->open(QuickSearchTab::search());
        QCoreApplication::processEvents();
    }

    void typeInField(const QString& text)
    {
        QTest::keyClicks(view->searchField(), text);
        fileSearch.answer();
        QCoreApplication::processEvents();
    }

    void picture(const QString& name)
    {
        for (const bool dark : {false, true}) {
            QPalette colours;
            colours.setColor(QPalette::Window, dark ? QColor(30, 30, 30) : QColor(240, 240, 240));
            colours.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
            colours.setColor(QPalette::Text, dark ? Qt::white : Qt::black);
            colours.setColor(QPalette::PlaceholderText, dark ? QColor(140, 140, 140) : QColor(120, 120, 120));
            host.panel()->setPalette(colours);
            QCoreApplication::processEvents();
            const QString path = vl::test::screenshotPath(name + (dark ? QStringLiteral("_dark") : QStringLiteral("_light")));
            EXPECT_TRUE(view->grab().save(path)) << path.toStdString();
        }
    }

    QTemporaryDir defaultsFolder;
    platform::UserDefaults defaults{defaultsFolder.filePath(QStringLiteral("defaults.json"))};
    foundation::ShellPreferences shell{defaults,
                                       {core::Capability::quickSearch, core::Capability::clipboardHistory},
                                       core::PluginCompatibility{15}};
    support::ManualScheduler scheduler;
    platform::SimulatedPasteboard pasteboard;
    NoPaster paster;
    QuickSearchPaste paste{pasteboard, nullptr, paster, nullptr, scheduler};
    QuickSearchState state;
    QuickSearchPanelHost host;
    OtherTabContent other;
    std::unique_ptr<QuickSearchController> controller;
    QuickSearchView* view = nullptr;
};

TEST_F(QuickSearchViewTest, TypedTextListsResultsAndTheArrowsMoveTheHighlight)
{
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->size(), QSize(1040, 635));
    EXPECT_EQ(view->accessibleName(), QStringLiteral("Quick Search"));
    EXPECT_EQ(view->searchField()->placeholderText(), QuickSearchTab::search().prompt());
    model->setApplications({application(QStringLiteral("Quokka Viewer")), application(QStringLiteral("Quoll Maps"))});
    fileSearch.files = {file(QStringLiteral("Documents/quokka-notes.txt")), file(QStringLiteral("quarterly.pdf"))};
    typeInField(QStringLiteral("quo"));
    EXPECT_EQ(model->query(), QStringLiteral("quo"));
    auto* results = qobject_cast<SearchResultsView*>(view->results());
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->shown(), SearchResultsView::Shown::items);
    ASSERT_GE(results->list()->rowCount(), 3);
    EXPECT_TRUE(results->list()->isSelected(0));
    controller->performKeyCommand(QuickSearchKeyCommand::moveSelection(1));
    EXPECT_TRUE(results->list()->isSelected(1));
    EXPECT_FALSE(results->list()->isSelected(0));
    const auto hints = view->footer()->hints()->hints();
    ASSERT_GE(hints.size(), 2u);
    EXPECT_EQ(hints[0].title, QStringLiteral("Select"));
    EXPECT_EQ(hints[1].title, QStringLiteral("Open"));
    EXPECT_TRUE(hints[1].isPrimary);
    picture(QStringLiteral("panel_results"));
}

TEST_F(QuickSearchViewTest, ABlankQueryShowsTheRecentItems)
{
    recents->record(application(QStringLiteral("Quokka Viewer")));
    recents->record(file(QStringLiteral("Documents/plan.txt")));
    typeInField(QStringLiteral("x"));
    view->searchField()->clear();
    QTest::keyClick(view->searchField(), Qt::Key_Backspace);
    controller->setQuery(QString());
    QCoreApplication::processEvents();
    auto* results = qobject_cast<SearchResultsView*>(view->results());
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->shown(), SearchResultsView::Shown::recentItems);
    EXPECT_EQ(view->footer()->hints()->hints()[1].title, QStringLiteral("Change Tab"));
    picture(QStringLiteral("panel_recent_items"));
}

TEST_F(QuickSearchViewTest, TheSlashMenuThenTheChip)
{
    typeInField(QStringLiteral("/"));
    auto* menu = qobject_cast<QuickSearchFilterMenu*>(view->results());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->filters(), (std::vector<QuickSearchFilter>{QuickSearchFilter::applications, QuickSearchFilter::files,
                                                               QuickSearchFilter::folders, QuickSearchFilter::commands,
                                                               QuickSearchFilter::snippets}));
    picture(QStringLiteral("panel_filter_menu"));
    controller->performKeyCommand(QuickSearchKeyCommand::moveSelection(1));
    EXPECT_TRUE(menu->list()->isSelected(1));
    QTest::mouseClick(menu->list()->viewport(), Qt::LeftButton, Qt::NoModifier, menu->list()->rowRect(1).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(state.filter(), QuickSearchFilter::files);
    ASSERT_NE(view->filterChip(), nullptr);
    EXPECT_EQ(view->searchField()->placeholderText(), QStringLiteral("Search files"));
    EXPECT_EQ(view->searchField()->text(), QString());
    EXPECT_NE(qobject_cast<SearchResultsView*>(view->results()), nullptr);
    view->filterChip()->removeButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(state.filter(), std::nullopt);
    EXPECT_EQ(view->searchField()->placeholderText(), QuickSearchTab::search().prompt());

    // A slash that matches no filter title leaves the tab's results.
    typeInField(QStringLiteral("/links"));
    EXPECT_EQ(view->searchField()->text(), QStringLiteral("/links"));
    EXPECT_EQ(controller->query(), QStringLiteral("/links"));
    const QString shown = view->results() ? QString::fromLatin1(view->results()->metaObject()->className())
                                          : QStringLiteral("none");
    EXPECT_EQ(shown, QStringLiteral("vl::quicksearch::SearchResultsView"));
}

TEST_F(QuickSearchViewTest, AGridNotYetEnteredGetsNoSelection)
{
    controller->showTab(other.tab());
    QCoreApplication::processEvents();
    ASSERT_FALSE(other.selections.empty());
    EXPECT_EQ(other.selections.back(), -1);
    EXPECT_EQ(view->effectiveSelection(), -1);
    state.enterGrid(3);
    QCoreApplication::processEvents();
    EXPECT_EQ(other.selections.back(), 0);
    const auto hints = view->footer()->hints()->hints();
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.front().caps, (QStringList{QStringLiteral("←"), QStringLiteral("→"), QStringLiteral("↑"),
                                               QStringLiteral("↓")}));
    // The tab bar shows both tabs, the current one filled.
    const auto buttons = view->tabBar()->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[1]->isCurrent());
}

TEST_F(QuickSearchViewTest, TheDeletionQuestion)
{
    other.grid = false;
    controller->showTab(other.tab());
    QCoreApplication::processEvents();
    picture(QStringLiteral("panel_detail_pane"));
    struct Case {
        bool confirm;
        int deletions;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        controller->performKeyCommand(QuickSearchKeyCommand::of(QuickSearchKeyCommand::Kind::deleteRow));
        QCoreApplication::processEvents();
        QMessageBox* alert = view->deletionAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), QStringLiteral("Delete this entry?"));
        // Not the question again in a title bar too narrow for it.
        EXPECT_EQ(alert->windowTitle(), QStringLiteral("Vellumet"));
        QAbstractButton* button = nullptr;
        for (QAbstractButton* candidate : alert->buttons()) {
            if (candidate->text() == (c.confirm ? QStringLiteral("Delete") : QStringLiteral("Cancel")))
                button = candidate;
        }
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(other.deletions, c.deletions);
        EXPECT_FALSE(state.contentPendingDeletion().has_value());
    }
}

class QuickSearchViewOnScreenTest : public QuickSearchViewTest {
protected:
    QuickSearchViewOnScreenTest()
        : QuickSearchViewTest(true)
    {
    }
};

// As the question goes, the X server gives the keyboard to the window under the pointer (the
// panel), and the window manager, held up on a loaded machine, only then makes its own choice:
// another program's window, before it takes the panel's request. That program coming in front is
// the window manager's doing, not the user leaving the panel, until the window manager names the
// panel active; from then on it closes the panel again.
TEST_F(QuickSearchViewOnScreenTest, AfterTheDeletionQuestionThePanelStaysUntilTheWindowManagerNamesItActive)
{
    bool namedActive = false;
    host.isActiveByWindowManager = [&](QWidget&) { return namedActive; };
    const qint64 otherProgram = QCoreApplication::applicationPid() + 1;
    other.grid = false;
    controller->showTab(other.tab());
    QCoreApplication::processEvents();
    controller->performKeyCommand(QuickSearchKeyCommand::of(QuickSearchKeyCommand::Kind::deleteRow));
    QCoreApplication::processEvents();
    QMessageBox* alert = view->deletionAlert();
    ASSERT_NE(alert, nullptr);
    QAbstractButton* cancel = nullptr;
    for (QAbstractButton* candidate : alert->buttons()) {
        if (candidate->text() == QStringLiteral("Cancel"))
            cancel = candidate;
    }
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.isPanelKey(); }, 5000)) << "Qt never gave the panel the keyboard";

    host.noteApplicationActivated(otherProgram);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.isPanelVisible()) << "the window manager's fallback closed the panel";
    // Meanwhile a key that reaches the panel acts: the user goes on without waiting.
    EXPECT_TRUE(controller->keyDown(PanelKeyEvent{PanelKeyEvent::downKey, QString(), 0, false}, true))
        << "a key in the panel was dropped while it waited for the keyboard";

    namedActive = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isPresentingConfirmation(); }, 5000))
        << "the panel still counts as answering a question with the keyboard back";
    host.noteApplicationActivated(otherProgram);
    QCoreApplication::processEvents();
    EXPECT_FALSE(host.isPanelVisible()) << "another program coming in front left the panel open";
}

TEST_F(QuickSearchViewTest, WithoutACompositorThePanelTakesItsRoundedShape)
{
    const QRegion mask = host.panel()->mask();
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(520, 300)));
    EXPECT_TRUE(mask.contains(QPoint(16, 1)));
}

} // namespace
} // namespace vl::quicksearch
