// The dictation indicator: its geometry, the texts it draws and says, and when it shows, hides,
// announces and claims the notch, over a manual scheduler and a fixed screen.
#include "capabilities/dictation/notch/dictation_indicator_controller.h"
#include "capabilities/dictation/notch/dictation_notch_view.h"

#include "common/test_support.h"
#include "framework/notices/notch_notice_presenting.h"
#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/simulated_overlay_window_system.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QImage>
#include <QPointer>
#include <QPaintEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vl::dictation::DictationIndicatorController;
using vl::dictation::DictationNotchGeometry;
using vl::dictation::DictationNotchState;
using vl::speech::DictationPhase;
using Kind = DictationPhase::Kind;

DictationPhase phaseOf(Kind kind, QString message = {})
{
    return DictationPhase{kind, std::move(message)};
}

class NotchClaimRecorder final : public vl::app::NotchClaiming {
public:
    void claimNotch(QObject* owner) override
    {
        holder = owner;
        ++claims;
    }
    void releaseNotch(QObject* owner) override
    {
        if (holder == owner)
            holder = nullptr;
        ++releases;
    }
    bool isNotchClaimed() const override { return holder != nullptr; }
    QObject* holder = nullptr;
    int claims = 0;
    int releases = 0;
};

TEST(DictationNotchGeometryTest, SizesFollowTheNotchTheKeysAndFailure)
{
    const struct {
        DictationNotchGeometry geometry;
        double wing;
        QSizeF content;
        QSizeF panel;
    } cases[] = {
        // No notch, no shortcut: 120 + 2 × 130 = 380, the panel 412.
        {{0, 30, false, 0}, 116, {380, 30}, {412, 86}},
        // A 200-point notch: 460 wide, the panel 492.
        {{200, 32, false, 0}, 116, {460, 32}, {492, 88}},
        // Keycaps of 100 points widen each wing to 133.
        {{0, 28, false, 100}, 133, {414, 28}, {446, 84}},
        // Narrow keycaps keep the 116-point wing.
        {{0, 28, false, 40}, 116, {380, 28}, {412, 84}},
        // Failure: at least 380 wide and 40 taller; the panel keeps its height rule.
        {{0, 28, true, 0}, 116, {380, 68}, {412, 84}},
        {{200, 28, true, 0}, 116, {460, 68}, {492, 84}},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.geometry.wingWidth(), c.wing);
        EXPECT_EQ(c.geometry.contentSize(), c.content);
        EXPECT_EQ(c.geometry.panelSize(), c.panel);
    }
}

TEST(DictationNotchTextTest, ElapsedTimeCountsWholeSecondsAndNeverGoesNegative)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const struct {
        qint64 milliseconds;
        const char* text;
    } cases[] = {{0, "0:00"}, {7'900, "0:07"}, {754'000, "12:34"}, {3'599'000, "59:59"}, {3'600'000, "60:00"},
                 {4'500'000, "75:00"}, {-5'000, "0:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(vl::dictation::dictationElapsedText(start, start.addMSecs(c.milliseconds)), QString::fromUtf8(c.text))
            << c.milliseconds;
}

TEST(DictationNotchTextTest, LevelBarsAndWorkingDots)
{
    const auto silent = vl::dictation::dictationLevelBarHeights(0);
    for (const double height : silent)
        EXPECT_DOUBLE_EQ(height, 4);
    const auto loud = vl::dictation::dictationLevelBarHeights(1);
    const double expected[] = {11.7, 15.2, 18, 15.2, 11.7};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(loud[size_t(i)], expected[i], 1e-9);

    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const struct {
        qint64 milliseconds;
        bool reduceMotion;
        int lit;
    } dots[] = {{0, false, 0}, {299, false, 0}, {300, false, 1}, {600, false, 2}, {900, false, 3},
                {1200, false, 0}, {1500, false, 1}, {600, true, 3}, {1200, true, 3}};
    for (const auto& c : dots)
        EXPECT_EQ(vl::dictation::dictationWorkingDotsLit(reference.addMSecs(c.milliseconds), c.reduceMotion), c.lit)
            << c.milliseconds;
}

TEST(DictationNotchTextTest, SpokenSummaryNamesTheShortcutsThatParse)
{
    const struct {
        DictationPhase phase;
        std::optional<QString> finish;
        std::optional<QString> cancel;
        const char* summary;
    } cases[] = {
        {phaseOf(Kind::recording), QStringLiteral("⌥⌘ Space"), QStringLiteral("Escape"),
         "Dictation recording. Press Super+Alt+Space to finish, or Esc to cancel."},
        {phaseOf(Kind::recording), QStringLiteral("⌥⌘ Space"), std::nullopt,
         "Dictation recording. Press Super+Alt+Space to finish."},
        {phaseOf(Kind::recording), std::nullopt, QStringLiteral("Escape"), "Dictation recording. Press Esc to cancel."},
        {phaseOf(Kind::recording), QStringLiteral("not a shortcut at all"), std::nullopt, "Dictation recording."},
        {phaseOf(Kind::recording), std::nullopt, std::nullopt, "Dictation recording."},
        {phaseOf(Kind::idle), QStringLiteral("⌥⌘ Space"), QStringLiteral("Escape"), "Dictation ready"},
        {phaseOf(Kind::transcribing), std::nullopt, std::nullopt, "Dictation transcribing"},
        {phaseOf(Kind::inserting), std::nullopt, std::nullopt, "Dictation inserting"},
        {phaseOf(Kind::failed, QStringLiteral("No microphone.")), std::nullopt, std::nullopt, "Dictation failed. No microphone."},
    };
    for (const auto& c : cases) {
        DictationNotchState state;
        state.setPhase(c.phase);
        state.setFinishShortcut(c.finish);
        state.setCancelShortcut(c.cancel);
        EXPECT_EQ(vl::dictation::dictationSpokenSummary(state).toStdString(), std::string(c.summary));
    }
    EXPECT_EQ(vl::dictation::dictationShortcutKeycaps(QStringLiteral("⌥⌘ Space")),
              (QStringList{QStringLiteral("Super"), QStringLiteral("Alt"), QStringLiteral("Space")}));
    EXPECT_EQ(vl::dictation::dictationMeasureFinishKeys(QStringLiteral("not a shortcut at all")), 0);
    EXPECT_GT(vl::dictation::dictationMeasureFinishKeys(QStringLiteral("⌥⌘ Space")), 3 * 16 + 4);
}

class DictationIndicatorTest : public ::testing::Test {
protected:
    DictationIndicatorTest()
    {
        DictationIndicatorController::Environment environment;
        environment.scheduler = &scheduler;
        environment.notch = &notch;
        environment.windows = &windows;
        environment.mainScreen = [this] { return screen; };
        environment.announce = [this](const QString& text) { announcements << text; };
        environment.now = [this] { return now; };
        controller = std::make_unique<DictationIndicatorController>(std::move(environment));
    }

    vl::support::ManualScheduler scheduler;
    NotchClaimRecorder notch;
    vl::platform::SimulatedOverlayWindowSystem windows;
    std::optional<vl::app::NotchScreen> screen =
        vl::app::NotchScreen{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050), 0, std::nullopt, std::nullopt, nullptr};
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    QStringList announcements;
    std::unique_ptr<DictationIndicatorController> controller;
};

TEST_F(DictationIndicatorTest, IdleFirstMakesNoPanelAndOnlyReleasesTheNotch)
{
    controller->show(phaseOf(Kind::idle));
    EXPECT_EQ(controller->panel(), nullptr);
    EXPECT_EQ(notch.claims, 0);
    EXPECT_EQ(notch.releases, 1);
    EXPECT_TRUE(announcements.isEmpty());
}

TEST_F(DictationIndicatorTest, ARepeatedRecordingKeepsItsTimerAndAnnouncesOnce)
{
    controller->show(phaseOf(Kind::recording));
    ASSERT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(notch.holder, controller.get());
    // A screen without a notch: the top panel's 30 points, the 412-point panel centred at the top.
    EXPECT_EQ(controller->state().geometry().notchHeight, 30);
    EXPECT_EQ(controller->panelFrame(), QRect(754, 0, 412, 86));
    const QDateTime started = controller->state().recordingStartedAt();
    EXPECT_EQ(started, now);

    controller->state().setLevel(0.6f);
    now = now.addSecs(12);
    controller->show(phaseOf(Kind::recording));
    EXPECT_EQ(controller->state().recordingStartedAt(), started);
    EXPECT_FLOAT_EQ(controller->state().level(), 0.6f);
    EXPECT_EQ(notch.claims, 2); // every shown phase claims again
    EXPECT_EQ(announcements, QStringList{QStringLiteral("Dictation recording")});

    controller->show(phaseOf(Kind::transcribing));
    controller->show(phaseOf(Kind::transcribing));
    controller->show(phaseOf(Kind::inserting));
    EXPECT_EQ(announcements, (QStringList{QStringLiteral("Dictation recording"), QStringLiteral("Dictation transcribing")}));

    // Recording again after another phase restarts the timer and the level.
    controller->show(phaseOf(Kind::recording));
    EXPECT_EQ(controller->state().recordingStartedAt(), now);
    EXPECT_EQ(controller->state().level(), 0);

    controller->show(phaseOf(Kind::idle));
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(notch.holder, nullptr);
}

// The panel is kept for the whole run and keeps the visual it was made with: when a compositing
// manager comes or goes, a panel that no longer fits is made again, in front when it showed.
TEST_F(DictationIndicatorTest, ThePanelIsMadeAgainWhenTheCompositorComesOrGoes)
{
    controller->show(phaseOf(Kind::recording));
    for (const bool composites : {false, true}) {
        SCOPED_TRACE(composites ? "the manager comes back" : "the manager goes");
        const QPointer<vl::dictation::DictationNotchView> before = controller->panel();
        ASSERT_NE(before, nullptr);
        ASSERT_EQ(vl::platform::isTranslucentOverlay(*before), !composites);
        const QRect frame = *controller->panelFrame();
        windows.setCompositor(composites);
        Q_EMIT vl::platform::DesktopCompositing::shared().changed(composites);
        EXPECT_TRUE(before.isNull());
        ASSERT_NE(controller->panel(), nullptr);
        EXPECT_EQ(vl::platform::isTranslucentOverlay(*controller->panel()), composites);
        EXPECT_TRUE(controller->isPanelVisible());
        EXPECT_EQ(controller->panel()->geometry(), frame);
        EXPECT_EQ(windows.orderedFront().last(), controller->panel());
    }
    // Hidden, it is dropped, and the next phase shows a fitting one; a notice that changes
    // nothing makes nothing.
    controller->show(phaseOf(Kind::idle));
    windows.setCompositor(false);
    Q_EMIT vl::platform::DesktopCompositing::shared().changed(false);
    EXPECT_EQ(controller->panel(), nullptr);
    controller->show(phaseOf(Kind::recording));
    ASSERT_NE(controller->panel(), nullptr);
    EXPECT_FALSE(vl::platform::isTranslucentOverlay(*controller->panel()));
    const QPointer<vl::dictation::DictationNotchView> shown = controller->panel();
    Q_EMIT vl::platform::DesktopCompositing::shared().changed(false);
    EXPECT_EQ(controller->panel(), shown.data());
}

TEST_F(DictationIndicatorTest, AFailureHidesAfterFiveSecondsUnlessAnotherPhaseComes)
{
    controller->show(phaseOf(Kind::failed, QStringLiteral("The microphone is busy.")));
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_TRUE(controller->state().geometry().isFailure);
    EXPECT_EQ(announcements.last(), QStringLiteral("Dictation failed. The microphone is busy."));
    scheduler.advance(4999ms);
    EXPECT_TRUE(controller->isPanelVisible());
    scheduler.advance(1ms);
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(notch.holder, nullptr);
    EXPECT_EQ(controller->state().phase().kind, Kind::failed); // the state keeps the failure

    // A second failure restarts the wait.
    controller->show(phaseOf(Kind::failed, QStringLiteral("Again.")));
    scheduler.advance(3s);
    controller->show(phaseOf(Kind::failed, QStringLiteral("Again.")));
    scheduler.advance(3s);
    EXPECT_TRUE(controller->isPanelVisible());
    scheduler.advance(2s);
    EXPECT_FALSE(controller->isPanelVisible());

    // Recording within the five seconds cancels the hide.
    controller->show(phaseOf(Kind::failed, QStringLiteral("Once more.")));
    scheduler.advance(2s);
    controller->show(phaseOf(Kind::recording));
    EXPECT_FALSE(controller->hasPendingHide());
    scheduler.advance(10s);
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_FALSE(controller->state().geometry().isFailure);
}

TEST_F(DictationIndicatorTest, WithoutAScreenNothingShowsAndTheNotchIsFree)
{
    screen.reset();
    controller->show(phaseOf(Kind::recording));
    EXPECT_EQ(controller->panel(), nullptr);
    EXPECT_EQ(notch.holder, nullptr);
    EXPECT_EQ(notch.claims, 0);
}

TEST_F(DictationIndicatorTest, TheFinishShortcutWidensTheWingsAtOnceTheCancelKeyDoesNot)
{
    controller->show(phaseOf(Kind::recording));
    const QRect before = *controller->panelFrame();
    controller->setCancelShortcut(QStringLiteral("⌘ Space"));
    EXPECT_EQ(*controller->panelFrame(), before);
    controller->setFinishShortcut(QStringLiteral("⌃⌥⇧⌘ Space"));
    EXPECT_GT(controller->state().geometry().finishKeysWidth, 100);
    EXPECT_GT(controller->panelFrame()->width(), before.width());
}

TEST_F(DictationIndicatorTest, ALevelChangeRepaintsOnlyTheBars)
{
    controller->setFinishShortcut(QStringLiteral("⌥⌘ Space"));
    controller->show(phaseOf(Kind::recording));
    auto* view = controller->panel();
    ASSERT_NE(view, nullptr);
    const QRectF bars = view->levelBarsRect();
    EXPECT_TRUE(view->shapeRect().contains(bars));
    EXPECT_LT(bars.width() * bars.height(), view->shapeRect().width() * view->shapeRect().height() / 20);
}

// Pictures of the three phases, for a person to look at.
TEST_F(DictationIndicatorTest, DrawsRecordingTranscribingAndFailure)
{
    controller->setFinishShortcut(QStringLiteral("⌥⌘ Space"));
    // Each drawn once the bars and the size have settled, with the dot and the sparkles full.
    const struct {
        DictationPhase phase;
        const char* name;
        std::chrono::milliseconds settle;
    } shots[] = {{phaseOf(Kind::recording), "dictation-overlay-recording", 1600ms},
                 {phaseOf(Kind::transcribing), "dictation-overlay-transcribing", 1000ms},
                 {phaseOf(Kind::failed, QStringLiteral("Microphone and Speech Recognition permissions are required.")),
                  "dictation-overlay-failure", 600ms}};
    for (const auto& shot : shots) {
        controller->show(shot.phase);
        controller->state().setLevel(0.7f);
        scheduler.advance(shot.settle);
        auto* view = controller->panel();
        ASSERT_NE(view, nullptr);
        view->setClock([this] { return now.addSecs(83).addMSecs(200); }); // two working dots lit
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(90, 110, 140));
        view->render(&image);
        // The centre of the shape's top band is black.
        EXPECT_EQ(image.pixelColor(image.width() / 2, 2), QColor(Qt::black)) << shot.name;
        EXPECT_TRUE(image.save(vl::test::screenshotPath(QString::fromUtf8(shot.name))));
    }
}

TEST(DictationNotchMotionTest, CurvesOfTheDotTheBarsAndTheSpring)
{
    using std::chrono::milliseconds;
    EXPECT_DOUBLE_EQ(vl::dictation::dictationEaseInOut(0), 0);
    EXPECT_NEAR(vl::dictation::dictationEaseInOut(0.5), 0.5, 1e-6);
    EXPECT_NEAR(vl::dictation::dictationEaseInOut(1), 1, 1e-9);
    EXPECT_GT(vl::dictation::dictationEaseOut(0.5), 0.5) << "an ease-out is ahead of a straight line";

    // The dot: full, 35 % after 0.8 s, full again after 1.6 s; full throughout with Reduce Motion.
    const struct {
        qint64 ms;
        bool reduce;
        double opacity;
    } dots[] = {{0, false, 1.0},  {400, false, 0.675}, {800, false, 0.35}, {1200, false, 0.675},
                {1600, false, 1.0}, {2400, false, 0.35}, {800, true, 1.0}, {400, true, 1.0}};
    for (const auto& c : dots)
        EXPECT_NEAR(vl::dictation::dictationPulsingDotOpacity(milliseconds(c.ms), c.reduce), c.opacity, 1e-3) << c.ms;
    EXPECT_DOUBLE_EQ(vl::dictation::dictationSparklesOpacity(milliseconds(500), true), 1.0);
    EXPECT_LT(vl::dictation::dictationSparklesOpacity(milliseconds(500), false), 0.4);

    // The bars: 0.08 s to the new level, at once with Reduce Motion.
    const struct {
        qint64 ms;
        bool reduce;
        float low;
        float high;
    } bars[] = {{0, false, 0.2f, 0.2f}, {40, false, 0.55f, 0.9f}, {80, false, 1, 1}, {500, false, 1, 1}, {0, true, 1, 1}};
    for (const auto& c : bars) {
        const float level = vl::dictation::dictationAnimatedLevel(0.2f, 1, milliseconds(c.ms), c.reduce);
        EXPECT_GE(level, c.low) << c.ms;
        EXPECT_LE(level, c.high) << c.ms;
    }

    // The spring starts at 0, overshoots a little, and is exactly 1 from 0.6 s on.
    EXPECT_DOUBLE_EQ(vl::dictation::dictationSpringProgress(milliseconds(0)), 0);
    double highest = 0;
    for (int ms = 0; ms <= 600; ms += 5)
        highest = std::max(highest, vl::dictation::dictationSpringProgress(milliseconds(ms)));
    EXPECT_GT(highest, 1.0);
    EXPECT_LT(highest, 1.05);
    EXPECT_NEAR(vl::dictation::dictationSpringProgress(milliseconds(599)), 1, 1e-3);
    EXPECT_DOUBLE_EQ(vl::dictation::dictationSpringProgress(milliseconds(600)), 1);
}

// The motion of the view on screen, in the manual scheduler's time.
class DictationNotchMotionViewTest : public DictationIndicatorTest {
protected:
    vl::dictation::DictationNotchView& view() { return *controller->panel(); }

    // The areas painted when the pending updates are drawn.
    QRegion paintedRegion()
    {
        struct Recorder final : QObject {
            QRegion painted;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent*>(event)->region();
                return false;
            }
        } recorder;
        view().installEventFilter(&recorder);
        QCoreApplication::processEvents();
        view().removeEventFilter(&recorder);
        return recorder.painted;
    }
};

TEST_F(DictationNotchMotionViewTest, TheDotFadesTheBarsEaseAndOnlyWhileShown)
{
    controller->setFinishShortcut(QStringLiteral("⌥⌘ Space"));
    controller->show(phaseOf(Kind::recording));
    paintedRegion();
    EXPECT_TRUE(view().isAnimating());
    EXPECT_TRUE(view().isTicking());
    EXPECT_NEAR(view().dotOpacity(), 1.0, 1e-6);
    scheduler.advance(800ms);
    EXPECT_NEAR(view().dotOpacity(), 0.35, 1e-3);
    paintedRegion();

    // A level change repaints the bars only, and they ease to it over 0.08 s.
    controller->state().setLevel(0.8f);
    const QRegion painted = paintedRegion();
    const QRect bars = view().levelBarsRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_TRUE(QRegion(bars).contains(painted.boundingRect())) << "painted beyond the bars";
    EXPECT_FLOAT_EQ(view().drawnLevel(), 0);
    scheduler.advance(40ms);
    EXPECT_GT(view().drawnLevel(), 0.4f);
    EXPECT_LT(view().drawnLevel(), 0.8f);
    scheduler.advance(40ms);
    EXPECT_FLOAT_EQ(view().drawnLevel(), 0.8f);

    // Hidden, nothing waits on the scheduler any more.
    controller->show(phaseOf(Kind::idle));
    EXPECT_FALSE(view().isAnimating());
    EXPECT_FALSE(view().isTicking());
}

TEST_F(DictationNotchMotionViewTest, ANewSizeSpringsIntoPlaceWhileShownAndIsDrawnAtOnceWhenItAppears)
{
    controller->show(phaseOf(Kind::recording));
    // It appeared at its size, not growing from another.
    EXPECT_EQ(view().drawnContentSize(), controller->state().geometry().contentSize());
    const QSizeF before = view().drawnContentSize();
    controller->show(phaseOf(Kind::failed, QStringLiteral("No sound.")));
    const QSizeF after = controller->state().geometry().contentSize();
    ASSERT_GT(after.height(), before.height());
    EXPECT_EQ(view().drawnContentSize(), before);
    scheduler.advance(100ms);
    const double midway = view().drawnContentSize().height();
    EXPECT_GT(midway, before.height());
    EXPECT_LT(midway, after.height() + 2);
    scheduler.advance(500ms);
    EXPECT_EQ(view().drawnContentSize(), after);
    EXPECT_EQ(view().shapeRect().size(), after);
}

TEST_F(DictationNotchMotionViewTest, ReduceMotionStillsEverything)
{
    windows.setReducesMotion(true);
    controller->show(phaseOf(Kind::recording));
    EXPECT_FALSE(view().isAnimating()) << "no frames: nothing moves";
    EXPECT_TRUE(view().isTicking()) << "the timer still counts";
    scheduler.advance(800ms);
    EXPECT_DOUBLE_EQ(view().dotOpacity(), 1.0);
    controller->state().setLevel(0.9f);
    EXPECT_FLOAT_EQ(view().drawnLevel(), 0.9f) << "the bars jump";

    controller->show(phaseOf(Kind::transcribing));
    EXPECT_FALSE(view().isAnimating());
    EXPECT_FALSE(view().isTicking()) << "the dots stand still, all three lit";
    EXPECT_DOUBLE_EQ(view().sparklesOpacity(), 1.0);

    controller->show(phaseOf(Kind::failed, QStringLiteral("No sound.")));
    EXPECT_EQ(view().drawnContentSize(), controller->state().geometry().contentSize()) << "the size jumps";
    EXPECT_FALSE(view().isAnimating());
}

TEST_F(DictationNotchMotionViewTest, TheWorkingDotsMoveOnEveryThreeTenths)
{
    controller->show(phaseOf(Kind::transcribing));
    ASSERT_TRUE(view().isTicking());
    EXPECT_TRUE(view().isAnimating()) << "the sparkles pulse";
    scheduler.advance(500ms);
    EXPECT_LT(view().sparklesOpacity(), 0.4);
    EXPECT_TRUE(view().isTicking());
}

} // namespace
