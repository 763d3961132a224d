#pragma once
// One lane per blur of the selected display under the review timeline: a bar from the blur's
// start to its end whose ends drag in time, the parts the trim and cuts remove shaded across.
#include "recording/edit/recording_duration_text.h"
#include "recording/edit/recording_edits.h"

#include <QScrollArea>
#include <QString>
#include <optional>

namespace vl::recording {

class RecordingReviewModeling;

// The time axis of the review's trim timeline.
struct RecordingTimelineGeometry {
    double duration = 0;
    double width = 0;
    // 16 points free at each end.
    double x(double t) const;
    double span() const { return width - 32 > 1 ? width - 32 : 1; }
};

class RecordingBlurLanesContent;

class RecordingBlurLanes final : public QScrollArea {
    Q_OBJECT
public:
    RecordingBlurLanes(RecordingReviewModeling& model, QWidget* parent = nullptr);
    void setTimeline(const RecordingTimelineGeometry& geometry);
    void setEditable(bool editable);

    RecordingBlurLanesContent* content() const { return m_content; }
    // The removed ranges shaded over the lanes, in order.
    QList<RecordingTimeRange> shadedRanges() const;

private:
    void relayout();

    RecordingReviewModeling& m_model;
    RecordingBlurLanesContent* m_content = nullptr;
};

class RecordingBlurLanesContent final : public QWidget {
    Q_OBJECT
public:
    RecordingBlurLanesContent(RecordingReviewModeling& model, QWidget* parent = nullptr);
    RecordingTimelineGeometry geometry;
    bool editable = true;

    QRectF barRect(int index) const;
    QString helpText(int index) const;
    QString accessibleValue(int index) const;
    void selectBlur(int index);
    void endDrag();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateDrag(double translation);
    std::optional<int> barAt(const QPointF& point) const;
    std::optional<RecordingBlurEnd> endAt(int index, const QPointF& point) const;

    RecordingReviewModeling& m_model;
    std::optional<RecordingTimeRange> m_origin;
    std::optional<int> m_dragIndex;
    std::optional<RecordingBlurEnd> m_dragEnd;
    QPointF m_pressPoint;
    friend class RecordingBlurLanes;
};

} // namespace vl::recording
