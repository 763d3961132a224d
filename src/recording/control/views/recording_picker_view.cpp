#include "recording/control/views/recording_picker_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vl::recording {

namespace {

const QColor pickerDim(0, 0, 0, int(0.32 * 255));
const QColor pickerAccent(53, 132, 228); // the desktop's usual selection blue

Qt::CursorShape resizeCursor(RecordingAreaEditor::Handle handle)
{
    using H = RecordingAreaEditor::Handle;
    switch (handle) {
    case H::topLeft:
    case H::bottomRight: return Qt::SizeFDiagCursor;
    case H::topRight:
    case H::bottomLeft: return Qt::SizeBDiagCursor;
    case H::top:
    case H::bottom: return Qt::SizeVerCursor;
    case H::left:
    case H::right: return Qt::SizeHorCursor;
    }
    return Qt::CrossCursor;
}

// Fitted to whole even pixels inside the display.
std::optional<QSize> pixelSize(const QRectF& r, const RecordingScreen& screen)
{
    const double scale = std::clamp(screen.scale, 1.0, 8.0);
    const QRectF onScreen = r.intersected(QRectF(0, 0, screen.frame.width(), screen.frame.height()));
    if (onScreen.isEmpty())
        return std::nullopt;
    const int w = std::max(2, int(std::round(onScreen.width() * scale)) / 2 * 2);
    const int h = std::max(2, int(std::round(onScreen.height() * scale)) / 2 * 2);
    return QSize(w, h);
}

} // namespace

QString recordingAreaSizeText(const QRectF& displayLocal, const RecordingScreen& screen)
{
    auto size = pixelSize(displayLocal, screen);
    if (!size)
        size = pixelSize(QRectF(0, 0, screen.frame.width(), screen.frame.height()), screen);
    const QSize s = size.value_or(QSize(2, 2));
    return QStringLiteral("%1 × %2").arg(s.width()).arg(s.height());
}

RecordingPickerView::RecordingPickerView(RecordingPickerModel& model, RecordingScreen screen, QImage still,
                                         std::function<void()> confirm, QWidget* parent)
    : QWidget(parent)
    , m_model(&model)
    , m_screen(std::move(screen))
    , m_still(std::move(still))
    , m_confirm(std::move(confirm))
{
    setObjectName(QStringLiteral("screencast.picker.panel"));
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    resize(m_screen.frame.size().toSize());
    stillChanged();
}

void RecordingPickerView::reopen(RecordingPickerModel& model, RecordingScreen screen, std::function<void()> confirm,
                                 const std::function<void(QImage&)>& grabStill)
{
    m_model = &model;
    m_screen = std::move(screen);
    m_confirm = std::move(confirm);
    if (grabStill)
        grabStill(m_still);
    else
        m_still = QImage();
    resize(m_screen.frame.size().toSize());
    setCursor(Qt::CrossCursor);
    stillChanged();
}

void RecordingPickerView::park()
{
    m_model = nullptr;
    m_confirm = nullptr;
    if (m_bar)
        m_bar->deleteLater();
    m_bar = nullptr;
}

void RecordingPickerView::stillChanged()
{
    m_dimmedFresh = false;
    // The still covers the whole panel: filling a screen-sized background first would only be
    // painted over (a tenth of the time to a shown picker on a 1080p screen).
    setAttribute(Qt::WA_OpaquePaintEvent, !m_still.isNull());
}

void dimPickerStill(const QImage& still, QImage& dimmed)
{
    if (dimmed.size() != still.size() || dimmed.format() != QImage::Format_RGB32)
        dimmed = QImage(still.size(), QImage::Format_RGB32);
    // The shade is black at pickerDim's alpha: each channel keeps (255 - alpha) / 255 of itself.
    // Two channels at a time in one 32-bit word, rounded as the painter rounds a source-over blend.
    const quint32 keep = quint32(255 - pickerDim.alpha());
    const int width = still.width();
    for (int y = 0; y < still.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(still.constScanLine(y));
        auto* to = reinterpret_cast<quint32*>(dimmed.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const quint32 p = from[x];
            quint32 rb = (p & 0x00ff00ffu) * keep;
            quint32 g = ((p >> 8) & 0x000000ffu) * keep;
            rb = ((rb + ((rb >> 8) & 0x00ff00ffu) + 0x00800080u) >> 8) & 0x00ff00ffu;
            g = ((g + (g >> 8) + 0x80u) >> 8) & 0xffu;
            to[x] = 0xff000000u | rb | (g << 8);
        }
    }
}

void RecordingPickerView::setBar(QWidget* bar)
{
    m_bar = bar;
    refreshBarFrame();
}

QPointF RecordingPickerView::toGlobal(QPointF local) const
{
    return QPointF(minX(m_screen.frame) + local.x(), maxY(m_screen.frame) - local.y());
}

QRectF RecordingPickerView::toLocal(const QRectF& g) const
{
    return QRectF(minX(g) - minX(m_screen.frame), maxY(m_screen.frame) - maxY(g), g.width(), g.height());
}

void RecordingPickerView::refreshBarFrame()
{
    if (!m_model || !m_bar || m_bar->isHidden())
        return;
    const QRectF local(m_bar->geometry());
    m_model->barFrame = QRectF(toGlobal(local.bottomLeft()), local.size());
}

void RecordingPickerView::updateCursor(QPointF local)
{
    if (!m_model)
        return;
    if (m_bar && !m_bar->isHidden() && m_bar->geometry().contains(local.toPoint())) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    if (m_model->target() != RecordingPickerTarget::area) {
        setCursor(Qt::PointingHandCursor);
        return;
    }
    const auto& editor = m_model->areaEditor();
    if (!editor || editor->gesture || editor->bounds != m_screen.frame || !editor->rect) {
        if (!editor || !editor->gesture)
            setCursor(Qt::CrossCursor);
        return;
    }
    const QPointF p = toGlobal(local);
    if (const auto handle = editor->handleAt(p))
        setCursor(resizeCursor(*handle));
    else
        setCursor(containsHalfOpen(*editor->rect, p) ? Qt::OpenHandCursor : Qt::CrossCursor);
}

void RecordingPickerView::press(QMouseEvent* event, int clickCount)
{
    if (!m_model || event->button() != Qt::LeftButton)
        return;
    refreshBarFrame();
    if (m_model->press(m_screen, clickCount, toGlobal(event->position())) && m_confirm)
        m_confirm();
}

void RecordingPickerView::mousePressEvent(QMouseEvent* event) { press(event, 1); }
void RecordingPickerView::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

void RecordingPickerView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_model)
        return;
    if (event->buttons() & Qt::LeftButton) {
        m_model->drag(toGlobal(event->position()));
        return;
    }
    refreshBarFrame();
    m_model->hover(toGlobal(event->position()));
    updateCursor(event->position());
}

void RecordingPickerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_model || event->button() != Qt::LeftButton)
        return;
    m_model->release();
    updateCursor(event->position());
}

void RecordingPickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool stillFits = !m_still.isNull() && m_still.size() == size();
    if (!m_still.isNull() && (!stillFits || !m_model))
        painter.drawImage(rect(), m_still);
    if (!m_model)
        return;
    const QRectF bounds(rect());
    // A cut-out shows the still undimmed.
    const auto dimExcept = [&](const std::optional<QRectF>& hole) {
        if (stillFits) {
            if (!m_dimmedFresh) {
                if (m_still.format() == QImage::Format_RGB32) {
                    dimPickerStill(m_still, m_dimmed);
                } else {
                    m_dimmed = m_still.convertToFormat(QImage::Format_RGB32);
                    QPainter shade(&m_dimmed);
                    shade.fillRect(m_dimmed.rect(), pickerDim);
                }
                m_dimmedFresh = true;
            }
            painter.drawImage(QPoint(0, 0), m_dimmed);
            if (hole) {
                const QRect clear = hole->toAlignedRect() & rect();
                if (!clear.isEmpty())
                    painter.drawImage(clear.topLeft(), m_still, clear);
            }
            return;
        }
        QPainterPath dim;
        dim.addRect(bounds);
        if (hole) {
            QPainterPath cut;
            cut.addRect(*hole);
            dim = dim.subtracted(cut);
        }
        painter.fillPath(dim, pickerDim);
    };

    switch (m_model->target()) {
    case RecordingPickerTarget::area: {
        const auto& editor = m_model->areaEditor();
        if (!editor || !editor->rect || editor->bounds != m_screen.frame) {
            dimExcept(std::nullopt);
            return;
        }
        const QRectF r = toLocal(*editor->rect);
        dimExcept(r);
        QPen outline(Qt::white, 1.5);
        if (editor->isDrawing())
            outline.setDashPattern({6 / 1.5, 4 / 1.5});
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(r);
        if (!editor->isDrawing()) {
            painter.setPen(QPen(QColor(128, 128, 128, 128), 0.5));
            painter.setBrush(Qt::white);
            for (const auto& [handle, frame] : editor->handleFrames())
                painter.drawEllipse(toLocal(frame));
        }
        // The size label, below the area or above it near the bottom, kept inside the screen.
        const QString text = recordingAreaSizeText(r, m_screen);
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        const QSizeF textSize = painter.fontMetrics().size(Qt::TextSingleLine, text);
        const QSizeF box(textSize.width() + 16, textSize.height() + 8);
        double x = r.center().x() - box.width() / 2;
        x = std::max(bounds.left() + 4, std::min(x, bounds.right() - box.width() - 4));
        double y = r.bottom() + 8;
        if (y + box.height() > bounds.bottom() - 4)
            y = std::max(bounds.top() + 4, r.top() - box.height() - 8);
        const QRectF label(QPointF(x, y), box);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(0.72 * 255)));
        painter.drawRoundedRect(label, 6, 6);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, text);
        return;
    }
    case RecordingPickerTarget::window: {
        const auto selected = m_model->selectedWindow();
        const auto hovered = m_model->hoveredWindow();
        const auto frameOf = [&](quint32 window) -> std::optional<QRectF> {
            const auto global = m_model->windowFrame(window);
            if (!global)
                return std::nullopt;
            const QRectF clipped = toLocal(*global).intersected(bounds);
            return clipped.isEmpty() ? std::nullopt : std::optional<QRectF>(clipped);
        };
        const auto selectedFrame = selected ? frameOf(*selected) : std::nullopt;
        const auto hoveredFrame = hovered && hovered != selected ? frameOf(*hovered) : std::nullopt;
        dimExcept(selectedFrame ? selectedFrame : (selected ? std::nullopt : hoveredFrame));
        if (hoveredFrame) {
            QPen dashed(QColor(pickerAccent.red(), pickerAccent.green(), pickerAccent.blue(), 204), 2);
            dashed.setDashPattern({4, 2.5});
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(hoveredFrame->adjusted(1, 1, -1, -1));
        }
        if (selectedFrame) {
            painter.setPen(QPen(pickerAccent, 4));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(selectedFrame->adjusted(2, 2, -2, -2));
        }
        return;
    }
    case RecordingPickerTarget::screen: {
        const auto preview = m_model->previewedScreens();
        const bool lit = preview ? (preview->kind == RecordingScreenPreview::Kind::all || preview->display == m_screen.id)
                                 : m_model->isScreenSelected(m_screen);
        if (!lit) {
            dimExcept(std::nullopt);
            return;
        }
        if (stillFits)
            painter.drawImage(QPoint(0, 0), m_still);
        QColor wash = pickerAccent;
        wash.setAlphaF(0.12);
        painter.fillRect(bounds, wash);
        painter.setPen(QPen(pickerAccent, 6));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(bounds.adjusted(3, 3, -3, -3));
        return;
    }
    }
}

} // namespace vl::recording
