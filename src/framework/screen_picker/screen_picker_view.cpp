#include "framework/screen_picker/screen_picker_view.h"

#include "framework/screen_picker/screen_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vl::app {

ScreenPickerView::ScreenPickerView(ScreenPicker& picker, QRect frame, QImage image)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint | Qt::Tool)
    , m_picker(&picker)
    , m_frame(frame)
    , m_image(std::move(image))
{
    setObjectName(QStringLiteral("screenPicker.display"));
    setAccessibleName(QStringLiteral("Pick an area or a window"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(frame);
}

QPoint ScreenPickerView::global(QPointF local) const
{
    return m_frame.topLeft() + local.toPoint();
}

void ScreenPickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(rect(), m_image);
    QRect bright;
    if (const auto selection = m_picker->selection())
        bright = selection->translated(-m_frame.topLeft());
    else if (const auto window = m_picker->hoveredWindow())
        bright = window->translated(-m_frame.topLeft());
    // Dim everything but the selection (or the window under the pointer).
    QRegion dim(rect());
    if (!bright.isEmpty())
        dim -= QRegion(bright);
    painter.save();
    painter.setClipRegion(dim);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    painter.restore();
    if (!m_picker->selection() && !m_picker->isPressed())
        paintHint(painter);
    if (bright.isEmpty())
        return;
    painter.setPen(QPen(QColor(255, 255, 255, 230), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(bright.adjusted(0, 0, -1, -1));
    if (!m_picker->selection())
        return;
    const QString size = QStringLiteral("%1 × %2").arg(bright.width()).arg(bright.height());
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    const QRect label = painter.fontMetrics().boundingRect(size).adjusted(-6, -3, 6, 3);
    QRect placed = label.translated(bright.right() - label.width() + 1 - label.left(), bright.bottom() + 6 - label.top());
    if (placed.bottom() > height())
        placed.moveBottom(bright.top() - 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 170));
    painter.drawRoundedRect(placed, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(placed, Qt::AlignCenter, size);
}

QString ScreenPickerView::hintText()
{
    return QStringLiteral("Drag over an area, or click a window. Esc cancels.");
}

void ScreenPickerView::paintHint(QPainter& painter)
{
    // On the display with the pointer, near its top, until a drag starts.
    if (!m_frame.contains(m_picker->pointer()))
        return;
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    const QString text = hintText();
    QRect box = painter.fontMetrics().boundingRect(text).adjusted(-14, -8, 14, 8);
    box.moveTo((width() - box.width()) / 2, 48);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 190));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

void ScreenPickerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        m_picker->cancel();
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_picker->pressed(global(event->position()));
}

void ScreenPickerView::mouseMoveEvent(QMouseEvent* event)
{
    m_picker->moved(global(event->position()));
}

void ScreenPickerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_picker->released(global(event->position()));
}

void ScreenPickerView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        m_picker->cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vl::app
