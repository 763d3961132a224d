#pragma once

// The small dark tools panel shown beside the control bar while drawing is on: the four tools, the
// five colours, whether new marks fade or stay, Undo and Clear. It reads and sets the overlays'
// style. The panel takes clicks but never the keyboard. Main thread only.
#include "recording/control/recording_drawing.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QPushButton;

namespace vl::recording {

class RecordingOverlays;

class RecordingDrawingToolbar final : public QWidget {
    Q_OBJECT
public:
    RecordingDrawingToolbar(RecordingOverlays& overlays, bool ordersPanelIn);

    void setShowing(bool showing);
    bool isShowing() const { return m_isShowing; }
    void refresh();
    QPushButton* button(const QString& identifier) const;
    // Where the panel goes (global y-up): above the bar (below it when there is no room above),
    // else centred 80 points above the bottom of the work area; always inside the work area.
    static QPointF toolbarOrigin(const std::optional<QRectF>& bar, QSizeF size, const QRectF& visibleFrame);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<RecordingOverlays> m_overlays;
    bool m_ordersPanelIn;
    bool m_isShowing = false;
};

} // namespace vl::recording
