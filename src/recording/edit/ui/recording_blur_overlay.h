#pragma once
// The blurs of the selected display outlined over the review video while the blur tool is chosen,
// numbered, dashed while not showing at the player's position. A press picks a blur (the selected
// one first, then those showing, topmost first) and drags it, or on empty picture draws a new one;
// the selected blur has eight handles that resize it.
#include "recording/edit/recording_overlay_geometry.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace vl::recording {

class RecordingReviewModeling;
class RecordingReviewPlaying;

class RecordingBlurOverlay final : public QWidget {
    Q_OBJECT
public:
    RecordingBlurOverlay(RecordingReviewModeling& model, RecordingReviewPlaying* playback, QWidget* parent = nullptr);
    ~RecordingBlurOverlay() override;

    struct Press {
        enum class Kind { draw, move };
        Kind kind = Kind::draw;
        int id = 0;
        QPointF fromPoint;
        QRectF fromRect;
    };

    RecordingVideoOverlayGeometry geometryNow() const;
    // The blur under a view point, by the picking order; none on empty picture.
    std::optional<int> hitTest(const QPointF& point) const;
    QRectF handleFrame(RecordingRectHandle handle) const;
    std::optional<QRectF> drawn() const { return m_drawn; }
    QString accessibleValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double now() const;
    std::optional<RecordingBlur> selectedBlur() const;
    std::optional<RecordingRectHandle> handleAt(const QPointF& point) const;
    void pressChange(const QPointF& start, const QPointF& translation, const QPointF& location);
    void pressEnd();
    void resizeChange(const QPointF& translation);
    void resizeEnd();
    void commit(int id, const QRectF& rect);

    RecordingReviewModeling& m_model;
    QPointer<RecordingReviewPlaying> m_playback;
    std::optional<Press> m_press;
    std::optional<QRectF> m_drawn;
    std::optional<QRectF> m_resizeOrigin;
    std::optional<RecordingRectHandle> m_handle;
    bool m_pressing = false;
    QPointF m_pressPoint;
};

} // namespace vl::recording
