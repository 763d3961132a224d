#pragma once

// One display's window of the screen picker: the frozen still, dimmed outside the selection or the
// window under the pointer, with the selection's size beside it, and a hint on what to do on the
// display with the pointer until a drag starts.
#include <QImage>
#include <QWidget>

class QPainter;

namespace vl::app {

class ScreenPicker;

class ScreenPickerView final : public QWidget {
    Q_OBJECT
public:
    ScreenPickerView(ScreenPicker& picker, QRect frame, QImage image);

    QRect globalFrame() const { return m_frame; }
    static QString hintText();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint global(QPointF local) const;
    void paintHint(QPainter& painter);

    ScreenPicker* m_picker;
    QRect m_frame;
    QImage m_image;
};

} // namespace vl::app
