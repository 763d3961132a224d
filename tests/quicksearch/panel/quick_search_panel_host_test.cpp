#include "core/capability_fixture.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "quicksearch/panel/quick_search_controller.h"
#include "quicksearch/panel/quick_search_panel_host.h"
#include "quicksearch/paste/quick_search_paste.h"
#include "quicksearch/panel/quick_search_state.h"
#include "support/manual_scheduler.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vl::quicksearch;
using vl::core::QuickSearchTab;

namespace {

class PanelHostNoPaster final : public QuickSearchTextPasting {
public:
    void paste(const QString&, bool) override {}
    void pressPaste() override {}
};

class HostTest : public ::testing::Test {
protected:
    HostTest()
    {
        vl::test::registerFixtureCatalog();
        QuickSearchController::Dependencies deps;
        deps.host = &host;
        deps.pasting = &paste;
        deps.state = &state;
        controller = std::make_unique<QuickSearchController>(deps);
    }

    QLineEdit* field() const { return host.panel()->findChild<QLineEdit*>(QStringLiteral("palette.searchField")); }

    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedPasteboard pasteboard;
    PanelHostNoPaster paster;
    QuickSearchPaste paste{pasteboard, nullptr, paster, nullptr, scheduler};
    QuickSearchState state;
    QuickSearchPanelHost host{true};
    std::unique_ptr<QuickSearchController> controller;
};

} // namespace

TEST(PanelPlacement, CentredAndBelowTheTop)
{
    EXPECT_EQ(QuickSearchPanelHost::placement(QRect(0, 0, 1440, 875)), QRect(200, 110, 1040, 635));
    EXPECT_EQ(QuickSearchPanelHost::placement(QRect(1920, 30, 2560, 1410)), QRect(1920 + 760, 140, 1040, 635));
}

TEST_F(HostTest, ShowingBeforeThePanelExistsDoesNothing)
{
    host.showPanel();
    EXPECT_FALSE(host.isWatching());
    EXPECT_FALSE(host.isPanelVisible());
}

TEST_F(HostTest, TypingEditsTheQueryAndEscapeCloses)
{
    controller->open(QuickSearchTab::search());
    ASSERT_TRUE(host.hasPanel());
    EXPECT_TRUE(host.isPanelVisible());
    EXPECT_EQ(host.panel()->objectName(), "commandPalette");
    host.showPanel(); // twice: still one watcher
    EXPECT_TRUE(host.isWatching());
    QApplication::processEvents();
    ASSERT_NE(field(), nullptr);
    field()->setFocus();
    QTest::keyClicks(field(), "/f");
    EXPECT_EQ(controller->query(), "/f");
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_TRUE(controller->query().isEmpty());
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_TRUE(host.isPanelVisible());
    QTest::keyClick(field(), Qt::Key_Escape);
    EXPECT_FALSE(host.isPanelVisible());
    EXPECT_FALSE(host.isWatching());
    EXPECT_EQ(state.closings(), 1);
}

TEST_F(HostTest, ClicksElsewhere)
{
    controller->open(QuickSearchTab::search());
    QWidget other;
    other.resize(200, 200);
    other.show();
    // A click in the panel keeps it.
    QTest::mouseClick(host.panel(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(host.isPanelVisible());
    // A click in another window of this application closes it unless a hold is open.
    const QUuid hold = QUuid::createUuid();
    controller->setHold(true, hold);
    QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(host.isPanelVisible());
    controller->setHold(false, hold);
    QTest::mouseClick(&other, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(host.isPanelVisible());

    // Other applications: a click always closes; an activation unless a confirmation is up.
    controller->open(QuickSearchTab::search());
    controller->confirmationPresentationChanged(true);
    host.noteApplicationActivated(QCoreApplication::applicationPid() + 1);
    EXPECT_TRUE(host.isPanelVisible());
    host.noteApplicationActivated(QCoreApplication::applicationPid());
    EXPECT_TRUE(host.isPanelVisible());
    host.noteClickInAnotherApplication();
    EXPECT_FALSE(host.isPanelVisible());
}

// The panel's own pop-ups (a menu of a button in it, a combo box's list) are windows of their own:
// clicking in them, or their taking the keyboard, is no loss of the panel's.
TEST_F(HostTest, ThePanelsOwnPopUpsKeepItOpen)
{
    controller->open(QuickSearchTab::search());
    QApplication::processEvents();
    auto* button = new QToolButton(host.panel());
    auto* menu = new QMenu(button);
    menu->addAction(QStringLiteral("Spanish"));
    auto* combo = new QComboBox(host.panel());
    combo->addItems({QStringLiteral("French"), QStringLiteral("Spanish")});
    host.panel()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.panel()));

    menu->popup(host.panel()->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QApplication::processEvents();
    QTest::mousePress(menu, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(host.isPanelVisible());
    EXPECT_EQ(host.keyWindow(), KeyWindow::panel);
    menu->hide();
    QApplication::processEvents();
    EXPECT_TRUE(host.isPanelVisible());

    combo->showPopup();
    QWidget* list = combo->findChild<QAbstractItemView*>()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    QApplication::processEvents();
    QTest::mousePress(list, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(host.isPanelVisible());
    combo->hidePopup();
    QApplication::processEvents();
    EXPECT_TRUE(host.isPanelVisible());

    // Another window of the program taking the keyboard still closes it.
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    QApplication::processEvents();
    EXPECT_FALSE(host.isPanelVisible());
}

TEST_F(HostTest, TheOutsideWatchRunsExactlyWhileThePanelShows)
{
    int starts = 0;
    int stops = 0;
    host.watchOutside = [&] { ++starts; };
    host.stopWatchingOutside = [&] { ++stops; };
    host.removeMonitors();
    EXPECT_EQ(stops, 0); // nothing was installed

    controller->open(QuickSearchTab::search());
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(stops, 0);
    // Shown again: the earlier watch ends before the new one begins, so one runs at a time.
    host.showPanel();
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(stops, 1);
    controller->close();
    EXPECT_EQ(stops, 2);
    controller->close();
    EXPECT_EQ(stops, 2);
}

// The keyboard leaving the panel for no window at all (the desktop reports no focus window) is the
// window manager's doing: the panel asks for it back, a few times per showing, and stays; when the
// desktop cannot (another program has it) or there is no one to ask, the panel closes.
TEST_F(HostTest, TheKeyboardGoneNowhereIsAskedBackInsteadOfClosing)
{
    struct Case {
        const char* name;
        bool seam;
        bool desktopAsks;
        int losses;
        int expectedAsks;
        bool expectedShowing;
    };
    const Case cases[] = {
        {"asked back", true, true, 1, 1, true},
        {"asked back three times", true, true, 3, 3, true},
        {"a fourth loss in one showing closes it", true, true, 4, 3, false},
        {"another program has it", true, false, 1, 1, false},
        {"no desktop to ask", false, false, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int asks = 0;
        host.reclaimKeyboard = nullptr;
        if (c.seam) {
            host.reclaimKeyboard = [&](QWidget& panel) {
                EXPECT_EQ(&panel, host.panel());
                ++asks;
                return c.desktopAsks;
            };
        }
        controller->open(QuickSearchTab::search());
        host.panel()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.panel()));
        for (int loss = 0; loss < c.losses && host.isPanelVisible(); ++loss) {
            // The desktop had given the keyboard back before each later loss.
            Q_EMIT qApp->focusWindowChanged(host.panel()->windowHandle());
            Q_EMIT qApp->focusWindowChanged(nullptr);
        }
        EXPECT_EQ(asks, c.expectedAsks);
        EXPECT_EQ(host.isPanelVisible(), c.expectedShowing);
        controller->close();
    }
}
