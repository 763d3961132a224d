// The conflict detector over the simulated workspace: which known applications run, and quitting
// one politely.
#include "permissions/conflicting_app_detector.h"
#include "platform/workspace/simulated_workspace.h"
#include "support/manual_scheduler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;
using vl::permissions::ConflictDetector;
using vl::permissions::ReferenceApp;
using vl::platform::ProcessId;
using vl::platform::RunningApplication;
using vl::platform::SimulatedWorkspace;
using vl::platform::WorkspaceWindow;

namespace {

class ConflictDetectorTest : public ::testing::Test {
protected:
    // Launches an application with one window.
    void launch(ProcessId pid, const QString& desktopId, const QString& executable, bool withWindow = true)
    {
        RunningApplication application;
        application.pid = pid;
        application.name = executable;
        application.bundleIdentifier = desktopId;
        application.executableName = executable;
        workspace.launch(application);
        if (withWindow)
            workspace.openWindow(WorkspaceWindow{static_cast<vl::platform::WindowId>(pid * 10), pid, executable,
                                                 executable, executable});
    }

    SimulatedWorkspace workspace;
    vl::support::ManualScheduler scheduler;
    ConflictDetector detector{workspace, scheduler};
};

TEST(ReferenceAppTest, IsKnownByItsBundleIdentifierOnly)
{
    EXPECT_EQ(vl::permissions::referenceAppFromString(u"com.knollsoft.Rectangle"), ReferenceApp::rectangle);
    EXPECT_EQ(vl::permissions::referenceAppFromString(u"com.runningwithcrayons.Alfred"), ReferenceApp::alfred);
    EXPECT_EQ(vl::permissions::referenceAppFromString(u"com.superduper.superwhisper"), ReferenceApp::superwhisper);
    EXPECT_FALSE(vl::permissions::referenceAppFromString(u"com.knollsoft.rectangle"));
    EXPECT_FALSE(vl::permissions::referenceAppFromString(u"Rectangle"));
    EXPECT_EQ(vl::permissions::displayName(ReferenceApp::superwhisper), QStringLiteral("Superwhisper"));
}

// Nothing is read until somebody asks; the first look reads without announcing a change.
TEST_F(ConflictDetectorTest, ReadsNothingUntilTheFirstLook)
{
    int looks = 0;
    ConflictDetector counting(
        [&](ReferenceApp app) {
            ++looks;
            return ConflictDetector::runningInstances(workspace, app);
        },
        [](ProcessId) { return true; }, scheduler);
    launch(100, QStringLiteral("com.knollsoft.Rectangle"), QStringLiteral("Rectangle"));
    QSignalSpy changed(&counting, &ConflictDetector::runningBundleIdentifiersChanged);
    EXPECT_EQ(looks, 0);
    EXPECT_TRUE(counting.isRunning(ReferenceApp::rectangle));
    EXPECT_GT(looks, 0);
    EXPECT_EQ(changed.count(), 0);
    const int afterFirst = looks;
    EXPECT_TRUE(counting.isRunning(ReferenceApp::rectangle));
    EXPECT_EQ(looks, afterFirst) << "later looks keep the last value until a refresh";
}

TEST_F(ConflictDetectorTest, StartsEmptyAndStaysEmptyWhenNoneRuns)
{
    launch(100, QStringLiteral("org.gnome.Terminal"), QStringLiteral("gnome-terminal-server"));
    EXPECT_TRUE(detector.runningBundleIdentifiers().isEmpty());
    QSignalSpy changed(&detector, &ConflictDetector::runningBundleIdentifiersChanged);
    detector.refresh();
    EXPECT_TRUE(detector.runningBundleIdentifiers().isEmpty());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ConflictDetectorTest, FindsApplicationsByDesktopFileIdOrExecutableNameEachOnce)
{
    launch(100, QStringLiteral("com.knollsoft.Rectangle"), QStringLiteral("Rectangle"));
    launch(101, QStringLiteral("com.knollsoft.Rectangle"), QStringLiteral("Rectangle"));
    launch(102, QString(), QStringLiteral("superwhisper"));
    QSignalSpy changed(&detector, &ConflictDetector::runningBundleIdentifiersChanged);
    detector.refresh();
    EXPECT_EQ(detector.runningBundleIdentifiers(),
              (QSet<QString>{QStringLiteral("com.knollsoft.Rectangle"), QStringLiteral("com.superduper.superwhisper")}));
    EXPECT_TRUE(detector.isRunning(ReferenceApp::rectangle));
    EXPECT_FALSE(detector.isRunning(ReferenceApp::alfred));
    EXPECT_EQ(changed.count(), 1);
    // Matched by id and by name, listed once.
    EXPECT_EQ(ConflictDetector::runningInstances(workspace, ReferenceApp::rectangle).size(), 2);

    detector.refresh();
    EXPECT_EQ(changed.count(), 1); // the same set: no news
}

TEST_F(ConflictDetectorTest, AnApplicationLaunchedAfterARefreshIsSeenAtTheNextOne)
{
    detector.refresh();
    launch(100, QStringLiteral("alfred"), QStringLiteral("Alfred"));
    EXPECT_FALSE(detector.isRunning(ReferenceApp::alfred));
    detector.refresh();
    EXPECT_TRUE(detector.isRunning(ReferenceApp::alfred));
}

TEST_F(ConflictDetectorTest, QuitAsksEveryInstanceToCloseAndRereadsFourTenthsOfASecondLater)
{
    launch(100, QStringLiteral("com.knollsoft.Rectangle"), QStringLiteral("Rectangle"));
    launch(101, QStringLiteral("com.knollsoft.Rectangle"), QStringLiteral("Rectangle"));
    detector.refresh();

    detector.quit(ReferenceApp::rectangle);
    QList<ProcessId> asked = workspace.closeRequests();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (QList<ProcessId>{100, 101}));
    EXPECT_TRUE(workspace.runningApplications().isEmpty()); // both obeyed
    scheduler.advance(399ms);
    EXPECT_TRUE(detector.isRunning(ReferenceApp::rectangle));
    scheduler.advance(1ms);
    EXPECT_FALSE(detector.isRunning(ReferenceApp::rectangle));
}

TEST_F(ConflictDetectorTest, AnApplicationThatRefusesToCloseStaysUntilItExits)
{
    launch(100, QStringLiteral("com.superduper.superwhisper"), QStringLiteral("superwhisper"));
    launch(200, QStringLiteral("alfred"), QStringLiteral("Alfred"), false); // no window to ask
    workspace.setIgnoresCloseRequests(100, true);
    detector.refresh();

    detector.quit(ReferenceApp::superwhisper);
    detector.quit(ReferenceApp::alfred);
    EXPECT_EQ(workspace.closeRequests(), QList<ProcessId>{100});
    scheduler.advance(1s);
    EXPECT_TRUE(detector.isRunning(ReferenceApp::superwhisper));
    EXPECT_TRUE(detector.isRunning(ReferenceApp::alfred));

    workspace.quit(100);
    detector.refresh();
    EXPECT_FALSE(detector.isRunning(ReferenceApp::superwhisper));
}

TEST_F(ConflictDetectorTest, ADetectorDiscardedBeforeItsDelayedRefreshIsNotTouched)
{
    int lookups = 0;
    auto detached = std::make_unique<ConflictDetector>(
        [&](ReferenceApp) {
            ++lookups;
            return QList<RunningApplication>{};
        },
        [](ProcessId) { return true; }, scheduler);
    detached->quit(ReferenceApp::alfred);
    EXPECT_EQ(lookups, 1);
    detached.reset();
    scheduler.advance(1s);
    EXPECT_EQ(lookups, 1); // the delayed refresh found no detector to run on
}

} // namespace
