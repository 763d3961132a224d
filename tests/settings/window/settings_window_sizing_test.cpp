#include "settings/window/settings_window_sizing.h"

#include "settings/fixtures/settings_window_test_printers.h"

#include "core/capability_fixture.h"
#include "foundation/shell_preferences.h"
#include "settings/fixtures/settings_test_support.h"
#include "support/manual_scheduler.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QTest>

#include <memory>

using vl::settings::SettingsWindowFiller;
using namespace std::chrono_literals;

namespace {

// ---- the fitting rule, against screens of several sizes -----------------------------------------

struct FitRow {
    const char* name;
    QRect frame;
    QRect visible; // the screen's usable area
    QSize minimum;
    std::optional<QRect> expected;
};

class FittedFrameTest : public ::testing::TestWithParam<FitRow> {};

TEST_P(FittedFrameTest, ShrinksAndMovesOnlyWhatDoesNotFit)
{
    const FitRow& row = GetParam();
    EXPECT_EQ(SettingsWindowFiller::fittedFrame(row.frame, row.visible, row.minimum.width(), row.minimum.height()),
              row.expected);
}

const QSize settingsMinimum(960, 440);

INSTANTIATE_TEST_SUITE_P(
    Screens, FittedFrameTest,
    ::testing::Values(
        // 14-inch laptop, 1512 x 982 with a 38-point menu bar.
        FitRow{"fitsOnLaptop", QRect(100, 100, 1240, 800), QRect(0, 38, 1512, 944), settingsMinimum, std::nullopt},
        FitRow{"fitsButPartlyOffScreenStays", QRect(900, 600, 1240, 800), QRect(0, 38, 1512, 944), settingsMinimum,
               std::nullopt},
        // 13-inch laptop, 1280 x 800 with a 25-point menu bar: a window filled on a larger screen.
        FitRow{"tooLargeFor1280x800", QRect(0, 25, 1512, 944), QRect(0, 25, 1280, 775), settingsMinimum,
               QRect(0, 25, 1280, 775)},
        // Full HD with a 30-point panel: too tall only, and above the top edge.
        FitRow{"tooTallFor1920x1080", QRect(300, -50, 1240, 1200), QRect(0, 30, 1920, 1050), settingsMinimum,
               QRect(300, 30, 1240, 1050)},
        // A second display to the right of the first.
        FitRow{"draggedToSecondDisplay", QRect(1900, 50, 1800, 1000), QRect(1920, 0, 1280, 800), settingsMinimum,
               QRect(1920, 0, 1280, 800)},
        // 4K at 2x, 1920 x 1080 with a panel at the bottom: too low, moved up.
        FitRow{"pushedUpFromBelow", QRect(200, 400, 1300, 1100), QRect(0, 0, 1920, 1040), settingsMinimum,
               QRect(200, 0, 1300, 1040)},
        // An 800 x 600 display: the minimum width wins, the left edge sits on the area's left edge.
        FitRow{"minimumWiderThan800x600", QRect(100, 100, 1000, 500), QRect(0, 0, 800, 600), settingsMinimum,
               QRect(0, 100, 960, 500)},
        // A 1024 x 400 usable area: the minimum height wins, the top edge sits on the area's top edge.
        FitRow{"minimumTallerThanArea", QRect(0, 200, 1000, 500), QRect(0, 30, 1024, 400), settingsMinimum,
               QRect(0, 30, 1000, 440)},
        FitRow{"alreadyAsSmallAsAllowed", QRect(0, 0, 960, 500), QRect(0, 0, 800, 600), settingsMinimum, std::nullopt}),
    [](const ::testing::TestParamInfo<FitRow>& info) { return std::string(info.param.name); });

TEST(VisibleFrameTextTest, UpwardCoordinatesFromThePrimaryScreenInShortestDecimals)
{
    // A 1512 x 982 primary screen whose usable area starts below a 38-point menu bar.
    EXPECT_EQ(SettingsWindowFiller::visibleFrameText(QRectF(0, 38, 1512, 944), QRectF(0, 0, 1512, 982)),
              QStringLiteral("0.0,0.0,1512.0,944.0,982.0"));
    // A second screen to the right, hanging 173 points below the primary one.
    EXPECT_EQ(SettingsWindowFiller::visibleFrameText(QRectF(1512, 100, 1920, 1055), QRectF(0, 0, 1512, 982)),
              QStringLiteral("1512.0,-173.0,1920.0,1055.0,982.0"));
    EXPECT_EQ(SettingsWindowFiller::visibleFrameText(QRectF(0.1, 24.5, 1440.25, 875.5), QRectF(0, 0, 1440, 900)),
              QStringLiteral("0.1,0.0,1440.25,875.5,900.0"));
}

// ---- the filler in a window ---------------------------------------------------------------------

class WindowFillerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vl::test::registerFixtureCatalog();
        shell = std::make_unique<vl::foundation::ShellPreferences>(*defaults, std::set<vl::core::Capability>{},
                                                                   vl::core::PluginCompatibility{15});
        window = std::make_unique<QWidget>();
        window->setMinimumSize(960, 440);
        window->setGeometry(startFrame);
    }

    SettingsWindowFiller* makeFiller(bool fits = true, bool reports = false)
    {
        SettingsWindowFiller::Desktop desktop;
        desktop.mouseButtons = [this] { return buttons; };
        desktop.visibleFrame = [this](const QWidget&) { return visible; };
        desktop.primaryScreenFrame = [this] { return primary; };
        desktop.showsWindow = [this](const QWidget&) { return shown; };
        return new SettingsWindowFiller(*shell, fits, reports, scheduler, window.get(), desktop);
    }

    // Shows the window with its frame at the starting place.
    void show()
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        setFrame(startFrame);
    }

    // The window system's decorations around the client area.
    QMargins decorations() const
    {
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    }

    void setFrame(const QRect& frame)
    {
        window->setGeometry(frame.marginsRemoved(decorations()));
        QCoreApplication::processEvents();
    }

    // The smallest frame width the window allows.
    int minimumFrameWidth() const { return 960 + decorations().left() + decorations().right(); }

    void advance(std::chrono::milliseconds duration)
    {
        scheduler.advance(duration);
        QCoreApplication::processEvents();
    }

    QRect frame() const { return window->frameGeometry(); }

    vl::test::TemporaryDefaults defaults;
    std::unique_ptr<vl::foundation::ShellPreferences> shell;
    vl::support::ManualScheduler scheduler;
    std::unique_ptr<QWidget> window;
    const QRect startFrame{50, 60, 1000, 600};
    Qt::MouseButtons buttons = Qt::NoButton;
    std::optional<QRect> visible = QRect(0, 38, 1512, 944);
    std::optional<QRect> primary = QRect(0, 0, 1512, 982);
    // Whether the window system shows the window (its frame is then the window system's answer).
    bool shown = true;
};

TEST_F(WindowFillerTest, TheFirstShowFillsTheUsableAreaOnceAndRecordsIt)
{
    show();
    makeFiller();
    advance(0ms);
    EXPECT_EQ(frame(), *visible);
    EXPECT_FALSE(shell->didFillSettingsWindow()) << "recorded only once the window system kept the frame";
    advance(299ms);
    EXPECT_FALSE(shell->didFillSettingsWindow());
    advance(1ms);
    EXPECT_TRUE(shell->didFillSettingsWindow());

    // Later the window is never filled again, only kept inside its screen.
    setFrame(QRect(100, 100, 1000, 600));
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.get(), &activate);
    advance(1s);
    EXPECT_EQ(frame(), QRect(100, 100, 1000, 600));
}

// While filling is not allowed (the onboarding shows over the window) the window keeps its own
// size; the first show once it is allowed fills it.
TEST_F(WindowFillerTest, NoFillWhileItIsNotAllowed)
{
    bool allowed = false;
    show();
    makeFiller()->setFillAllowed([&allowed] { return allowed; });
    advance(1s);
    EXPECT_EQ(frame(), startFrame);
    EXPECT_FALSE(shell->didFillSettingsWindow());
    allowed = true;
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.get(), &activate);
    advance(0ms);
    EXPECT_EQ(frame(), *visible);
}

TEST_F(WindowFillerTest, AFrameTheWindowSystemRefusesIsTriedThreeTimesThenRecorded)
{
    window->setMaximumSize(1200, 800); // the usable area is larger: the fill never sticks
    show();
    makeFiller();
    advance(0ms);
    EXPECT_NE(frame(), *visible);
    advance(600ms);
    EXPECT_FALSE(shell->didFillSettingsWindow()) << "after two checks a third attempt runs";
    advance(300ms);
    EXPECT_TRUE(shell->didFillSettingsWindow());
}

// A busy window manager takes the window in late, and a frame asked for before then may be lost
// while Qt takes it as granted: nothing is asked for until the window system shows the window.
TEST_F(WindowFillerTest, AFrameIsAskedForOnlyOnceTheWindowSystemShowsTheWindow)
{
    shown = false;
    show();
    makeFiller();
    advance(0ms);
    advance(3s);
    EXPECT_EQ(frame(), startFrame) << "a frame was asked for before the window system showed the window";
    EXPECT_FALSE(shell->didFillSettingsWindow());

    shown = true;
    advance(300ms);
    EXPECT_EQ(frame(), *visible);
    EXPECT_FALSE(shell->didFillSettingsWindow()) << "judged 0.3 s after the frame was asked for";
    advance(300ms);
    EXPECT_TRUE(shell->didFillSettingsWindow());
}

// A window the window system never shows (on another workspace, say) stops being waited for: each
// attempt is asked for all the same, and the fill ends as it does for a frame refused.
TEST_F(WindowFillerTest, AWindowNeverShownIsWaitedForBoundedly)
{
    window->setMaximumSize(1200, 800);
    shown = false;
    show();
    makeFiller();
    advance(0ms);
    int checks = 0;
    while (!shell->didFillSettingsWindow() && checks < 1000) {
        advance(300ms);
        ++checks;
    }
    EXPECT_TRUE(shell->didFillSettingsWindow());
    // Each of the three attempts waits its 100 checks, is asked for, and is judged 0.3 s later.
    EXPECT_EQ(checks, SettingsWindowFiller::maximumFillAttempts * (SettingsWindowFiller::maximumAnswerWaits + 1));
}

TEST_F(WindowFillerTest, AFilledWindowOnASmallerDisplayShrinksOnceTheMouseIsReleased)
{
    shell->setDidFillSettingsWindow(true);
    show();
    setFrame(QRect(0, 38, 1512, 944));
    auto* filler = makeFiller();
    advance(0ms);
    EXPECT_EQ(frame(), QRect(0, 38, 1512, 944)) << "it fits where it is";

    visible = QRect(0, 25, 1280, 775);
    buttons = Qt::LeftButton; // the user is still dragging the window
    filler->refit();
    advance(200ms);
    advance(200ms);
    EXPECT_EQ(frame(), QRect(0, 38, 1512, 944));

    buttons = Qt::NoButton;
    advance(200ms);
    EXPECT_EQ(frame(), QRect(0, 25, 1280, 775));
}

TEST_F(WindowFillerTest, ShrinkingStopsAtTheWindowsMinimumSize)
{
    shell->setDidFillSettingsWindow(true);
    show();
    setFrame(QRect(100, 100, 1000, 700));
    visible = QRect(0, 0, 800, 600);
    makeFiller();
    advance(0ms);
    EXPECT_EQ(frame(), QRect(0, 0, minimumFrameWidth(), 600)) << "the left and top edges stay reachable";
}

TEST_F(WindowFillerTest, AScreenChangeOrActivationTriggersTheRefit)
{
    shell->setDidFillSettingsWindow(true);
    show();
    makeFiller();
    advance(0ms);
    ASSERT_EQ(frame(), QRect(50, 60, 1000, 600));

    visible = QRect(0, 0, 900, 500);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.get(), &activate);
    EXPECT_EQ(frame(), QRect(0, 0, minimumFrameWidth(), 500));
}

TEST_F(WindowFillerTest, AHiddenWindowIsNotTouchedUntilItShows)
{
    auto* filler = makeFiller();
    advance(1s);
    EXPECT_FALSE(shell->didFillSettingsWindow());
    EXPECT_EQ(window->geometry(), QRect(50, 60, 1000, 600));

    show();
    filler->refit();
    advance(300ms);
    EXPECT_TRUE(shell->didFillSettingsWindow());
    EXPECT_EQ(frame(), *visible);
}

TEST_F(WindowFillerTest, WithoutFittingNothingIsWatchedOrPublished)
{
    show();
    auto* filler = makeFiller(/*fits=*/false, /*reports=*/true);
    EXPECT_EQ(filler->managedWindow(), nullptr);
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(window.get(), &activate);
    advance(1s);
    EXPECT_FALSE(shell->didFillSettingsWindow());
    EXPECT_EQ(frame(), QRect(50, 60, 1000, 600));
    EXPECT_TRUE(filler->objectName().isEmpty());
    EXPECT_TRUE(filler->visibleFrameValue().isEmpty());
}

TEST_F(WindowFillerTest, TheUsableAreaIsPublishedHalfASecondAfterARefit)
{
    show();
    auto* filler = makeFiller(true, /*reports=*/true);
    advance(0ms);
    EXPECT_EQ(filler->objectName(), QStringLiteral("settings.visibleFrame"));
    advance(499ms);
    EXPECT_TRUE(filler->visibleFrameValue().isEmpty());
    advance(1ms);
    EXPECT_EQ(filler->visibleFrameValue(), QStringLiteral("0.0,0.0,1512.0,944.0,982.0"));

    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(filler);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::StaticText);
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("0.0,0.0,1512.0,944.0,982.0"));
}

TEST_F(WindowFillerTest, WithoutReportingThereIsNoVisibleFrameElement)
{
    show();
    auto* filler = makeFiller(true, /*reports=*/false);
    advance(2s);
    EXPECT_TRUE(filler->objectName().isEmpty());
    EXPECT_TRUE(filler->visibleFrameValue().isEmpty());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(filler);
    ASSERT_NE(element, nullptr);
    EXPECT_NE(element->role(), QAccessible::StaticText);
}

TEST_F(WindowFillerTest, WithoutAScreenNothingHappensUntilTheNextTrigger)
{
    visible.reset();
    show();
    auto* filler = makeFiller(true, true);
    advance(2s);
    EXPECT_FALSE(shell->didFillSettingsWindow());
    EXPECT_TRUE(filler->visibleFrameValue().isEmpty());

    visible = QRect(0, 38, 1512, 944);
    filler->refit();
    advance(500ms);
    EXPECT_TRUE(shell->didFillSettingsWindow());
    EXPECT_FALSE(filler->visibleFrameValue().isEmpty());
}

TEST_F(WindowFillerTest, DelayedStepsOfAGoneFillerDoNothing)
{
    show();
    auto* filler = makeFiller(true, true);
    advance(0ms);
    delete filler;
    setFrame(QRect(10, 10, 1000, 600));
    advance(2s);
    EXPECT_FALSE(shell->didFillSettingsWindow()) << "the pending check belonged to the gone filler";
    EXPECT_EQ(frame(), QRect(10, 10, 1000, 600));
}

TEST_F(WindowFillerTest, AFullScreenWindowIsNeverResized)
{
    shell->setDidFillSettingsWindow(true);
    show();
    window->showFullScreen();
    QCoreApplication::processEvents();
    const QRect before = frame();
    visible = QRect(0, 0, 400, 300);
    makeFiller();
    advance(1s);
    EXPECT_EQ(frame(), before);
}

} // namespace
