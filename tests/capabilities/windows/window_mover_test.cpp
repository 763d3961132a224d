// The window mover over a simulated window system: placements on one and two displays, the
// repeat of left and right walking across displays, restore, display moves, windows that land
// near the target (size increments, minimum sizes), and the drag phases with their snap zones.
#include "capabilities/windows/window_mover.h"

#include "platform/windowing/simulated_window_system.h"

#include <gtest/gtest.h>

namespace vl::windows {
namespace {

using A = shortcuts::WindowAction;
using platform::SimulatedWindowSystem;
using platform::WindowSystemScreen;

constexpr platform::ProcessId kMoverPid = 4242;
constexpr platform::WindowId kMoverWindow = 0x1200001;

// A 1440 x 900 primary display whose top panel takes 30 pixels.
const WindowSystemScreen kMoverPrimary{QRect(0, 0, 1440, 900), QRect(0, 30, 1440, 870)};
// A 1920 x 1080 display to its right, all usable.
const WindowSystemScreen kMoverRight{QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1080)};

class WindowMoverTest : public ::testing::Test {
protected:
    void SetUp() override { system.setScreens({kMoverPrimary}); }

    void addWindow(const QRect& frame, QSize increment = {}, QSize base = {}, QSize minimum = {})
    {
        SimulatedWindowSystem::Window window;
        window.id = kMoverWindow;
        window.pid = kMoverPid;
        window.frame = frame;
        window.sizeIncrement = increment;
        window.baseSize = base;
        window.minimumSize = minimum;
        system.addWindow(window);
        system.setActiveWindow(kMoverWindow);
    }

    WindowCommandOutcome run(A action, std::optional<platform::ProcessId> application = kMoverPid)
    {
        return mover.perform({action, application, WindowScreens::from(system.screens())});
    }

    QRect frame() const { return system.frame(kMoverWindow).value_or(QRect()); }

    WindowDragResult drag(WindowDragSample::Down down)
    {
        return mover.handleDrag({down, WindowScreens::from(system.screens())});
    }
    WindowDragResult dragged(QPoint pointer)
    {
        return mover.handleDrag({WindowDragSample::Dragged{model(pointer)}, WindowScreens::from(system.screens())});
    }
    WindowDragResult release(QPoint pointer)
    {
        return mover.handleDrag({WindowDragSample::Up{*model(pointer)}, WindowScreens::from(system.screens())});
    }
    std::optional<QPointF> model(QPoint pointer) const
    {
        return WindowScreens::pointToModel(pointer, WindowScreens::from(system.screens()).flipLine());
    }

    SimulatedWindowSystem system;
    WindowMover mover{system};
};

TEST_F(WindowMoverTest, PlacementsFillTheUsableAreaOfTheWindowsDisplay)
{
    addWindow(QRect(100, 100, 400, 300));
    const struct {
        A action;
        QRect expected;
    } cases[] = {
        {A::left, QRect(0, 30, 720, 870)},       {A::right, QRect(720, 30, 720, 870)},
        {A::top, QRect(0, 30, 1440, 435)},       {A::bottom, QRect(0, 465, 1440, 435)},
        {A::upperRight, QRect(720, 30, 720, 435)}, {A::maximize, QRect(0, 30, 1440, 870)},
        {A::firstThird, QRect(0, 30, 480, 870)}, {A::lastThird, QRect(960, 30, 480, 870)},
        {A::lastFourth, QRect(1080, 30, 360, 870)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shortcuts::toString(c.action).toStdString());
        EXPECT_EQ(run(c.action), WindowCommandOutcome::moved);
        EXPECT_EQ(frame(), c.expected);
    }
}

TEST_F(WindowMoverTest, PressingLeftAgainWalksToTheNeighbouringDisplayAndWraps)
{
    system.setScreens({kMoverPrimary, kMoverRight});
    addWindow(QRect(100, 100, 400, 300));
    EXPECT_EQ(run(A::left), WindowCommandOutcome::moved);
    EXPECT_EQ(frame(), QRect(0, 30, 720, 870));
    // On the leftmost display, the left neighbour is the rightmost one.
    EXPECT_EQ(run(A::left), WindowCommandOutcome::unchanged);
    EXPECT_EQ(frame(), QRect(1440, 0, 960, 1080));
    EXPECT_EQ(run(A::left), WindowCommandOutcome::unchanged);
    EXPECT_EQ(frame(), QRect(0, 30, 720, 870));
    // Right walks the other way.
    EXPECT_EQ(run(A::right), WindowCommandOutcome::moved);
    EXPECT_EQ(frame(), QRect(720, 30, 720, 870));
    EXPECT_EQ(run(A::right), WindowCommandOutcome::unchanged);
    EXPECT_EQ(frame(), QRect(2400, 0, 960, 1080));
}

TEST_F(WindowMoverTest, ANudgeOfThreePixelsPlacesTheWindowAgainOnItsOwnDisplay)
{
    system.setScreens({kMoverPrimary, kMoverRight});
    addWindow(QRect(100, 100, 400, 300));
    run(A::left);
    system.moveWindow(kMoverWindow, QRect(2, 30, 720, 870));
    EXPECT_EQ(run(A::left), WindowCommandOutcome::unchanged);
    EXPECT_EQ(frame(), QRect(1440, 0, 960, 1080)) << "two pixels still count as the same placement";
    run(A::right);
    system.moveWindow(kMoverWindow, QRect(2403, 0, 960, 1080));
    EXPECT_EQ(run(A::right), WindowCommandOutcome::moved);
    EXPECT_EQ(frame(), QRect(2400, 0, 960, 1080));
}

TEST_F(WindowMoverTest, AWindowThatLandsNearTheTargetStillWalksOnWhenPressedAgain)
{
    system.setScreens({kMoverPrimary, kMoverRight});
    // A terminal: 7 x 13 pixel cells above a base of 10 x 10.
    addWindow(QRect(100, 100, 500, 400), QSize(7, 13), QSize(10, 10));
    EXPECT_EQ(run(A::left), WindowCommandOutcome::moved);
    const QRect landed = frame();
    EXPECT_EQ(landed.topLeft(), QPoint(0, 30));
    EXPECT_LE(720 - landed.width(), 6);
    EXPECT_LE(870 - landed.height(), 12);
    EXPECT_NE(landed.size(), QSize(720, 870));
    EXPECT_EQ(mover.lastAppliedFrame(), WindowScreens::toModel(landed, 900));
    EXPECT_EQ(run(A::left), WindowCommandOutcome::unchanged);
    EXPECT_EQ(frame().topLeft(), QPoint(1440, 0));
}

TEST_F(WindowMoverTest, AMinimumSizeKeepsTheWindowLargerThanTheTarget)
{
    addWindow(QRect(100, 100, 900, 600), {}, {}, QSize(800, 500));
    EXPECT_EQ(run(A::bottomLeftSixth), WindowCommandOutcome::moved);
    EXPECT_EQ(frame(), QRect(0, 465, 800, 500));
}

TEST_F(WindowMoverTest, RestoreGivesBackTheFrameFromBeforeTheFirstCommandOnce)
{
    addWindow(QRect(100, 100, 400, 300));
    run(A::maximize);
    run(A::left);
    EXPECT_EQ(run(A::restore), WindowCommandOutcome::unchanged);
    EXPECT_EQ(frame(), QRect(100, 100, 400, 300));
    EXPECT_TRUE(mover.originalFrames().empty());
    system.moveWindow(kMoverWindow, QRect(300, 300, 400, 300));
    EXPECT_EQ(run(A::restore), WindowCommandOutcome::unchanged);
    EXPECT_EQ(frame(), QRect(300, 300, 400, 300));
    EXPECT_TRUE(mover.originalFrames().empty()) << "a window never moved keeps no record";
}

TEST_F(WindowMoverTest, DisplayMovesKeepTheRelativeCornerAndCapTheSize)
{
    // Displays at x = -1920 and x = 0 (the primary).
    const WindowSystemScreen left{QRect(-1920, 0, 1920, 1080), QRect(-1920, 0, 1920, 1080)};
    const WindowSystemScreen primary{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 900)};
    system.setScreens({primary, left});
    addWindow(QRect(0, 0, 2000, 450));
    EXPECT_EQ(run(A::nextDisplay), WindowCommandOutcome::unchanged);
    // Wraps to the leftmost display; 2000 wide is capped at 1920.
    // The lower-left corner at the same share of the usable height: 450 of 900 is 540 of 1080.
    EXPECT_EQ(frame(), QRect(-1920, 90, 1920, 450));
    EXPECT_EQ(run(A::previousDisplay), WindowCommandOutcome::unchanged);
    EXPECT_EQ(frame(), QRect(0, 0, 1440, 450));
}

TEST_F(WindowMoverTest, WithOneDisplayNextDisplayKeepsTheWindowAndCapsItsSize)
{
    addWindow(QRect(100, 100, 2000, 300));
    EXPECT_EQ(run(A::nextDisplay), WindowCommandOutcome::unchanged);
    EXPECT_EQ(frame().width(), 1440);
    EXPECT_EQ(frame().x(), 100);
}

TEST_F(WindowMoverTest, WithoutAFocusedWindowOfTheFrontApplicationNothingIsWritten)
{
    addWindow(QRect(100, 100, 400, 300));
    EXPECT_EQ(run(A::left, std::nullopt), WindowCommandOutcome::noWindow);
    EXPECT_EQ(run(A::left, kMoverPid + 1), WindowCommandOutcome::noWindow);
    system.setActiveWindow(std::nullopt);
    EXPECT_EQ(run(A::left), WindowCommandOutcome::noWindow);
    EXPECT_TRUE(system.requests().empty());
    system.setActiveWindow(kMoverWindow);
    system.setScreens({});
    EXPECT_EQ(run(A::left), WindowCommandOutcome::unchanged);
    EXPECT_TRUE(system.requests().empty());
}

TEST_F(WindowMoverTest, AWindowThatRefusesItsSizeStillTakesThePosition)
{
    SimulatedWindowSystem::Window window;
    window.id = kMoverWindow;
    window.pid = kMoverPid;
    window.frame = QRect(100, 100, 400, 300);
    window.refusesSize = true;
    system.addWindow(window);
    system.setActiveWindow(kMoverWindow);
    EXPECT_EQ(run(A::right), WindowCommandOutcome::moved);
    EXPECT_EQ(frame(), QRect(720, 30, 400, 300));
}

TEST(WindowMoverRules, AWindowBelongsToTheDisplayItOverlapsMostTheEarlierOnATie)
{
    const std::vector<WindowScreens::Screen> screens{{QRectF(0, 0, 1000, 1000), {}}, {QRectF(1000, 0, 1000, 1000), {}}};
    EXPECT_EQ(WindowMover::screenIndex(screens, QRectF(900, 0, 300, 100)), 1u);
    EXPECT_EQ(WindowMover::screenIndex(screens, QRectF(800, 0, 300, 100)), 0u);
    EXPECT_EQ(WindowMover::screenIndex(screens, QRectF(900, 0, 200, 100)), 0u);
    EXPECT_EQ(WindowMover::screenIndex(screens, QRectF(5000, 0, 200, 100)), 0u);
    EXPECT_EQ(WindowMover::screenIndex({}, QRectF(0, 0, 1, 1)), std::nullopt);
}

TEST(WindowMoverRules, FramesWithinThreePixelsMatch)
{
    const QRectF frame(100, 100, 400, 300);
    EXPECT_TRUE(WindowMover::framesMatch(frame, frame.adjusted(2.9, -2.9, 2.9, 0)));
    EXPECT_FALSE(WindowMover::framesMatch(frame, frame.translated(3, 0)));
    EXPECT_FALSE(WindowMover::framesMatch(frame, frame.adjusted(0, 0, 0, 3)));
}

TEST(WindowMoverRules, SnapZonesAtTheEdgesAndCorners)
{
    const QRectF v(0, 0, 1440, 875); // y up: the top edge is at 875
    const struct {
        QPointF point;
        std::optional<A> zone;
    } cases[] = {
        {{10, 437}, A::left},          {{1430, 437}, A::right},      {{100, 865}, A::upperLeft},
        {{1330, 865}, A::upperRight},  {{700, 857}, A::maximize},    {{700, 900}, A::maximize},
        {{120, 10}, A::lowerLeft},     {{1320, 18}, A::lowerRight},  {{700, 10}, std::nullopt},
        {{18, 437}, A::left},          {{19, 437}, std::nullopt},    {{700, 437}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y());
        EXPECT_EQ(WindowMover::snapAction(c.point, v), c.zone);
    }
}

TEST_F(WindowMoverTest, DroppingADraggedWindowAtTheLeftEdgeSnapsItToTheLeftHalf)
{
    addWindow(QRect(400, 200, 400, 300));
    EXPECT_FALSE(drag({kMoverPid, model(QPoint(500, 210))}).isActive);
    system.moveWindow(kMoverWindow, QRect(5, 300, 400, 300));
    const WindowDragResult moving = dragged(QPoint(10, 450));
    EXPECT_TRUE(moving.isActive);
    ASSERT_TRUE(moving.preview.has_value());
    EXPECT_EQ(WindowScreens::toDesktop(*moving.preview, 900), QRect(0, 30, 720, 870));
    EXPECT_FALSE(release(QPoint(10, 450)).isActive);
    EXPECT_EQ(frame(), QRect(0, 30, 720, 870));
    EXPECT_EQ(mover.lastAction(), A::left);
    EXPECT_FALSE(mover.hasDragTarget());

    // Dragged away into the middle: the size from before the snap comes back, at the drop.
    drag({kMoverPid, model(QPoint(300, 40))});
    system.moveWindow(kMoverWindow, QRect(500, 200, 720, 870));
    EXPECT_TRUE(dragged(QPoint(800, 210)).isActive);
    release(QPoint(800, 210));
    EXPECT_EQ(frame(), QRect(500, 770, 400, 300)) << "the lower-left corner stays where it was dropped";
    EXPECT_TRUE(mover.originalFrames().empty());
}

TEST_F(WindowMoverTest, TopAndCornerZonesAndAReleaseInTheMiddleOfTheBottom)
{
    const struct {
        QPoint release;
        QRect expected;
    } cases[] = {
        {QPoint(100, 40), QRect(0, 30, 720, 435)},  // 10 below the top, 100 from the left
        {QPoint(700, 35), QRect(0, 30, 1440, 870)}, // top band: maximise
        {QPoint(700, 890), QRect(700, 500, 400, 300)}, // bottom middle: left as dropped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.release.x() << "," << c.release.y());
        SimulatedWindowSystem fresh;
        fresh.setScreens({kMoverPrimary});
        SimulatedWindowSystem::Window window{kMoverWindow, kMoverPid, QRect(400, 400, 400, 300)};
        fresh.addWindow(window);
        fresh.setActiveWindow(kMoverWindow);
        WindowMover own(fresh);
        const auto screens = WindowScreens::from(fresh.screens());
        own.handleDrag({WindowDragSample::Down{kMoverPid, WindowScreens::pointToModel(QPoint(500, 410), 900)}, screens});
        fresh.moveWindow(kMoverWindow, QRect(700, 500, 400, 300));
        own.handleDrag({WindowDragSample::Dragged{WindowScreens::pointToModel(c.release, 900)}, screens});
        own.handleDrag({WindowDragSample::Up{WindowScreens::pointToModel(c.release, 900)}, screens});
        EXPECT_EQ(fresh.frame(kMoverWindow), c.expected);
    }
}

TEST_F(WindowMoverTest, ADragThatEndsWhereItStartedDoesNotSnap)
{
    addWindow(QRect(400, 200, 400, 300));
    drag({kMoverPid, model(QPoint(500, 210))});
    system.moveWindow(kMoverWindow, QRect(402, 201, 400, 300));
    EXPECT_FALSE(dragged(QPoint(10, 450)).isActive);
    release(QPoint(10, 450));
    EXPECT_EQ(frame(), QRect(402, 201, 400, 300));
    EXPECT_TRUE(system.requests().empty());
}

TEST_F(WindowMoverTest, WithoutAnApplicationAtThePressNoWindowIsFollowed)
{
    addWindow(QRect(400, 200, 400, 300));
    drag({std::nullopt, model(QPoint(500, 210))});
    system.moveWindow(kMoverWindow, QRect(5, 300, 400, 300));
    EXPECT_FALSE(dragged(QPoint(10, 450)).isActive);
    release(QPoint(10, 450));
    EXPECT_EQ(frame(), QRect(5, 300, 400, 300));
}

} // namespace
} // namespace vl::windows
