#pragma once
// The strip under the review player while the trim or blur tool is chosen: the time ruler, the
// filmstrip of the shown display, the trim with the removed parts shaded, every cut hatched, the
// playhead; with the trim tool the yellow trim frame with two handles, time pills, selecting a
// section, the pill that cuts it and pills that bring cuts back; with the blur tool the blur lanes
// and scrubbing. Times are seconds of the recording as recorded; lengths are device-independent
// pixels. The ruler is drawn once into a cached pixmap per width and length.
#include "recording/edit/ui/recording_blur_lanes.h"
#include "recording/edit/recording_edits.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vl::recording {

class RecordingReviewModel;
class RecordingReviewPlayback;

// The time at a horizontal position of the timeline, within 0...duration.
double timelineTimeForX(const RecordingTimelineGeometry& geometry, double x);
// The ruler's major step in seconds for a minimum spacing in points.
double timelineTickStep(const RecordingTimelineGeometry& geometry, double minimumSpacing = 70);

struct RecordingRulerTick {
    double time = 0;
    double x = 0;
    bool major = false;
    // Major ticks not too near the end carry their time.
    std::optional<QString> label;
};
// Every tick of the ruler, a fifth of the step apart; none for a length of 0.
QList<RecordingRulerTick> timelineRulerTicks(const RecordingTimelineGeometry& geometry);

// 104, or 100 + 24 per blur lane (at most three) when the shown display has blurs.
int timelineHeight(int blurCount);

// A small rounded label of the timeline: the trim times, the cut button, a cut's restore button.
class RecordingTimelinePill final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { trim, cut, restore };
    RecordingTimelinePill(const QString& text, Style style, QWidget* parent = nullptr);
    Style style() const { return m_style; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
};

class RecordingTrimHandle;

class RecordingTrimTimeline final : public QWidget {
    Q_OBJECT
public:
    RecordingTrimTimeline(RecordingReviewModel& model, RecordingReviewPlayback* playback, QWidget* parent = nullptr);

    RecordingTimelineGeometry geometry() const;
    // Child views, for tests and accessibility.
    RecordingTrimHandle* startHandle() const { return m_startHandle; }
    RecordingTrimHandle* endHandle() const { return m_endHandle; }
    QList<RecordingTimelinePill*> pills() const;
    RecordingBlurLanes* blurLanes() const { return m_lanes; }
    QRect playheadRect() const;
    // How many times the ruler was drawn into its pixmap.
    int rulerDraws() const { return m_rulerDraws; }
    // The ruler's labels as last drawn (widget coordinates): those under a pill are left out.
    const QList<std::pair<QRectF, QString>>& rulerLabels() const { return m_rulerLabels; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Gesture { none, startHandle, endHandle, select, scrub, ruler };
    void refresh();
    void layoutChildren();
    void rebuildPills();
    void paintRuler(QPainter& painter);
    void paintTrack(QPainter& painter);
    void dragHandle(bool start, double x);
    void endHandleDrag(bool start);
    QRectF trackRect() const;

    RecordingReviewModel& m_model;
    QPointer<RecordingReviewPlayback> m_playback;
    RecordingTrimHandle* m_startHandle = nullptr;
    RecordingTrimHandle* m_endHandle = nullptr;
    RecordingBlurLanes* m_lanes = nullptr;
    QWidget* m_playhead = nullptr;
    QList<QPointer<RecordingTimelinePill>> m_pills;
    QPixmap m_ruler;
    QPixmap m_strip;
    QString m_stripKey;
    QString m_rulerKey;
    int m_rulerDraws = 0;
    QList<std::pair<QRectF, QString>> m_rulerLabels;
    Gesture m_gesture = Gesture::none;
    QPointF m_pressAt;
    std::optional<double> m_selectionStart;
    QString m_pillsKey;

    friend class RecordingTrimHandle;
};

// A trim handle: drags the trim's edge; for assistive technology an adjustable value (its time)
// that steps by a second.
class RecordingTrimHandle final : public QWidget {
    Q_OBJECT
public:
    RecordingTrimHandle(RecordingTrimTimeline& timeline, bool isStart);
    bool isStart() const { return m_isStart; }
    QString valueText() const;
    double value() const;
    // Moves the edge by whole seconds (the adjustable element's increment and decrement).
    void nudge(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RecordingTrimTimeline& m_timeline;
    bool m_isStart;
};

} // namespace vl::recording
