#include "common/test_support.h"
#include "recording/edit/ui/recording_blur_overlay.h"
#include "recording/edit/ui/recording_edit_overlay.h"
#include "simple_review_model.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

using vl::recording::RecordingBlurEnd;
using vl::recording::RecordingBlurOverlay;
using vl::recording::RecordingBlurStrength;
using vl::recording::RecordingEditOverlay;
using vl::recording::RecordingEditTool;
using vl::recording::RecordingEdits;
using vl::recording::RecordingRectHandle;
using vl::recording::testing::FakePlayer;
using vl::recording::testing::SimpleReviewModel;

namespace {

void blurMouse(QWidget* widget, QEvent::Type type, QPointF point)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void blurDrag(QWidget* widget, QPointF from, QPointF to)
{
    blurMouse(widget, QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 4; ++i)
        blurMouse(widget, QEvent::MouseMove, from + (to - from) * (i / 4.0));
    blurMouse(widget, QEvent::MouseButtonRelease, to);
}

struct BlurStage {
    SimpleReviewModel model;
    FakePlayer player;
    RecordingEditOverlay overlay;
    explicit BlurStage(RecordingEdits edits) : model(std::move(edits)), overlay(model, &player)
    {
        model.currentTool = RecordingEditTool::blur;
        Q_EMIT model.changed();
        overlay.resize(800, 400);
        overlay.show();
    }
    RecordingBlurOverlay* blur() const { return qobject_cast<RecordingBlurOverlay*>(overlay.currentOverlay()); }
    QPointF view(QPointF unit) const { return blur()->geometryNow().viewPoint(unit); }
    QRectF rectOf(int id) const
    {
        for (const auto& b : model.edits().displays[0].blurs)
            if (b.id == id)
                return b.rect;
        return {};
    }
};

// Two overlapping blurs: 1 shows from 0 to 10, 2 only from 5 to 10.
RecordingEdits twoBlurs()
{
    RecordingEdits edits(10, 1);
    edits.addBlur(RecordingBlurStrength::low, 0, QRectF(0.1, 0.1, 0.4, 0.4));
    edits.addBlur(RecordingBlurStrength::medium, 0, QRectF(0.3, 0.3, 0.4, 0.4));
    edits.moveBlurEdge(2, 0, RecordingBlurEnd::start, 5);
    return edits;
}

void blurScreenshot(RecordingBlurOverlay* overlay, const QString& name)
{
    QImage image(overlay->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 30, 30));
    QPainter painter(&image);
    const QRectF video = overlay->geometryNow().videoFrame();
    QLinearGradient gradient(video.topLeft(), video.bottomRight());
    gradient.setColorAt(0, QColor(60, 140, 90));
    gradient.setColorAt(1, QColor(200, 110, 160));
    painter.fillRect(video, gradient);
    overlay->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    image.save(vl::test::screenshotPath(name));
}

} // namespace

TEST(RecordingBlurOverlayTest, PickingOrderSelectAndMove)
{
    BlurStage stage{twoBlurs()};
    const QPointF overlap = stage.view({0.4, 0.4});
    // At time 0 only blur 1 shows: it wins the overlap.
    EXPECT_EQ(stage.blur()->hitTest(overlap), 1);
    stage.player.time = 6;
    EXPECT_EQ(stage.blur()->hitTest(overlap), 2);
    // 3 points outside an outline still hits.
    EXPECT_EQ(stage.blur()->hitTest(stage.view({0.7, 0.7}) + QPointF(2.5, 2.5)), 2);
    EXPECT_FALSE(stage.blur()->hitTest(stage.view({0.9, 0.9})).has_value());
    stage.player.time = 0;

    // A click selects (and the next strength follows), leaves no step.
    blurDrag(stage.blur(), overlap, overlap + QPointF(1, 1));
    EXPECT_EQ(stage.model.selectedBlurID(), 1);
    EXPECT_EQ(stage.model.nextBlurStrength(), RecordingBlurStrength::low);
    EXPECT_TRUE(stage.model.undoStack.isEmpty());
    EXPECT_EQ(stage.player.pauses, 1);
    // The selected one is picked first, even where another shows on top.
    stage.player.time = 6;
    EXPECT_EQ(stage.blur()->hitTest(overlap), 1);
    blurScreenshot(stage.blur(), QStringLiteral("recording-edit-blur-selected"));
    stage.player.time = 0;
    blurScreenshot(stage.blur(), QStringLiteral("recording-edit-blur-not-showing"));

    // Moving is one step and keeps the blur inside the frame.
    blurDrag(stage.blur(), overlap, overlap + QPointF(-500, 0));
    EXPECT_NEAR(stage.rectOf(1).x(), 0, 1e-9);
    EXPECT_NEAR(stage.rectOf(1).width(), 0.4, 1e-9);
    EXPECT_EQ(stage.model.undoStack.size(), 1);

    // A click on empty picture clears the selection.
    blurDrag(stage.blur(), stage.view({0.9, 0.2}), stage.view({0.9, 0.2}) + QPointF(1, 0));
    EXPECT_FALSE(stage.model.selectedBlurID().has_value());
}

TEST(RecordingBlurOverlayTest, DrawResizeStripAndLocked)
{
    BlurStage stage{RecordingEdits(10, 1)};
    EXPECT_EQ(stage.blur()->accessibleValue(), QStringLiteral("None; drag over the video to add one"));
    // Too small: nothing added.
    blurDrag(stage.blur(), stage.view({0.2, 0.2}), stage.view({0.2, 0.2}) + QPointF(3, 40));
    EXPECT_TRUE(stage.model.edits().displays[0].blurs.isEmpty());
    // Drawing beyond the video clamps to the frame.
    const QPointF start = stage.view({0.5, 0.5});
    blurMouse(stage.blur(), QEvent::MouseButtonPress, start);
    blurMouse(stage.blur(), QEvent::MouseMove, start + QPointF(600, 60));
    ASSERT_TRUE(stage.blur()->drawn().has_value());
    EXPECT_NEAR(stage.blur()->drawn()->right(), 1, 1e-9);
    blurScreenshot(stage.blur(), QStringLiteral("recording-edit-blur-drawing"));
    blurMouse(stage.blur(), QEvent::MouseButtonRelease, start + QPointF(600, 60));
    ASSERT_EQ(stage.model.edits().displays[0].blurs.size(), 1);
    EXPECT_EQ(stage.model.selectedBlurID(), 1);
    EXPECT_EQ(stage.blur()->accessibleValue(), QStringLiteral("1"));

    // A handle shrinks the blur down to 0.01 of the frame.
    const QPointF left = stage.blur()->handleFrame(RecordingRectHandle::left).center();
    blurDrag(stage.blur(), left, left + QPointF(2000, 0));
    EXPECT_NEAR(stage.rectOf(1).width(), 0.01, 1e-9);

    // The bottom strip starts nothing; a locked model changes nothing but still pauses.
    const auto steps = stage.model.undoStack.size();
    blurDrag(stage.blur(), QPointF(300, 380), QPointF(100, 300));
    EXPECT_EQ(stage.model.undoStack.size(), steps);
    stage.model.editable = false;
    const int pauses = stage.player.pauses;
    blurDrag(stage.blur(), stage.view({0.1, 0.1}), stage.view({0.3, 0.3}));
    EXPECT_EQ(stage.player.pauses, pauses + 1);
    EXPECT_EQ(stage.model.edits().displays[0].blurs.size(), 1);
}
