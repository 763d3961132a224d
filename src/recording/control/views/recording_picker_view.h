#pragma once

// One screen's panel of the recording picker: the screen's still under the picker's look (dimmed,
// with the hovered or chosen window cut out, the chosen screen lit, or the area being drawn with its
// handles and its size), turning the pointer into calls on the shared RecordingPickerModel. The
// model works in global y-up points; this widget meets it at the Qt edge (top-left, y down).
#include "recording/control/recording_picker_model.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vl::recording {

class RecordingPickerView final : public QWidget {
    Q_OBJECT
public:
    RecordingPickerView(RecordingPickerModel& model, RecordingScreen screen, QImage still,
                        std::function<void()> confirm, QWidget* parent = nullptr);

    const RecordingScreen& screen() const { return m_screen; }
    const QImage& still() const { return m_still; }
    // A kept panel opened for the next picker: `grabStill` fills the panel's own still in place
    // (a screen-sized buffer reused from the last picker, so nothing is allocated or faulted in).
    void reopen(RecordingPickerModel& model, RecordingScreen screen, std::function<void()> confirm,
                const std::function<void(QImage&)>& grabStill);
    // The picker closed: the panel lets go of its model and bar and keeps its buffers for the next.
    void park();
    // The picker bar, on the pointer's screen only; clicks on it are not picks.
    void setBar(QWidget* bar);

    // Between this panel's coordinates and the model's global y-up points.
    QPointF toGlobal(QPointF local) const;
    QRectF toLocal(const QRectF& global) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refreshBarFrame();
    void updateCursor(QPointF local);
    void press(QMouseEvent* event, int clickCount);

    QPointer<RecordingPickerModel> m_model;
    RecordingScreen m_screen;
    void stillChanged();

    QImage m_still;
    // The still under the dimming, made on first use: a drag step then copies two pictures instead
    // of blending a shade over the whole screen. Its buffer outlives the still it was made from.
    QImage m_dimmed;
    bool m_dimmedFresh = false;
    std::function<void()> m_confirm;
    QPointer<QWidget> m_bar;
};

// The still under the picker's shade, in one pass into `dimmed` (its buffer reused when it holds the
// size). Format_RGB32 stills only.
void dimPickerStill(const QImage& still, QImage& dimmed);

// The text of an area's size in pixels, even and at least 2 on each side.
QString recordingAreaSizeText(const QRectF& displayLocal, const RecordingScreen& screen);

} // namespace vl::recording
