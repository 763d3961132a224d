// The panel window over a simulated workspace: where it stands, which window it remembers as the
// paste target, and when the keyboard goes back to that window.
#include "platform/panel/panel_window.h"
#include "platform/panel/simulated_panel_window_system.h"
#include "platform/workspace/simulated_workspace.h"

#include <gtest/gtest.h>

#include <QWidget>

using vl::platform::PanelFront;
using vl::platform::PanelWindow;
using vl::platform::RunningApplication;
using vl::platform::SimulatedPanelWindowSystem;
using vl::platform::SimulatedWorkspace;
using vl::platform::WindowId;
using vl::platform::WorkspaceWindow;

namespace {

constexpr vl::platform::ProcessId kOwnPid = 500;
constexpr vl::platform::ProcessId kEditorPid = 42;
constexpr vl::platform::ProcessId kBrowserPid = 43;
// Windows the tests open in the simulated workspace, numbered far from the ids the offscreen
// platform gives this process's own widgets: those come from a counter over the whole test program,
// so a small number is the panel's own id after as many windows as the tests before it made.
constexpr WindowId kBrowserWindow = 0x7000007;
constexpr WindowId kEditorWindow = 0x7000009;
constexpr WindowId kOtherWindow = 0x7000011;
// Another window of this program (its settings, say): not the panel.
constexpr WindowId kOwnOtherWindow = 0x700000D;

TEST(PanelFrameTest, CentresThePanelBelowTheTopOfTheScreenUnderThePointer)
{
    struct Case {
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(0, 0, 1440, 875), QRect(200, 110, 1040, 635)},
        {QRect(1920, 32, 2560, 1408), QRect(1920 + 760, 142, 1040, 635)},
        {QRect(), QRect(0, 0, 1040, 635)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::platform::panelFrame(QSize(1040, 635), c.available), c.expected);
}

class PanelWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        workspace.launch(RunningApplication{kEditorPid, QStringLiteral("Editor")});
        workspace.launch(RunningApplication{kBrowserPid, QStringLiteral("Browser")});
        workspace.launch(RunningApplication{kOwnPid, QStringLiteral("Vellumet")});
        workspace.openWindow(WorkspaceWindow{kBrowserWindow, kBrowserPid});
        workspace.openWindow(WorkspaceWindow{kEditorWindow, kEditorPid});
        system.setAvailableGeometry(QRect(0, 0, 1440, 875));
        panelWidget.resize(1040, 635);
        panel.setWindow(&panelWidget);
    }

    SimulatedWorkspace workspace;
    SimulatedPanelWindowSystem system;
    PanelWindow panel{workspace, system, kOwnPid};
    QWidget panelWidget;
};

TEST_F(PanelWindowTest, ShowingRemembersTheFrontWindowAndPlacesThePanel)
{
    EXPECT_TRUE(panelWidget.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panelWidget.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(panelWidget.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    panel.show(1234u);

    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.front(), (PanelFront{kEditorPid, kEditorWindow, false}));
    EXPECT_EQ(panelWidget.pos(), QPoint(200, 110));
    ASSERT_EQ(system.activations().size(), 1);
    EXPECT_EQ(system.activations().front(), std::optional<quint32>(1234u));
}

TEST_F(PanelWindowTest, ShowingAgainKeepsTheWindowFromBefore)
{
    panel.show();
    workspace.openWindow(WorkspaceWindow{WindowId(panelWidget.winId()), kOwnPid}); // the panel takes the keyboard
    panel.show();
    EXPECT_EQ(panel.front(), (PanelFront{kEditorPid, kEditorWindow, false}));
}

TEST_F(PanelWindowTest, HidingGivesTheKeyboardBackUnlessTheUserWentElsewhere)
{
    struct Case {
        const char* name;
        std::optional<WindowId> activeAtHiding; // none: no window active
        bool restoreFocus;
        QList<WindowId> expectedActivations;
    };
    const Case cases[] = {
        {"panel had the keyboard", kOtherWindow, true, {kEditorWindow}},
        {"nothing had the keyboard", std::nullopt, true, {kEditorWindow}},
        {"user clicked the browser", kBrowserWindow, true, {}},
        {"closed without restoring", kOtherWindow, false, {}},
    };
    for (const Case& c : cases) {
        SimulatedWorkspace desk;
        desk.launch(RunningApplication{kEditorPid, QStringLiteral("Editor")});
        desk.launch(RunningApplication{kBrowserPid, QStringLiteral("Browser")});
        desk.launch(RunningApplication{kOwnPid, QStringLiteral("Vellumet")});
        desk.openWindow(WorkspaceWindow{kBrowserWindow, kBrowserPid});
        desk.openWindow(WorkspaceWindow{kEditorWindow, kEditorPid});
        QWidget widget;
        PanelWindow window(desk, system, kOwnPid);
        window.setWindow(&widget);
        window.show();
        const WindowId panelId(widget.winId());
        desk.openWindow(WorkspaceWindow{panelId, kOwnPid});
        if (!c.activeAtHiding)
            desk.clearFocus();
        else if (*c.activeAtHiding != panelId)
            desk.activateWindow(*c.activeAtHiding);
        const auto before = desk.activatedWindows().size();

        window.hide(c.restoreFocus);

        EXPECT_FALSE(window.isVisible()) << c.name;
        EXPECT_EQ(desk.activatedWindows().mid(before), c.expectedActivations) << c.name;
    }
}

TEST_F(PanelWindowTest, WithoutAWindowNothingShows)
{
    PanelWindow empty(workspace, system, kOwnPid);
    empty.show();
    EXPECT_FALSE(empty.isVisible());
    EXPECT_FALSE(empty.front().has_value());
    EXPECT_TRUE(system.activations().isEmpty());
}

TEST_F(PanelWindowTest, OwnWindowInFrontIsMarked)
{
    workspace.openWindow(WorkspaceWindow{kOwnOtherWindow, kOwnPid});
    panel.show();
    EXPECT_EQ(panel.front(), (PanelFront{kOwnPid, kOwnOtherWindow, true}));
}

TEST_F(PanelWindowTest, TheHiddenPanelNamedAsActiveIsNoWindowToGoBackTo)
{
    // The window manager still names the panel, hidden since, as the active window.
    workspace.openWindow(WorkspaceWindow{WindowId(panelWidget.winId()), kOwnPid});
    panel.show();
    EXPECT_FALSE(panel.front().has_value());
    const auto before = workspace.activatedWindows().size();
    panel.hide();
    EXPECT_EQ(workspace.activatedWindows().mid(before), QList<WindowId>());
}


// The keyboard left the showing panel for no window of this program: it is asked back unless
// another program's window is the active one.
TEST_F(PanelWindowTest, TheKeyboardGoneNowhereIsAskedBack)
{
    enum class Active { panel, nothing, ownWindow, browser };
    struct Case {
        const char* name;
        Active active;
        bool showing;
        bool asked;
    };
    const Case cases[] = {
        {"the window manager still names the panel", Active::panel, true, true},
        {"no window is active", Active::nothing, true, true},
        {"another window of this program", Active::ownWindow, true, true},
        {"the browser took it", Active::browser, true, false},
        {"the panel does not show", Active::panel, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedWorkspace desk;
        desk.launch(RunningApplication{kBrowserPid, QStringLiteral("Browser")});
        desk.launch(RunningApplication{kOwnPid, QStringLiteral("Vellumet")});
        desk.openWindow(WorkspaceWindow{kBrowserWindow, kBrowserPid});
        SimulatedPanelWindowSystem windowSystem;
        PanelWindow window(desk, windowSystem, kOwnPid);
        QWidget widget;
        widget.resize(1040, 635);
        window.setWindow(&widget);
        window.show(77u);
        if (!c.showing)
            window.hide(false);
        switch (c.active) {
        case Active::panel: desk.openWindow(WorkspaceWindow{WindowId(widget.winId()), kOwnPid}); break;
        case Active::nothing: desk.clearFocus(); break;
        case Active::ownWindow: desk.openWindow(WorkspaceWindow{kOtherWindow, kOwnPid}); break;
        case Active::browser: break;
        }

        EXPECT_EQ(window.reclaimKeyboard(), c.asked);
        // Asked back with the server's current time: the key press that showed it is long past.
        const QList<std::optional<quint32>> expected = c.asked ? QList<std::optional<quint32>>{77u, std::nullopt}
                                                               : QList<std::optional<quint32>>{77u};
        EXPECT_EQ(windowSystem.activations(), expected);
        EXPECT_EQ(window.isVisible(), c.showing);
    }
}

} // namespace
