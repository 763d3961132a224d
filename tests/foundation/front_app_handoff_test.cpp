#include "foundation/front_app_handoff.h"
#include "platform/workspace/simulated_workspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

using vl::foundation::FrontAppHandoff;
using vl::platform::ProcessId;
using vl::platform::RunningApplication;
using vl::platform::SimulatedWorkspace;
using vl::platform::WorkspaceWindow;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr ProcessId kOwnPid = 4242;
constexpr ProcessId kEditorPid = 100;
constexpr ProcessId kTerminalPid = 200;

RunningApplication app(ProcessId pid, const QString& name)
{
    RunningApplication application;
    application.pid = pid;
    application.name = name;
    application.executableName = name;
    return application;
}

// This program (4242) and two other applications, each with one window; the terminal is in
// front.
class FrontAppHandoffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        workspace = std::make_unique<SimulatedWorkspace>();
        workspace->launch(app(kOwnPid, QStringLiteral("vellumet")));
        workspace->launch(app(kEditorPid, QStringLiteral("editor")));
        workspace->launch(app(kTerminalPid, QStringLiteral("term")));
        workspace->openWindow(WorkspaceWindow{1, kOwnPid, QStringLiteral("Vellumet"), {}, {}});
        workspace->openWindow(WorkspaceWindow{2, kEditorPid, QStringLiteral("Editor"), {}, {}});
        workspace->openWindow(WorkspaceWindow{3, kTerminalPid, QStringLiteral("XTerm"), {}, {}});
    }

    std::unique_ptr<SimulatedWorkspace> workspace;
};

TEST_F(FrontAppHandoffTest, OtherAppInFrontNamesTheFrontApplication)
{
    const FrontAppHandoff handoff = FrontAppHandoff::live(*workspace, kOwnPid);
    EXPECT_EQ(handoff.otherAppInFront(), kTerminalPid);
    workspace->activate(kEditorPid);
    EXPECT_EQ(handoff.otherAppInFront(), kEditorPid);
}

TEST_F(FrontAppHandoffTest, OtherAppInFrontIsNoneForThisProgramOrNobody)
{
    const FrontAppHandoff handoff = FrontAppHandoff::live(*workspace, kOwnPid);
    workspace->activate(kOwnPid);
    EXPECT_EQ(handoff.otherAppInFront(), std::nullopt);
    workspace->clearFocus();
    EXPECT_EQ(handoff.otherAppInFront(), std::nullopt);
}

TEST_F(FrontAppHandoffTest, RemembersTheTargetAndHandsTheFocusBack)
{
    const FrontAppHandoff handoff = FrontAppHandoff::live(*workspace, kOwnPid);
    const auto previous = handoff.otherAppInFront();
    ASSERT_EQ(previous, kTerminalPid);

    workspace->activate(kOwnPid); // our window comes to the front
    handoff.activate(*previous);

    EXPECT_EQ(workspace->frontmostApplication()->pid, kTerminalPid);
    EXPECT_THAT(workspace->activatedApplications(), ElementsAre(kOwnPid, kTerminalPid));
}

TEST_F(FrontAppHandoffTest, ActivatingAnApplicationThatQuitDoesNothing)
{
    const FrontAppHandoff handoff = FrontAppHandoff::live(*workspace, kOwnPid);
    workspace->quit(kEditorPid);
    handoff.activate(kEditorPid);
    EXPECT_EQ(workspace->frontmostApplication()->pid, kTerminalPid);
    EXPECT_THAT(workspace->activatedApplications(), IsEmpty());
}

TEST_F(FrontAppHandoffTest, OutlivesItsWorkspace)
{
    const FrontAppHandoff handoff = FrontAppHandoff::live(*workspace, kOwnPid);
    workspace.reset();
    EXPECT_EQ(handoff.otherAppInFront(), std::nullopt);
    handoff.activate(kTerminalPid); // must not touch the destroyed workspace
}

TEST_F(FrontAppHandoffTest, InertHandoffSeesNobodyAndActivatesNothing)
{
    const FrontAppHandoff handoff = FrontAppHandoff::inert();
    EXPECT_EQ(handoff.otherAppInFront(), std::nullopt);
    handoff.activate(kEditorPid);
    EXPECT_EQ(workspace->frontmostApplication()->pid, kTerminalPid);
    EXPECT_THAT(workspace->activatedApplications(), IsEmpty());
}

TEST_F(FrontAppHandoffTest, LiveDefaultUsesThisProcess)
{
    workspace->launch(app(QCoreApplication::applicationPid(), QStringLiteral("tests")));
    workspace->openWindow(WorkspaceWindow{9, QCoreApplication::applicationPid(), QStringLiteral("Tests"), {}, {}});
    const FrontAppHandoff handoff = FrontAppHandoff::live(*workspace);
    EXPECT_EQ(handoff.otherAppInFront(), std::nullopt);
    workspace->activate(kEditorPid);
    EXPECT_EQ(handoff.otherAppInFront(), kEditorPid);
}

// The questions about this program's own windows are live in both forms.
class FrontAppHandoffWindowTest : public ::testing::TestWithParam<bool> {};

TEST_P(FrontAppHandoffWindowTest, KeyboardFollowsTheActiveWindow)
{
    SimulatedWorkspace workspace;
    const FrontAppHandoff handoff = GetParam() ? FrontAppHandoff::live(workspace) : FrontAppHandoff::inert();

    QWidget first;
    QWidget second;
    auto* child = new QWidget(&first);
    first.show();
    second.show();
    first.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));

    EXPECT_TRUE(handoff.vellumetIsActive());
    EXPECT_TRUE(handoff.windowHasKeyboard(&first));
    EXPECT_TRUE(handoff.windowHasKeyboard(child));
    EXPECT_FALSE(handoff.windowHasKeyboard(&second));
    EXPECT_FALSE(handoff.windowHasKeyboard(nullptr));

    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    EXPECT_FALSE(handoff.windowHasKeyboard(&first));
    EXPECT_TRUE(handoff.windowHasKeyboard(&second));
}

INSTANTIATE_TEST_SUITE_P(Forms, FrontAppHandoffWindowTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("live") : std::string("inert"); });

} // namespace
