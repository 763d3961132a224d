#pragma once
// The crop of the selected display drawn over the review video while the crop tool is chosen:
// the frame outside it dimmed, a border, thirds lines, eight handles and its size in pixels. A drag
// inside it moves it, a handle resizes it (keeping the chosen aspect, or with Shift the aspect it
// had); every drag is one undo step of the review model.
#include "recording/edit/recording_overlay_geometry.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace vl::recording {

class RecordingReviewModeling;
class RecordingReviewPlaying;

class RecordingCropOverlay final : public QWidget {
    Q_OBJECT
public:
    RecordingCropOverlay(RecordingReviewModeling& model, RecordingReviewPlaying* playback, QWidget* parent = nullptr);
    ~RecordingCropOverlay() override;

    RecordingVideoOverlayGeometry geometryNow() const;
    QRectF crop() const;
    QRectF cropViewRect() const;
    QString sizeText() const;
    // The hit frame of a handle in overlay points (36 for corners, 28 for edges).
    QRectF handleFrame(RecordingRectHandle handle) const;
    // Closes an open drag (the overlay leaving the screen).
    void endDrag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::optional<RecordingRectHandle> handleAt(const QPointF& point) const;
    bool inMoveRegion(const QPointF& point) const;
    const QRectF& begin();
    void commit(const QRectF& rect);
    void change(const QPointF& translation, Qt::KeyboardModifiers modifiers);
    void updateHoverCursor(const QPointF& point);

    RecordingReviewModeling& m_model;
    QPointer<RecordingReviewPlaying> m_playback;
    // The crop when the drag began.
    std::optional<QRectF> m_origin;
    enum class Gesture { none, pendingMove, move, resize };
    Gesture m_gesture = Gesture::none;
    RecordingRectHandle m_handle = RecordingRectHandle::topLeft;
    QPointF m_pressPoint;
};

} // namespace vl::recording
