#include "recording/control/views/recording_drawing_layer.h"
#include "recording/control/views/recording_drawing_toolbar.h"
#include "recording/control/views/recording_overlays.h"

#include "common/test_support.h"
#include "framework/own_window_key_claims.h"
#include "platform/overlay/desktop_compositing.h"
#include "platform/overlay/overlay_window_system.h"
#include "platform/user_defaults.h"
#include "recording/control/control_bar_model.h"
#include "support/manual_scheduler.h"

#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

// Two side-by-side 1920×1080 displays; the work areas leave a 40-point panel at the bottom.
QList<RecordingOverlayDisplay> overlaysTestDisplays()
{
    return {{1, {0, 0, 1920, 1080}, {0, 40, 1920, 1040}}, {2, {1920, 0, 1920, 1080}, {1920, 40, 1920, 1040}}};
}

// y-up frames of a 1080-high primary screen to Qt's top-left pixels.
QRect overlaysTestToScreen(const QRectF& yUp)
{
    return QRectF(yUp.x(), 1080 - yUp.y() - yUp.height(), yUp.width(), yUp.height()).toAlignedRect();
}

class DrawingKeysLog final : public RecordingDrawingKeyRegistering {
public:
    std::map<QString, std::function<void()>> held;
    QStringList calls;
    void registerDrawingKey(const QString& identifier, const core::ShortcutBinding& binding,
                            std::function<void()> handler) override
    {
        calls << QStringLiteral("+%1 %2").arg(identifier, binding.displayName);
        held[identifier] = std::move(handler);
    }
    void unregisterDrawingKey(const QString& identifier) override
    {
        calls << QStringLiteral("-") + identifier;
        held.erase(identifier);
    }
};

class CanvasLog final : public RecordingDrawingCanvasDelegate {
public:
    QList<RecordingVisibleMark> marks;
    QStringList events;
    QList<RecordingVisibleMark> visibleMarks(quint32) override { return marks; }
    void beginMark(quint32 d, QPointF p) override { events << QStringLiteral("begin %1 %2,%3").arg(d).arg(p.x()).arg(p.y()); }
    void extendMark(quint32 d, QPointF p) override { events << QStringLiteral("extend %1 %2,%3").arg(d).arg(p.x()).arg(p.y()); }
    void finishMark(quint32 d, QPointF p) override { events << QStringLiteral("finish %1 %2,%3").arg(d).arg(p.x()).arg(p.y()); }
};

TEST(RecordingDrawingLayerTest, PanelsFollowTheDisplaysAndTheDrawingMode)
{
    for (const bool ordersIn : {false, true}) {
        RecordingDrawingLayer layer({&overlaysTestToScreen, nullptr, ordersIn});
        CanvasLog canvas;
        layer.setDelegate(&canvas);
        QList<QList<quint32>> reports;
        layer.onWindowsChange = [&](const QList<quint32>& numbers) { reports.append(numbers); };
        layer.setDisplays(overlaysTestDisplays());
        ASSERT_NE(layer.ink(1), nullptr);
        ASSERT_NE(layer.ink(2), nullptr);
        EXPECT_EQ(layer.ink(2)->geometry(), QRect(1920, 0, 1920, 1080));
        // The border frames the work area, not the panel at the bottom.
        EXPECT_EQ(layer.border(1)->geometry(), QRect(0, 0, 1920, 1040));
        EXPECT_EQ(layer.ink(1)->isVisible(), ordersIn);
        EXPECT_FALSE(layer.border(1)->isVisible());
        EXPECT_TRUE(layer.ink(1)->testAttribute(Qt::WA_TransparentForMouseEvents));
        const int afterFirst = int(reports.size());
        layer.setDisplays(overlaysTestDisplays());
        EXPECT_EQ(reports.size(), afterFirst) << "the same displays report nothing new";

        layer.setDrawing(true);
        EXPECT_FALSE(layer.ink(1)->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(layer.border(1)->isVisible(), ordersIn);
        // The canvas hands the pointer to its delegate in its own points.
        QTest::mousePress(layer.ink(2), Qt::LeftButton, {}, QPoint(10, 20));
        QTest::mouseMove(layer.ink(2), QPoint(30, 40));
        QTest::mouseRelease(layer.ink(2), Qt::LeftButton, {}, QPoint(30, 40));
        EXPECT_EQ(canvas.events.first(), QStringLiteral("begin 2 10,20"));
        EXPECT_EQ(canvas.events.last(), QStringLiteral("finish 2 30,40"));

        // A display leaves: its panels close; it comes back in the current mode.
        layer.setDisplays({overlaysTestDisplays()[0]});
        EXPECT_EQ(layer.ink(2), nullptr);
        EXPECT_EQ(layer.border(2), nullptr);
        layer.setDisplays(overlaysTestDisplays());
        EXPECT_FALSE(layer.ink(2)->testAttribute(Qt::WA_TransparentForMouseEvents));
        layer.setDrawing(false);
        EXPECT_TRUE(layer.ink(2)->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_FALSE(layer.border(2)->isVisible());

        if (ordersIn) {
            ASSERT_FALSE(reports.isEmpty());
            EXPECT_EQ(reports.last().size(), 2);
            EXPECT_EQ(layer.inkWindowNumbers(), reports.last());
        }
        const qsizetype before = reports.size();
        layer.closeWindows();
        layer.closeWindows();
        if (ordersIn) {
            EXPECT_EQ(reports.size(), before + 1);
            EXPECT_TRUE(reports.last().isEmpty());
        }
        EXPECT_TRUE(layer.displays().isEmpty());
    }
}

TEST(RecordingDrawingLayerTest, InvalidationAndTheCutWithoutACompositor)
{
    platform::setDesktopCompositingProbe([] { return false; });
    RecordingDrawingLayer layer({&overlaysTestToScreen, nullptr, true});
    CanvasLog canvas;
    layer.setDelegate(&canvas);
    layer.setDisplays(overlaysTestDisplays());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(layer.ink(1)));
    RecordingMark stroke;
    stroke.display = 1;
    stroke.kind = RecordingMark::Pen{{QPointF(100, 100), QPointF(300, 100)}};
    canvas.marks = {{stroke, 1.0}};
    // Nothing for a display without a panel or a part outside the canvas.
    layer.invalidate(QRectF(0, 0, 50, 50), 9);
    layer.invalidate(QRectF(5000, 5000, 10, 10), 1);
    EXPECT_EQ(layer.ink(1)->mask(), QRegion(0, 0, 1, 1));
    layer.invalidate(stroke.bounds(), 1);
    // Cut to the stroke's pixels: on the line, not in the rest of its bounds.
    const QRegion cut = layer.ink(1)->mask();
    EXPECT_TRUE(cut.contains(QPoint(200, 100)));
    EXPECT_FALSE(cut.contains(QPoint(200, 96)));
    EXPECT_FALSE(cut.contains(QPoint(50, 50)));
    layer.displayIfNeeded();
    EXPECT_EQ(layer.ink(1)->paintedMarks(), 1);
    canvas.marks.clear();
    layer.invalidate(std::nullopt, 1);
    EXPECT_FALSE(layer.ink(1)->mask().contains(QPoint(200, 100)));
    platform::setDesktopCompositingProbe({});
}

// The border shows only its line, and the video leaves it out: what a left-out window covers is
// composed again for every frame, so an uncut border would cost the whole screen each frame.
TEST(RecordingDrawingLayerTest, TheBorderIsCutToItsLineWithOrWithoutACompositor)
{
    for (const bool composites : {false, true}) {
        SCOPED_TRACE(composites ? "with a compositor" : "without a compositor");
        platform::setDesktopCompositingProbe([composites] { return composites; });
        RecordingDrawingLayer layer({&overlaysTestToScreen, nullptr, true});
        CanvasLog canvas;
        layer.setDelegate(&canvas);
        layer.setDisplays(overlaysTestDisplays());
        layer.setDrawing(true);
        QWidget* border = layer.border(1);
        ASSERT_NE(border, nullptr);
        ASSERT_EQ(platform::isTranslucentOverlay(*border), composites);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(border));
        const auto line = [](const QRect& frame) {
            return QRegion(QRect(QPoint(0, 0), frame.size()))
                .subtracted(QRect(QPoint(0, 0), frame.size()).adjusted(4, 4, -4, -4));
        };
        EXPECT_EQ(border->mask(), line(border->geometry()));
        // A work area that changes (a panel added) keeps the cut at the new edges.
        QList<RecordingOverlayDisplay> moved = overlaysTestDisplays();
        moved[0].visibleFrame = {0, 80, 1920, 1000};
        layer.setDisplays(moved);
        EXPECT_EQ(border->geometry(), QRect(0, 0, 1920, 1000));
        EXPECT_EQ(border->mask(), line(border->geometry()));
        EXPECT_TRUE(border->mask().contains(QPoint(1, 500)));
        EXPECT_FALSE(border->mask().contains(QPoint(500, 500)));
        layer.closeWindows();
        platform::setDesktopCompositingProbe({});
    }
}

// Full-screen panels keep the visual they were made with: once a compositing manager goes, a
// translucent one shows black over its display; once one comes, an opaque one stays cut. Every
// panel is made again with the marks and the drawing state, and the take learns the new windows.
TEST(RecordingDrawingLayerTest, PanelsAreMadeAgainWhenTheCompositorComesOrGoes)
{
    bool composites = true;
    platform::setDesktopCompositingProbe([&composites] { return composites; });
    RecordingDrawingLayer layer({&overlaysTestToScreen, nullptr, true});
    QList<QList<quint32>> reports;
    layer.onWindowsChange = [&reports](const QList<quint32>& numbers) { reports.append(numbers); };
    CanvasLog canvas;
    RecordingMark stroke;
    stroke.display = 1;
    stroke.kind = RecordingMark::Pen{{QPointF(100, 100), QPointF(300, 100)}};
    canvas.marks = {{stroke, 1.0}};
    layer.setDelegate(&canvas);
    layer.setDisplays(overlaysTestDisplays());
    layer.setDrawing(true);
    for (const bool now : {false, true}) {
        SCOPED_TRACE(now ? "the manager comes back" : "the manager goes");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(layer.ink(1)));
        const QPointer<RecordingDrawingCanvas> before = layer.ink(1);
        const QPointer<QWidget> border = layer.border(1);
        const QList<quint32> numbersBefore = layer.inkWindowNumbers();
        ASSERT_EQ(platform::isTranslucentOverlay(*before), !now);

        composites = now;
        platform::DesktopCompositing::shared().recheck();

        RecordingDrawingCanvas* after = layer.ink(1);
        ASSERT_NE(after, nullptr);
        EXPECT_NE(after, before.data());
        EXPECT_EQ(platform::isTranslucentOverlay(*after), now);
        EXPECT_EQ(platform::isTranslucentOverlay(*layer.border(2)), now);
        EXPECT_FALSE(before->isVisible()) << "the old panel goes";
        EXPECT_FALSE(border->isVisible());
        EXPECT_TRUE(after->isVisible());
        EXPECT_TRUE(layer.border(1)->isVisible()) << "still drawing";
        EXPECT_TRUE(layer.isDrawing());
        EXPECT_FALSE(after->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the pen still draws";
        // Without a manager the new panel is cut to the stroke; with one it keeps its whole rectangle.
        if (now)
            EXPECT_TRUE(after->mask().isEmpty());
        else
            EXPECT_TRUE(after->mask().contains(QPoint(200, 100)) && !after->mask().contains(QPoint(50, 50)));
        EXPECT_EQ(reports.last(), layer.inkWindowNumbers());
        EXPECT_NE(layer.inkWindowNumbers(), numbersBefore);
        // Another notice of the same state makes nothing.
        const qsizetype reported = reports.size();
        platform::DesktopCompositing::shared().recheck();
        Q_EMIT platform::DesktopCompositing::shared().changed(now);
        EXPECT_EQ(layer.ink(1), after);
        EXPECT_EQ(reports.size(), reported);
    }
    layer.closeWindows();
    platform::setDesktopCompositingProbe({});
    platform::DesktopCompositing::shared().recheck();
}

class RecordingOverlaysTest : public ::testing::Test {
protected:
    RecordingOverlaysTest()
    {
        RecordingOverlays::Options options;
        options.layer = {&overlaysTestToScreen, nullptr, false};
        options.keys = &keys;
        options.ownKeys = &ownKeys;
        options.connectedDisplays = [this] { return displays; };
        options.clock = [this] { return now; };
        options.tickIntervalMs = 33;
        overlays = std::make_unique<RecordingOverlays>(std::move(options));
        overlays->onStyleChange = [this](const RecordingDrawingStyle& s) { styles << s; };
    }

    void stroke(quint32 display, QPointF from, QPointF to)
    {
        overlays->beginMark(display, from);
        overlays->extendMark(display, (from + to) / 2);
        overlays->finishMark(display, to);
    }

    QList<RecordingOverlayDisplay> displays = overlaysTestDisplays();
    double now = 100;
    DrawingKeysLog keys;
    app::OwnWindowKeyClaims ownKeys{false};
    QList<RecordingDrawingStyle> styles;
    std::unique_ptr<RecordingOverlays> overlays;
};

TEST_F(RecordingOverlaysTest, DrawingFromTheBarWithKeysMarksAndFading)
{
    support::ManualScheduler scheduler;
    class IdleTake final : public ControlBarRecording {
    public:
        RecordingPhase phase() const override { return RecordingPhase::recording(); }
        double elapsed() const override { return 0; }
        RecordingAudioSourceState microphone() const override { return RecordingAudioSourceState::off; }
        RecordingAudioSourceState systemAudio() const override { return RecordingAudioSourceState::off; }
        float microphoneLevel() const override { return 0; }
        void pause() override {}
        void resume() override {}
        void switchAudioSource(RecordingAudioSource, bool) override {}
        QCoro::Task<void> stop() override { co_return; }
        QCoro::Task<void> discard() override { co_return; }
        QCoro::Task<void> restart() override { co_return; }
    };
    ControlBarModel bar(std::make_shared<IdleTake>(), scheduler);
    // Not shown yet: nothing to draw on.
    overlays->startDrawing();
    EXPECT_FALSE(overlays->isDrawing());
    overlays->show({1});
    overlays->attachBar(&bar, [] { return std::optional<QRectF>(QRectF(800, 160, 320, 42)); });
    ASSERT_TRUE(bar.onToggleDrawing());
    EXPECT_EQ(overlays->layer().displays().size(), 1);

    bar.toggleDrawing();
    EXPECT_TRUE(overlays->isDrawing());
    EXPECT_TRUE(bar.isDrawing());
    EXPECT_EQ(keys.calls, (QStringList{"+screencast.draw.end Esc", "+screencast.draw.clear Backspace",
                                       "+screencast.draw.undo Ctrl+Z"}));
    EXPECT_EQ(ownKeys.owners(), std::vector<QString>{RecordingOverlays::ownKeysOwner});
    // The tools sit 8 points above the bar, centred on it.
    const QRect tools = overlays->toolbar().geometry();
    EXPECT_EQ(tools.bottom() + 1, 1080 - (160 + 42 + 8));
    EXPECT_NEAR(QRectF(tools).center().x(), 960, 1);

    EXPECT_FALSE(overlays->toolbar().button(QStringLiteral("screencast.draw.undo"))->isEnabled());
    stroke(1, {100, 100}, {300, 200});
    EXPECT_TRUE(overlays->hasMarks());
    EXPECT_TRUE(overlays->isFading());
    EXPECT_TRUE(overlays->toolbar().button(QStringLiteral("screencast.draw.undo"))->isEnabled());
    // A stroke on a display that is not recorded is refused by the layer's delegate rules.
    overlays->toolbar().button(QStringLiteral("screencast.draw.tool.arrow"))->click();
    overlays->toolbar().button(QStringLiteral("screencast.draw.stays"))->click();
    EXPECT_EQ(overlays->style(), (RecordingDrawingStyle{RecordingDrawingTool::arrow, RecordingDrawingColor::red,
                                                        RecordingMarkLifetime::stays}));
    EXPECT_EQ(styles.size(), 2);
    overlays->setStyle(overlays->style());
    EXPECT_EQ(styles.size(), 2) << "an equal style is no change";
    stroke(1, {400, 400}, {600, 500});
    ASSERT_EQ(overlays->drawing().marks.size(), 2);

    // The own-window claim answers only the three keys, with exactly their modifiers.
    EXPECT_TRUE(ownKeys.claimingHandler(6, platform::InputModifier::control));
    EXPECT_FALSE(ownKeys.claimingHandler(6, platform::InputModifier::control | platform::InputModifier::shift));
    EXPECT_FALSE(ownKeys.claimingHandler(7, {}));
    ownKeys.claimingHandler(6, platform::InputModifier::control)(); // undo: the arrow goes
    ASSERT_EQ(overlays->drawing().marks.size(), 1);

    // Fading: the pen mark fades from 3 s and is gone at 3.5 s; the timer stops with it.
    now += 3.2;
    overlays->tick();
    EXPECT_EQ(overlays->drawing().marks.size(), 1);
    EXPECT_LT(overlays->visibleMarks(1).first().opacity, 1.0);
    now += 0.4;
    overlays->tick();
    EXPECT_TRUE(overlays->drawing().marks.isEmpty());
    EXPECT_FALSE(overlays->hasMarks());
    EXPECT_FALSE(overlays->isFading());

    // Backspace clears, Esc ends drawing and drops a mark in progress; keys do nothing afterwards.
    stroke(1, {10, 10}, {200, 200});
    keys.held.at(QStringLiteral("screencast.draw.clear"))();
    EXPECT_TRUE(overlays->drawing().isEmpty());
    overlays->beginMark(1, {50, 50});
    overlays->extendMark(1, {150, 150});
    keys.held.at(QStringLiteral("screencast.draw.end"))();
    EXPECT_FALSE(overlays->isDrawing());
    EXPECT_FALSE(bar.isDrawing());
    EXPECT_FALSE(overlays->drawing().current.has_value());
    EXPECT_TRUE(keys.held.empty());
    EXPECT_TRUE(ownKeys.owners().empty());
    overlays->performDrawingKey(RecordingDrawingKey::clear);
    overlays->beginMark(1, {1, 1});
    EXPECT_FALSE(overlays->drawing().current.has_value()) << "no marks while not drawing";

    // A display that leaves takes its marks along; with none left drawing ends.
    overlays->setStyle({});
    bar.toggleDrawing();
    overlays->setStyle({RecordingDrawingTool::pen, RecordingDrawingColor::blue, RecordingMarkLifetime::stays});
    stroke(1, {10, 10}, {200, 200});
    displays.removeFirst();
    overlays->refreshDisplays();
    EXPECT_TRUE(overlays->drawing().isEmpty());
    EXPECT_FALSE(overlays->isDrawing());

    overlays->hide();
    EXPECT_FALSE(bar.onToggleDrawing());
    EXPECT_FALSE(overlays->isShown());
}

TEST_F(RecordingOverlaysTest, ToolsPlacementAndScreenshot)
{
    const QRectF visible(0, 40, 1920, 1040);
    struct Case {
        std::optional<QRectF> bar;
        QPointF origin;
    } cases[] = {
        {std::nullopt, {960 - 200, 120}},
        {QRectF(800, 160, 320, 42), {760, 210}},
        // A bar near the top: the tools go below it.
        {QRectF(800, 1020, 320, 42), {760, 1020 - 8 - 40}},
        // Far to the left: kept inside the work area.
        {QRectF(-100, 160, 100, 42), {0, 210}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingDrawingToolbar::toolbarOrigin(c.bar, QSizeF(400, 40), visible), c.origin);

    overlays->show({1, 2});
    overlays->startDrawing();
    stroke(2, {100, 100}, {400, 180});
    RecordingDrawingToolbar& tools = overlays->toolbar();
    tools.adjustSize();
    QImage shot(tools.width() + 40, tools.height() + 260, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(60, 110, 160));
    QPainter painter(&shot);
    painter.drawImage(20, 20, tools.grab().toImage());
    painter.translate(0, tools.height() + 40);
    painter.setRenderHint(QPainter::Antialiasing);
    overlays->setStyle({RecordingDrawingTool::highlighter, RecordingDrawingColor::yellow, RecordingMarkLifetime::stays});
    stroke(2, {60, 60}, {380, 60});
    overlays->setStyle({RecordingDrawingTool::arrow, RecordingDrawingColor::green, RecordingMarkLifetime::stays});
    stroke(2, {60, 180}, {300, 120});
    overlays->setStyle({RecordingDrawingTool::rectangle, RecordingDrawingColor::white, RecordingMarkLifetime::stays});
    stroke(2, {320, 20}, {440, 190});
    for (const RecordingVisibleMark& mark : overlays->visibleMarks(2))
        mark.mark.draw(painter, mark.opacity);
    painter.end();
    EXPECT_TRUE(shot.save(test::screenshotPath(QStringLiteral("recording-drawing-tools-and-marks"))));
    EXPECT_EQ(overlays->visibleMarks(2).size(), 4);
}

TEST(RecordingDrawingMemoryTest, StoredStylesLoadOrFallBack)
{
    QTemporaryDir dir;
    platform::UserDefaults defaults(dir.filePath(QStringLiteral("d.json")));
    using D = platform::DefaultsValue;
    struct Case {
        std::optional<D::Dictionary> stored;
        RecordingDrawingStyle style;
    } cases[] = {
        {std::nullopt, {}},
        {D::Dictionary{{"tool", D(QStringLiteral("kite"))}}, {}},
        {D::Dictionary{{"lifetime", D(QStringLiteral("stays"))}},
         {RecordingDrawingTool::pen, RecordingDrawingColor::red, RecordingMarkLifetime::stays}},
        {D::Dictionary{{"tool", D(QStringLiteral("arrow"))}, {"color", D(qint64(3))}},
         {RecordingDrawingTool::arrow, RecordingDrawingColor::red, RecordingMarkLifetime::fades}},
    };
    for (const auto& c : cases) {
        c.stored ? defaults.set(RecordingDrawingMemory::key, D(*c.stored)) : defaults.remove(RecordingDrawingMemory::key);
        EXPECT_EQ(RecordingDrawingMemory::load(defaults), c.style);
    }
    const RecordingDrawingStyle chosen{RecordingDrawingTool::highlighter, RecordingDrawingColor::blue,
                                       RecordingMarkLifetime::stays};
    RecordingDrawingMemory::save(chosen, defaults);
    EXPECT_EQ(RecordingDrawingMemory::load(defaults), chosen);
}

} // namespace
} // namespace vl::recording
