#include "recording/control/views/recording_hover_labels.h"

#include "common/test_support.h"
#include "support/manual_scheduler.h"

#include <QPainter>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using namespace std::chrono_literals;

TEST(RecordingHoverLabelsTest, LabelsGoBesideTheirControlInsideTheWorkArea)
{
    const QRectF screen(0, 0, 1920, 1080);
    struct Case {
        const char* name;
        QSizeF size;
        QRectF anchor, visible, placed;
    } cases[] = {
        {"above", {200, 24}, {500, 500, 30, 30}, screen, {415, 536, 200, 24}},
        // Near the top: 6 points under the bottom edge, rounded down.
        {"below", {200, 24}, {500, 1045.5, 30, 30}, screen, {415, 1015, 200, 24}},
        // Wider than the inset work area: narrowed, at its left edge.
        {"narrowed", {400, 24}, {100, 500, 30, 30}, {0, 0, 300, 1080}, {8, 536, 284, 24}},
        // Centred 10 points from the left edge: starts at the inset edge.
        {"left edge", {120, 24}, {0, 500, 20, 30}, screen, {8, 536, 120, 24}},
        // Fits neither side: against the top of the inset area when there is as much room above.
        {"neither, top", {100, 60}, {500, 40, 30, 30}, {0, 0, 1920, 110}, {465, 42, 100, 60}},
        {"neither, bottom", {100, 60}, {500, 50, 30, 30}, {0, 0, 1920, 100}, {465, 8, 100, 60}},
        // A work area of 16 points or less: the anchor's origin and the label's own size.
        {"empty area", {100, 24}, {500, 500, 30, 30}, {0, 0, 16, 1080}, {500, 500, 100, 24}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingHoverLabels::placeLabel(c.size, c.anchor, c.visible), c.placed) << c.name;
}

class HoverPresenterLog final : public RecordingHoverLabelPresenting {
public:
    QStringList calls;
    void show(const QString& text, const QRectF&, const QRectF&) override { calls << QStringLiteral("show ") + text; }
    void hide() override { calls << QStringLiteral("hide"); }
};

class RecordingHoverCoordinatorTest : public ::testing::Test {
protected:
    RecordingHoverCoordinatorTest()
    {
        auto log = std::make_unique<HoverPresenterLog>();
        presenter = log.get();
        labels = std::make_unique<RecordingHoverLabels>(std::move(log), scheduler, [this] { return pointer; },
                                                        [this](QWidget& w) -> std::optional<RecordingHoverLabels::Anchor> {
                                                            if (!frames.contains(&w))
                                                                return std::nullopt;
                                                            return RecordingHoverLabels::Anchor{
                                                                &w, w.toolTip(), frames.value(&w), {0, 0, 1920, 1080}, &surface};
                                                        });
        for (int i = 0; i < 3; ++i) {
            buttons[i].setToolTip(QStringLiteral("Button %1").arg(i));
            frames[&buttons[i]] = QRectF(100 + 32 * i, 100, 30, 30);
            labels->track(&buttons[i]);
        }
    }
    // The pointer rests for a while.
    void rest(QPointF at, std::chrono::milliseconds for_)
    {
        pointer = at;
        scheduler.advance(for_);
    }

    support::ManualScheduler scheduler;
    HoverPresenterLog* presenter = nullptr;
    QObject surface;
    QPushButton buttons[3];
    QHash<QWidget*, QRectF> frames;
    QPointF pointer{0, 0};
    std::unique_ptr<RecordingHoverLabels> labels;
};

TEST_F(RecordingHoverCoordinatorTest, WaitWarmthClicksAndHiding)
{
    EXPECT_TRUE(labels->isPolling());
    // Leaving before half a second: no label for that visit.
    rest({115, 115}, 300ms);
    rest({900, 900}, 400ms);
    EXPECT_TRUE(presenter->calls.isEmpty());
    // Resting: the label after the wait; the 1-point band outside the control still counts.
    rest({99, 99}, 700ms);
    EXPECT_EQ(presenter->calls, QStringList{"show Button 0"});
    // Across the row: each next label at once.
    rest({150, 115}, 100ms);
    rest({180, 115}, 100ms);
    EXPECT_EQ(presenter->calls.mid(1), (QStringList{"hide", "show Button 1", "hide", "show Button 2"}));
    // Off the row for longer than the cool-down: the wait applies again.
    presenter->calls.clear();
    rest({900, 900}, 700ms);
    EXPECT_FALSE(labels->isWarm());
    rest({115, 115}, 200ms);
    EXPECT_EQ(presenter->calls, QStringList{"hide"});
    rest({115, 115}, 500ms);
    EXPECT_EQ(presenter->calls.last(), QStringLiteral("show Button 0"));

    // A click hides at once, without warmth; no label while the pointer stays on that control.
    labels->handleClick();
    EXPECT_EQ(presenter->calls.last(), QStringLiteral("hide"));
    EXPECT_EQ(labels->pressed(), &buttons[0]);
    EXPECT_FALSE(labels->isWarm());
    rest({115, 115}, 2000ms);
    EXPECT_EQ(presenter->calls.last(), QStringLiteral("hide"));
    // Off and back on: the wait, then the label again.
    rest({900, 900}, 200ms);
    EXPECT_EQ(labels->pressed(), nullptr);
    rest({115, 115}, 800ms);
    EXPECT_EQ(presenter->calls.last(), QStringLiteral("show Button 0"));
    // The text follows the control.
    buttons[0].setToolTip(QStringLiteral("Resume recording"));
    rest({115, 115}, 100ms);
    EXPECT_EQ(presenter->calls.last(), QStringLiteral("show Resume recording"));

    // The panel hides: the label goes, no warm period follows.
    labels->surfaceHidden(&surface);
    EXPECT_EQ(presenter->calls.last(), QStringLiteral("hide"));
    EXPECT_FALSE(labels->isWarm());
    EXPECT_FALSE(labels->shown());

    // A control that goes away while its label shows: hidden, warm.
    rest({147, 115}, 800ms);
    EXPECT_EQ(presenter->calls.last(), QStringLiteral("show Button 1"));
    labels->untrack(&buttons[1]);
    EXPECT_EQ(presenter->calls.last(), QStringLiteral("hide"));
    EXPECT_TRUE(labels->isWarm());

    // Tracked controls never show the desktop's tool tip.
    QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    EXPECT_TRUE(labels->eventFilter(&buttons[0], &tip));
    EXPECT_FALSE(labels->eventFilter(&buttons[1], &tip));
}

TEST(RecordingHoverLabelWindowTest, LongTextsWrapAtTheirWidth)
{
    RecordingHoverLabelWindow window;
    const QRectF screen(0, 0, 1920, 1080);
    const QSize shortText = window.measure(QStringLiteral("Pause recording"), screen);
    const QSize longText = window.measure(
        QStringLiteral("Start over: what’s recorded so far is thrown away, and the countdown does not run again"), screen);
    EXPECT_LT(shortText.width(), 320);
    EXPECT_LE(longText.width(), 320);
    EXPECT_GT(longText.height(), shortText.height());
    // A narrow screen: the visible width less 16.
    EXPECT_LE(window.measure(QStringLiteral("Delete this recording for good"), QRectF(0, 0, 120, 1080)).width(), 104);

    window.show(QStringLiteral("Start over: what’s recorded so far is thrown away"), QRectF(500, 500, 30, 30), screen);
    QImage shot(window.width() + 40, window.height() + 40, QImage::Format_ARGB32_Premultiplied);
    shot.fill(QColor(90, 160, 90));
    QPainter painter(&shot);
    painter.drawImage(20, 20, window.grab().toImage());
    painter.end();
    EXPECT_TRUE(shot.save(test::screenshotPath(QStringLiteral("recording-hover-label"))));
    EXPECT_EQ(window.objectName(), QStringLiteral("screencastHoverLabel"));
    window.hide();
}

} // namespace
} // namespace vl::recording
