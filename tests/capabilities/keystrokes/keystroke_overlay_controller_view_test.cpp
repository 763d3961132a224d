// The overlay panels per screen: made when a screen is first targeted, ordered out (at once, or
// 0.2 s after an animated change), re-framed and closed as screens change, all taken down on
// hide, made again when a compositing manager comes or goes; the list of shown windows reported
// exactly when it changes.
#include "capabilities/keystrokes/ui/key_display_overlay_controller.h"

#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/simulated_overlay_window_system.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QPointer>

using namespace vl::keystrokes;
using std::chrono::milliseconds;

namespace {

class KeystrokeOverlayControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KeyDisplayOverlayController::Environment environment;
        environment.windows = &windows;
        environment.scheduler = &scheduler;
        environment.clock = &scheduler;
        environment.screens = [this] { return screens; };
        environment.observesScreens = false;
        controller = std::make_unique<KeyDisplayOverlayController>(std::move(environment));
        controller->onWindowsChange = [this] { ++windowChanges; };
    }

    static OverlayContent keysUnderPointer(quint32 display, int id = 1)
    {
        OverlayContent content;
        content.pointerDisplay = display;
        content.lines = {OverlayLine{id, {"Ctrl", "C"}, "Ctrl+C", std::nullopt, 1, false}};
        return content;
    }

    static OverlayContent nothingOn(quint32 display)
    {
        OverlayContent content;
        content.pointerDisplay = display;
        return content;
    }

    vl::platform::SimulatedOverlayWindowSystem windows;
    vl::support::ManualScheduler scheduler;
    std::vector<OverlayScreen> screens{{1, QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875)},
                                       {2, QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080)}};
    std::unique_ptr<KeyDisplayOverlayController> controller;
    int windowChanges = 0;
};

} // namespace

TEST_F(KeystrokeOverlayControllerTest, NothingTargetedMakesNoPanel)
{
    controller->show(nothingOn(2), true);
    EXPECT_TRUE(controller->panels().empty());
    EXPECT_EQ(windowChanges, 0);
    EXPECT_EQ(windows.preparedCount(), 0);
}

TEST_F(KeystrokeOverlayControllerTest, FirstPressOpensOnePanelOnThePointersScreen)
{
    controller->show(keysUnderPointer(2), true);
    ASSERT_EQ(controller->overlayWindows().size(), 1);
    QWidget* window = controller->overlayWindows().front();
    EXPECT_EQ(window->objectName(), QStringLiteral("keyDisplay"));
    EXPECT_EQ(window->geometry(), QRect(1440, 0, 1920, 1080));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(windowChanges, 1);
    EXPECT_EQ(windows.orderedFront().size(), 1);
    // Another press on the same screen reuses the panel and reports nothing.
    controller->show(keysUnderPointer(2, 2), true);
    EXPECT_EQ(windowChanges, 1);
    EXPECT_EQ(windows.preparedCount(), 1);
}

TEST_F(KeystrokeOverlayControllerTest, AnimatedLapseKeepsThePanelForTheFadeThenOrdersItOut)
{
    controller->show(keysUnderPointer(1), true);
    controller->show(nothingOn(1), true);
    EXPECT_EQ(controller->overlayWindows().size(), 1) << "kept up while its lines fade";
    EXPECT_TRUE(controller->hasPendingTakeDown());
    scheduler.advance(milliseconds(199));
    EXPECT_EQ(controller->overlayWindows().size(), 1);
    scheduler.advance(milliseconds(1));
    EXPECT_TRUE(controller->overlayWindows().empty());
    EXPECT_EQ(windowChanges, 2);
    ASSERT_EQ(controller->panels().size(), 1u) << "ordered out, kept for reuse";
    EXPECT_FALSE(controller->panels().at(1).window->isVisible());
    // Brought back by the next press, without a new window.
    controller->show(keysUnderPointer(1, 5), true);
    EXPECT_EQ(controller->overlayWindows().size(), 1);
    EXPECT_EQ(windows.preparedCount(), 1);
    EXPECT_EQ(windowChanges, 3);
}

TEST_F(KeystrokeOverlayControllerTest, UpdatesWithinTheFadeCancelOrRenewTheTakeDown)
{
    controller->show(keysUnderPointer(1), true);
    controller->show(nothingOn(1), true);
    scheduler.advance(milliseconds(150));
    // A new animated update that still leaves the screen empty schedules a new take-down.
    OverlayContent stillEmpty = nothingOn(1);
    stillEmpty.size = OverlaySize::large;
    controller->show(stillEmpty, true);
    scheduler.advance(milliseconds(150));
    EXPECT_EQ(controller->overlayWindows().size(), 1);
    scheduler.advance(milliseconds(50));
    EXPECT_TRUE(controller->overlayWindows().empty());

    // A change without animation orders the panel out at once.
    controller->show(keysUnderPointer(1, 3), true);
    controller->show(nothingOn(1), false);
    EXPECT_TRUE(controller->overlayWindows().empty());
    EXPECT_FALSE(controller->hasPendingTakeDown());
}

TEST_F(KeystrokeOverlayControllerTest, ReducedMotionOrdersOutAtOnce)
{
    windows.setReducesMotion(true);
    controller->show(keysUnderPointer(1), true);
    controller->show(nothingOn(1), true);
    EXPECT_TRUE(controller->overlayWindows().empty());
    EXPECT_FALSE(controller->hasPendingTakeDown());
}

TEST_F(KeystrokeOverlayControllerTest, ScreenChangesCloseReframeOrKeepPanels)
{
    OverlayContent everywhere = keysUnderPointer(1);
    everywhere.keepsWindowsOnScreen = true;
    controller->show(everywhere, false);
    ASSERT_EQ(controller->overlayWindows().size(), 2);
    KeyDisplayOverlayView* keptView = controller->panels().at(1).window->contentView();

    screens[1].frame = QRectF(1440, 0, 2560, 1440);
    screens[1].visibleFrame = screens[1].frame;
    controller->screenParametersChanged();
    EXPECT_EQ(controller->panels().at(2).window->geometry(), QRect(1440, 0, 2560, 1440));
    EXPECT_EQ(controller->panels().at(1).window->contentView(), keptView) << "an unchanged screen keeps its view";

    const int before = windowChanges;
    screens.pop_back();
    controller->screenParametersChanged();
    EXPECT_EQ(controller->panels().size(), 1u);
    EXPECT_EQ(controller->overlayWindows().size(), 1);
    EXPECT_EQ(windowChanges, before + 1);
}

TEST_F(KeystrokeOverlayControllerTest, HideClosesEveryPanelAndReportsOnlyWhenSomethingShowed)
{
    controller->hide();
    EXPECT_EQ(windowChanges, 0);
    OverlayContent everywhere = keysUnderPointer(1);
    everywhere.keepsWindowsOnScreen = true;
    controller->show(everywhere, true);
    EXPECT_EQ(windowChanges, 1);
    controller->hide();
    EXPECT_EQ(windowChanges, 2);
    EXPECT_TRUE(controller->panels().empty());
    EXPECT_TRUE(controller->overlayWindows().empty());
    EXPECT_EQ(controller->state().content(), std::nullopt);
}

TEST_F(KeystrokeOverlayControllerTest, TargetsFollowLinesClicksAndKeptWindows)
{
    OverlayContent content;
    content.lines = {OverlayLine{1, {"a"}, "a", std::nullopt, 1, true}};
    EXPECT_TRUE(KeyDisplayOverlayController::targetDisplays(content, screens).empty())
        << "lines without a pointer display or configured displays go nowhere";
    content.clicks = {OverlayClick{2, QPointF(1500, 10)}, OverlayClick{3, QPointF(-50, -50)}};
    EXPECT_EQ(KeyDisplayOverlayController::targetDisplays(content, screens), (std::set<quint32>{2}));
    content.displays = std::set<quint32>{1};
    EXPECT_EQ(KeyDisplayOverlayController::targetDisplays(content, screens), (std::set<quint32>{1}));
    content.keepsWindowsOnScreen = true;
    content.displays = std::set<quint32>{7};
    EXPECT_TRUE(KeyDisplayOverlayController::targetDisplays(content, screens).empty());
    content.displays.reset();
    EXPECT_EQ(KeyDisplayOverlayController::targetDisplays(content, screens), (std::set<quint32>{1, 2}));
}

TEST_F(KeystrokeOverlayControllerTest, WithoutACompositorANewPanelShowsOnlyItsDrawing)
{
    windows.setCompositor(false);
    controller->show(keysUnderPointer(2), true);
    ASSERT_EQ(controller->overlayWindows().size(), 1);
    QWidget* window = controller->overlayWindows().front();
    const QRegion shape = window->mask();
    ASSERT_FALSE(shape.isEmpty()) << "an opaque panel without a shape hides the whole screen";
    EXPECT_LT(shape.boundingRect().width(), 300);
    EXPECT_GT(shape.boundingRect().top(), 1080 / 2);
}

// A panel keeps the visual it was made with, and a translucent one shows black over its whole
// screen once the compositing manager goes: every panel whose translucency no longer fits is made
// again (a shown one brought to the front in its place and reported), both ways.
TEST_F(KeystrokeOverlayControllerTest, PanelsAreMadeAgainWhenTheCompositorComesOrGoes)
{
    for (const bool composites : {false, true}) {
        SCOPED_TRACE(composites ? "the manager comes back" : "the manager goes");
        // Screen 1 shown, screen 2 made and ordered out.
        controller->show(keysUnderPointer(2), false);
        controller->show(keysUnderPointer(1), false);
        ASSERT_EQ(controller->panels().size(), 2u);
        ASSERT_EQ(controller->overlayWindows().size(), 1);
        const QPointer<QWidget> before = controller->overlayWindows().front();
        const QPointer<QWidget> hidden = controller->panels().at(2).window.get();
        ASSERT_EQ(vl::platform::isTranslucentOverlay(*before), !composites);
        const int prepared = windows.preparedCount();
        const int changes = windowChanges;

        windows.setCompositor(composites);
        Q_EMIT vl::platform::DesktopCompositing::shared().changed(composites);

        ASSERT_EQ(controller->overlayWindows().size(), 1);
        QWidget* after = controller->overlayWindows().front();
        EXPECT_TRUE(before.isNull()) << "the old panel is closed and gone";
        EXPECT_TRUE(hidden.isNull()) << "an ordered-out panel is dropped, made again when targeted";
        EXPECT_EQ(controller->panels().size(), 1u);
        EXPECT_EQ(windows.preparedCount(), prepared + 1);
        EXPECT_EQ(vl::platform::isTranslucentOverlay(*after), composites);
        EXPECT_TRUE(after->isVisible());
        EXPECT_EQ(windows.orderedFront().last(), after);
        EXPECT_EQ(windowChanges, changes + 1) << "the recorder learns the new window";
        // Cut to the keys without a manager, whole with one.
        if (composites)
            EXPECT_TRUE(after->mask().isEmpty());
        else
            EXPECT_LT(after->mask().boundingRect().width(), 300);

        // A notice that changes nothing makes nothing.
        Q_EMIT vl::platform::DesktopCompositing::shared().changed(composites);
        EXPECT_EQ(windows.preparedCount(), prepared + 1);
        EXPECT_EQ(controller->overlayWindows().front(), after);
        controller->hide();
    }
}
