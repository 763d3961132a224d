#include "common/test_support.h"
#include "recording/edit/ui/recording_crop_overlay.h"
#include "recording/edit/ui/recording_edit_overlay.h"
#include "simple_review_model.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

using vl::recording::RecordingCropAspect;
using vl::recording::RecordingCropOverlay;
using vl::recording::RecordingEditOverlay;
using vl::recording::RecordingEditTool;
using vl::recording::RecordingEdits;
using vl::recording::RecordingRectHandle;
using vl::recording::testing::FakePlayer;
using vl::recording::testing::SimpleReviewModel;

namespace {

void cropMouse(QWidget* widget, QEvent::Type type, QPointF point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, widget->mapToGlobal(point), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void cropDrag(QWidget* widget, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    cropMouse(widget, QEvent::MouseButtonPress, from, modifiers);
    for (int i = 1; i <= 4; ++i)
        cropMouse(widget, QEvent::MouseMove, from + (to - from) * (i / 4.0), modifiers);
    cropMouse(widget, QEvent::MouseButtonRelease, to, modifiers);
}

struct CropStage {
    SimpleReviewModel model;
    FakePlayer player;
    RecordingEditOverlay overlay;
    explicit CropStage(RecordingEdits edits, std::optional<QSize> pixels = QSize(1920, 1080))
        : model(std::move(edits), pixels), overlay(model, &player)
    {
        model.currentTool = RecordingEditTool::crop;
        Q_EMIT model.changed();
        overlay.resize(800, 400);
        overlay.show();
    }
    RecordingCropOverlay* crop() const { return qobject_cast<RecordingCropOverlay*>(overlay.currentOverlay()); }
    QPointF handle(RecordingRectHandle h) const { return crop()->handleFrame(h).center(); }
    std::optional<QRectF> stored() const { return model.edits().displays[0].crop; }
};

// The overlay over a stand-in video frame, as the review window shows it.
void cropScreenshot(RecordingCropOverlay* crop, const QString& name)
{
    QImage image(crop->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 30, 30));
    QPainter painter(&image);
    const QRectF video = crop->geometryNow().videoFrame();
    QLinearGradient gradient(video.topLeft(), video.bottomRight());
    gradient.setColorAt(0, QColor(40, 120, 200));
    gradient.setColorAt(1, QColor(230, 160, 60));
    painter.fillRect(video, gradient);
    painter.setPen(QColor(255, 255, 255, 90));
    for (double x = video.left(); x < video.right(); x += 24)
        painter.drawLine(QPointF(x, video.top()), QPointF(x, video.bottom()));
    crop->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    image.save(vl::test::screenshotPath(name));
}

void expectCropNear(const std::optional<QRectF>& a, const QRectF& b)
{
    ASSERT_TRUE(a.has_value());
    EXPECT_NEAR(a->x(), b.x(), 1e-6);
    EXPECT_NEAR(a->y(), b.y(), 1e-6);
    EXPECT_NEAR(a->width(), b.width(), 1e-6);
    EXPECT_NEAR(a->height(), b.height(), 1e-6);
}

} // namespace

TEST(RecordingCropOverlayTest, WholeFrameHandlesClicksAndMinimumSize)
{
    CropStage stage{RecordingEdits(10, 1)};
    ASSERT_NE(stage.crop(), nullptr);
    EXPECT_EQ(stage.crop()->sizeText(), QStringLiteral("1920 \u00d7 1080 px"));
    EXPECT_NEAR(stage.crop()->cropViewRect().left(), 44.444, 1e-3);
    cropScreenshot(stage.crop(), QStringLiteral("recording-edit-crop-none"));

    // A bare click on a handle pauses the player and leaves no undo step.
    cropMouse(stage.crop(), QEvent::MouseButtonPress, stage.handle(RecordingRectHandle::left));
    cropMouse(stage.crop(), QEvent::MouseButtonRelease, stage.handle(RecordingRectHandle::left));
    EXPECT_EQ(stage.player.pauses, 1);
    EXPECT_TRUE(stage.model.undoStack.isEmpty());

    // The left edge stops 0.05 before the right one.
    cropDrag(stage.crop(), stage.handle(RecordingRectHandle::left), QPointF(2000, 200));
    expectCropNear(stage.stored(), QRectF(0.95, 0, 0.05, 1));
    EXPECT_EQ(stage.model.undoStack.size(), 1);

    // Back to the whole frame: no crop again.
    cropDrag(stage.crop(), stage.handle(RecordingRectHandle::left), QPointF(-500, 200));
    EXPECT_FALSE(stage.stored().has_value());
    EXPECT_EQ(stage.model.undoStack.size(), 2);
}

TEST(RecordingCropOverlayTest, MoveStripShiftAndAspect)
{
    RecordingEdits edits(10, 1);
    edits.setCrop(QRectF(0.1, 0.1, 0.4, 0.4), std::nullopt, 0);
    CropStage stage{edits};
    const QRectF view = stage.crop()->cropViewRect();
    // Moving against the frame's edge keeps the size.
    cropDrag(stage.crop(), view.center(), view.center() + QPointF(-400, -400));
    expectCropNear(stage.stored(), QRectF(0, 0, 0.4, 0.4));
    EXPECT_EQ(stage.model.undoStack.size(), 1);
    // A drag that ends where it began leaves no step.
    const QPointF centre = stage.crop()->cropViewRect().center();
    cropDrag(stage.crop(), centre, centre + QPointF(30, 0));
    cropDrag(stage.crop(), centre + QPointF(0, 0), centre);
    EXPECT_EQ(stage.model.undoStack.size(), 2);

    // The bottom 56-point strip never starts a move.
    RecordingEdits low(10, 1);
    low.setCrop(QRectF(0.2, 0.5, 0.5, 0.5), std::nullopt, 0);
    CropStage strip{low};
    const QPointF inStrip(strip.crop()->cropViewRect().center().x(), 380);
    cropDrag(strip.crop(), inStrip, inStrip + QPointF(-100, -100));
    expectCropNear(strip.stored(), QRectF(0.2, 0.5, 0.5, 0.5));
    EXPECT_TRUE(strip.model.undoStack.isEmpty());
    // A handle in the strip still resizes.
    cropDrag(strip.crop(), strip.handle(RecordingRectHandle::bottom), strip.handle(RecordingRectHandle::bottom) + QPointF(0, -100));
    EXPECT_LT(strip.stored()->height(), 0.5);

    // Shift with the free aspect keeps the proportion the crop had in pixels.
    RecordingEdits free(10, 1);
    free.setCrop(QRectF(0.1, 0.1, 0.3, 0.4), std::nullopt, 0);
    CropStage shift{free};
    cropDrag(shift.crop(), shift.handle(RecordingRectHandle::bottomRight),
             shift.handle(RecordingRectHandle::bottomRight) + QPointF(120, 10), Qt::ShiftModifier);
    const QRectF shifted = *shift.stored();
    EXPECT_NEAR((1920 * shifted.width()) / (1080 * shifted.height()), (1920 * 0.3) / (1080 * 0.4), 1e-6);
    EXPECT_GT(shifted.width(), 0.3);
    cropScreenshot(shift.crop(), QStringLiteral("recording-edit-crop-shift"));

    // 16:9: dragging the top edge changes the width too.
    RecordingEdits wide(10, 1);
    wide.setCrop(QRectF(0.2, 0.2, 0.5, 0.5), RecordingCropAspect::widescreen, 0);
    CropStage aspect{wide};
    cropDrag(aspect.crop(), aspect.handle(RecordingRectHandle::top), aspect.handle(RecordingRectHandle::top) + QPointF(0, -40));
    const QRectF widened = *aspect.stored();
    EXPECT_GT(widened.width(), 0.5);
    EXPECT_NEAR((1920 * widened.width()) / (1080 * widened.height()), 16.0 / 9.0, 1e-6);
    cropScreenshot(aspect.crop(), QStringLiteral("recording-edit-crop-16x9"));
}

TEST(RecordingCropOverlayTest, LockedModelAndToolSwitch)
{
    RecordingEdits edits(10, 1);
    edits.setCrop(QRectF(0.1, 0.1, 0.4, 0.4), std::nullopt, 0);
    CropStage stage{edits};
    stage.model.editable = false;
    const QPointF centre = stage.crop()->cropViewRect().center();
    cropDrag(stage.crop(), centre, centre + QPointF(50, 50));
    EXPECT_EQ(stage.player.pauses, 1);
    expectCropNear(stage.stored(), QRectF(0.1, 0.1, 0.4, 0.4));
    EXPECT_TRUE(stage.model.undoStack.isEmpty());

    // Switching the tool in the middle of a drag ends it as one step.
    stage.model.editable = true;
    cropMouse(stage.crop(), QEvent::MouseButtonPress, centre);
    cropMouse(stage.crop(), QEvent::MouseMove, centre + QPointF(40, 0));
    stage.model.currentTool = RecordingEditTool::trim;
    Q_EMIT stage.model.changed();
    EXPECT_EQ(stage.overlay.currentOverlay(), nullptr);
    EXPECT_EQ(stage.model.undoStack.size(), 1);
    EXPECT_FALSE(stage.model.editsBeforeDrag().has_value());

    // Without a video the whole area is the picture and no aspect lock applies.
    CropStage novideo{RecordingEdits(10, 1), std::nullopt};
    EXPECT_EQ(novideo.crop()->cropViewRect(), QRectF(0, 0, 800, 400));
    EXPECT_EQ(novideo.crop()->sizeText(), QStringLiteral("0 \u00d7 0 px"));
}
