// What the panel hears from outside while it shows, over the simulated desktop: left presses
// outside this program's windows and switches to other applications; nothing before start(),
// after stop(), for other buttons, on its own windows, or for this program's own activation.
#include "platform/input/hot_key_press_time.h"
#include "platform/input/simulated_input.h"
#include "platform/panel/panel_outside_events.h"
#include "platform/workspace/simulated_workspace.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QRect>
#include <QSignalSpy>

namespace vl::platform {
namespace {

constexpr ProcessId ownPid = 100;
const QRect ownWindow(200, 130, 1040, 635);

RunningApplication application(ProcessId pid)
{
    RunningApplication running;
    running.pid = pid;
    running.name = QStringLiteral("app%1").arg(pid);
    return running;
}

class PanelOutsideEventsTest : public ::testing::Test {
protected:
    PanelOutsideEventsTest()
    {
        for (ProcessId pid : {ownPid, ProcessId(200), ProcessId(300)}) {
            workspace.launch(application(pid));
            workspace.openWindow(WorkspaceWindow{WindowId(pid), pid, QStringLiteral("c"), QStringLiteral("c"),
                                                 QStringLiteral("w")});
        }
    }

    support::ManualScheduler clock;
    SimulatedInput input{clock};
    std::unique_ptr<InputMonitor> monitor = input.createMonitor();
    SimulatedWorkspace workspace;
    PanelOutsideEvents events{monitor.get(), &workspace, ownPid,
                              [](QPoint position) { return ownWindow.contains(position); }};
    QSignalSpy clicks{&events, &PanelOutsideEvents::clickInAnotherApplication};
    QSignalSpy activations{&events, &PanelOutsideEvents::applicationActivated};
};

TEST_F(PanelOutsideEventsTest, PressesOutsideTheProgramsWindowsAreReportedWhileWatching)
{
    struct Case {
        const char* name;
        PointerButton button;
        QPoint position;
        bool reported;
    };
    const Case cases[] = {
        {"left press beside the panel", PointerButton::left, QPoint(10, 10), true},
        {"left press on the panel", PointerButton::left, QPoint(300, 300), false},
        {"left press on the panel's last pixel", PointerButton::left, ownWindow.bottomRight(), false},
        {"left press just past it", PointerButton::left, ownWindow.bottomRight() + QPoint(1, 0), true},
        {"right press beside the panel", PointerButton::right, QPoint(10, 10), false},
        {"middle press beside the panel", PointerButton::other, QPoint(10, 10), false},
    };
    events.start();
    ASSERT_EQ(input.runningMonitorCount(), 1);
    for (const Case& item : cases) {
        clicks.clear();
        input.click(item.button, item.position);
        EXPECT_EQ(clicks.count(), item.reported ? 1 : 0) << item.name;
    }
}

TEST_F(PanelOutsideEventsTest, NothingIsWatchedBeforeStartOrAfterStop)
{
    input.click(PointerButton::left, QPoint(10, 10));
    workspace.activate(200);
    EXPECT_EQ(input.runningMonitorCount(), 0);

    events.start();
    events.start();
    EXPECT_EQ(input.runningMonitorCount(), 1);
    events.stop();
    EXPECT_EQ(input.runningMonitorCount(), 0);
    EXPECT_FALSE(events.isWatching());
    input.click(PointerButton::left, QPoint(10, 10));
    workspace.activate(300);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_EQ(activations.count(), 0);

    // Watching again after a stop.
    events.start();
    input.click(PointerButton::left, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(PanelOutsideEventsTest, AnotherApplicationsActivationIsReportedButNotTheProgramsOwnOrNone)
{
    events.start();
    workspace.activate(200);
    ASSERT_EQ(activations.count(), 1);
    EXPECT_EQ(activations.takeFirst().at(0).toLongLong(), 200);

    workspace.activate(ownPid);
    EXPECT_EQ(activations.count(), 0);

    // No window active at all activates nobody.
    workspace.clearFocus();
    EXPECT_EQ(activations.count(), 0);

    workspace.activate(300);
    ASSERT_EQ(activations.count(), 1);
    EXPECT_EQ(activations.takeFirst().at(0).toLongLong(), 300);
}

TEST_F(PanelOutsideEventsTest, WithoutMonitorOrWorkspaceOnlyTheOtherKindIsSeen)
{
    PanelOutsideEvents withoutMonitor(nullptr, &workspace, ownPid, [](QPoint) { return false; });
    QSignalSpy activated(&withoutMonitor, &PanelOutsideEvents::applicationActivated);
    withoutMonitor.start();
    workspace.activate(200);
    EXPECT_EQ(activated.count(), 1);

    PanelOutsideEvents withoutWorkspace(monitor.get(), nullptr, ownPid, [](QPoint) { return false; });
    QSignalSpy clicked(&withoutWorkspace, &PanelOutsideEvents::clickInAnotherApplication);
    withoutWorkspace.start();
    input.click(PointerButton::left, QPoint(1, 1));
    EXPECT_EQ(clicked.count(), 1);
}

TEST(HotKeyPressTimeTest, ThePressTimeStandsWhileFresh)
{
    using std::chrono::milliseconds;
    const HotKeyPressTime::Instant at{std::chrono::seconds(1000)};
    HotKeyPressTime::reset();
    EXPECT_EQ(HotKeyPressTime::recent(at), std::nullopt);

    HotKeyPressTime::note(123456, at);
    struct Case {
        milliseconds after;
        std::optional<quint32> expected;
    };
    const Case cases[] = {
        {milliseconds(0), 123456u},
        {HotKeyPressTime::freshness, 123456u},
        {HotKeyPressTime::freshness + milliseconds(1), std::nullopt},
        // A clock that went backwards does not make an old press new.
        {milliseconds(-1), std::nullopt},
    };
    for (const Case& item : cases)
        EXPECT_EQ(HotKeyPressTime::recent(at + item.after), item.expected) << item.after.count();

    // A later press replaces the earlier; X11's "current time" (0) is no time.
    HotKeyPressTime::note(200000, at + milliseconds(500));
    EXPECT_EQ(HotKeyPressTime::recent(at + milliseconds(600)), 200000u);
    HotKeyPressTime::note(0, at + milliseconds(700));
    EXPECT_EQ(HotKeyPressTime::recent(at + milliseconds(800)), std::nullopt);
    HotKeyPressTime::reset();
}

} // namespace
} // namespace vl::platform
