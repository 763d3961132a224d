#include "platform/workspace/inert_workspace.h"
#include "platform/workspace/simulated_workspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

using vl::platform::InertWorkspace;
using vl::platform::ProcessId;
using vl::platform::RunningApplication;
using vl::platform::SimulatedWorkspace;
using vl::platform::WindowId;
using vl::platform::WorkspaceWindow;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

RunningApplication app(ProcessId pid, const QString& id, const QString& executable)
{
    RunningApplication application;
    application.pid = pid;
    application.name = executable;
    application.bundleIdentifier = id;
    application.executableName = executable;
    application.executablePath = QStringLiteral("/usr/bin/") + executable;
    return application;
}

WorkspaceWindow window(WindowId id, ProcessId pid, const QString& windowClass)
{
    return WorkspaceWindow{id, pid, windowClass, windowClass.toLower(), QStringLiteral("window %1").arg(id)};
}

QList<ProcessId> pidsOf(const QList<RunningApplication>& applications)
{
    QList<ProcessId> pids;
    for (const auto& application : applications)
        pids.append(application.pid);
    return pids;
}

// Three applications: an editor with two windows, a terminal with one, and a tray utility with
// none. Windows open in the order editor 11, terminal 21, editor 12, so editor 12 is in front.
class SimulatedWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        workspace.launch(app(100, QStringLiteral("org.example.Editor"), QStringLiteral("editor")));
        workspace.launch(app(200, QStringLiteral("org.example.Terminal"), QStringLiteral("term")));
        workspace.launch(app(300, QStringLiteral("org.example.Tray"), QStringLiteral("tray")));
        workspace.openWindow(window(11, 100, QStringLiteral("EditorMain")));
        workspace.openWindow(window(21, 200, QStringLiteral("XTerm")));
        workspace.openWindow(window(12, 100, QStringLiteral("EditorTool")));
    }

    ProcessId frontPid() const
    {
        const auto front = workspace.frontmostApplication();
        return front ? front->pid : 0;
    }

    SimulatedWorkspace workspace;
};

TEST_F(SimulatedWorkspaceTest, FrontApplicationOwnsTheActiveWindowAndCarriesItsClass)
{
    const auto front = workspace.frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, 100);
    EXPECT_EQ(front->bundleIdentifier, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(front->windowClass, QStringLiteral("EditorTool"));
    EXPECT_EQ(front->windowInstance, QStringLiteral("editortool"));
    ASSERT_TRUE(workspace.activeWindow().has_value());
    EXPECT_EQ(workspace.activeWindow()->id, 12u);
}

TEST_F(SimulatedWorkspaceTest, ListsFrontToBackWithWindowlessApplicationsLast)
{
    EXPECT_THAT(pidsOf(workspace.runningApplications()), ElementsAre(100, 200, 300));
    QList<WindowId> ids;
    for (const auto& open : workspace.windows())
        ids.append(open.id);
    EXPECT_THAT(ids, ElementsAre(12u, 21u, 11u));

    ASSERT_TRUE(workspace.activate(200));
    EXPECT_THAT(pidsOf(workspace.runningApplications()), ElementsAre(200, 100, 300));
}

TEST_F(SimulatedWorkspaceTest, ActivationRaisesTheApplicationsFrontMostWindow)
{
    workspace.openWindow(window(22, 200, QStringLiteral("XTerm")), /*takeFocus=*/false);
    QSignalSpy frontChanged(&workspace, &SimulatedWorkspace::frontmostApplicationChanged);
    QSignalSpy activeChanged(&workspace, &SimulatedWorkspace::activeWindowChanged);

    ASSERT_TRUE(workspace.activate(200));

    EXPECT_EQ(frontPid(), 200);
    // Window 21 was above the background window 22 of the same application.
    EXPECT_EQ(workspace.activeWindow()->id, 21u);
    EXPECT_EQ(frontChanged.count(), 1);
    EXPECT_EQ(activeChanged.count(), 1);
    EXPECT_THAT(workspace.activatedApplications(), ElementsAre(200));
}

TEST_F(SimulatedWorkspaceTest, ActivationIsRefusedForUnknownOrWindowlessApplications)
{
    QSignalSpy frontChanged(&workspace, &SimulatedWorkspace::frontmostApplicationChanged);
    EXPECT_FALSE(workspace.activate(999));
    EXPECT_FALSE(workspace.activate(300));
    EXPECT_FALSE(workspace.activateWindow(77));
    EXPECT_EQ(frontPid(), 100);
    EXPECT_EQ(frontChanged.count(), 0);
    EXPECT_THAT(workspace.activatedApplications(), IsEmpty());
    EXPECT_THAT(workspace.activatedWindows(), IsEmpty());
}

TEST_F(SimulatedWorkspaceTest, WindowSwitchWithinOneApplicationChangesOnlyTheActiveWindow)
{
    QSignalSpy frontChanged(&workspace, &SimulatedWorkspace::frontmostApplicationChanged);
    QSignalSpy activeChanged(&workspace, &SimulatedWorkspace::activeWindowChanged);

    ASSERT_TRUE(workspace.activateWindow(11));

    EXPECT_EQ(workspace.activeWindow()->id, 11u);
    EXPECT_EQ(workspace.frontmostApplication()->windowClass, QStringLiteral("EditorMain"));
    EXPECT_EQ(activeChanged.count(), 1);
    EXPECT_EQ(frontChanged.count(), 0);
    EXPECT_THAT(workspace.activatedWindows(), ElementsAre(11u));
}

TEST_F(SimulatedWorkspaceTest, ClosingTheActiveWindowFocusesTheNextInTheStack)
{
    QSignalSpy frontChanged(&workspace, &SimulatedWorkspace::frontmostApplicationChanged);
    workspace.closeWindow(12);
    EXPECT_EQ(workspace.activeWindow()->id, 21u);
    EXPECT_EQ(frontPid(), 200);
    EXPECT_EQ(frontChanged.count(), 1);
}

TEST_F(SimulatedWorkspaceTest, QuittingTheFrontApplicationRemovesItsWindowsAndAnnounces)
{
    QSignalSpy frontChanged(&workspace, &SimulatedWorkspace::frontmostApplicationChanged);
    QSignalSpy runningChanged(&workspace, &SimulatedWorkspace::runningApplicationsChanged);

    workspace.quit(100);

    EXPECT_EQ(frontPid(), 200);
    EXPECT_THAT(pidsOf(workspace.runningApplications()), ElementsAre(200, 300));
    EXPECT_EQ(workspace.windows().size(), 1);
    EXPECT_EQ(frontChanged.count(), 1);
    EXPECT_EQ(runningChanged.count(), 1);

    workspace.quit(200);
    EXPECT_FALSE(workspace.frontmostApplication().has_value());
    EXPECT_FALSE(workspace.activeWindow().has_value());
    EXPECT_EQ(frontChanged.count(), 2);
}

TEST_F(SimulatedWorkspaceTest, NoFrontApplicationWhenFocusIsCleared)
{
    QSignalSpy frontChanged(&workspace, &SimulatedWorkspace::frontmostApplicationChanged);
    workspace.clearFocus();
    EXPECT_FALSE(workspace.frontmostApplication().has_value());
    EXPECT_EQ(frontChanged.count(), 1);
    ASSERT_TRUE(workspace.activate(100));
    EXPECT_EQ(frontPid(), 100);
    EXPECT_EQ(frontChanged.count(), 2);
}

TEST_F(SimulatedWorkspaceTest, LooksUpApplicationsByPidIdentifierAndExecutable)
{
    ASSERT_TRUE(workspace.runningApplication(200).has_value());
    EXPECT_EQ(workspace.runningApplication(200)->windowClass, QStringLiteral("XTerm"));
    EXPECT_FALSE(workspace.runningApplication(0).has_value());
    EXPECT_FALSE(workspace.runningApplication(999).has_value());

    EXPECT_THAT(pidsOf(workspace.runningApplicationsWithBundleIdentifier(QStringLiteral("org.example.Tray"))),
                ElementsAre(300));
    EXPECT_THAT(workspace.runningApplicationsWithBundleIdentifier(QString()), IsEmpty());
    EXPECT_THAT(pidsOf(workspace.runningApplicationsWithExecutableName(QStringLiteral("term"))), ElementsAre(200));
    EXPECT_THAT(workspace.runningApplicationsWithExecutableName(QStringLiteral("ter")), IsEmpty());
}

TEST(SimulatedWorkspaceMisuse, PreconditionsStopTheProcess)
{
    EXPECT_DEATH(
        {
            SimulatedWorkspace workspace;
            workspace.launch(app(0, {}, QStringLiteral("x")));
        },
        "positive process identifier");
    EXPECT_DEATH(
        {
            SimulatedWorkspace workspace;
            workspace.launch(app(5, {}, QStringLiteral("x")));
            workspace.launch(app(5, {}, QStringLiteral("y")));
        },
        "launched twice");
    EXPECT_DEATH(
        {
            SimulatedWorkspace workspace;
            workspace.openWindow(window(1, 5, QStringLiteral("X")));
        },
        "belongs to a running application");
}

TEST(InertWorkspace, SeesNothingAndActivatesNothing)
{
    InertWorkspace workspace;
    EXPECT_FALSE(workspace.frontmostApplication().has_value());
    EXPECT_FALSE(workspace.activeWindow().has_value());
    EXPECT_THAT(workspace.runningApplications(), IsEmpty());
    EXPECT_FALSE(workspace.activate(1));
    EXPECT_FALSE(workspace.activateWindow(1));
}

} // namespace
