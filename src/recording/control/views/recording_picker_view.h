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
    QImage m_still;
    // The still under the dimming, made on first use: a drag step then copies two pictures instead
    // of blending a shade over the whole screen.
    QImage m_dimmed;
    std::function<void()> m_confirm;
    QPointer<QWidget> m_bar;
};

// The text of an area's size in pixels, even and at least 2 on each side.
QString recordingAreaSizeText(const QRectF& displayLocal, const RecordingScreen& screen);

} // namespace vl::recording
