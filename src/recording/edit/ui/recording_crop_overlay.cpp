#include "recording/edit/ui/recording_crop_overlay.h"

#include "recording/edit/ui/recording_review_model.h"

#include <QFontDatabase>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vl::recording {

namespace {
bool cropHandleIsCorner(RecordingRectHandle handle) { return isCorner(handle); }
} // namespace

RecordingCropOverlay::RecordingCropOverlay(RecordingReviewModeling& model, RecordingReviewPlaying* playback,
                                           QWidget* parent)
    : QWidget(parent), m_model(model), m_playback(playback)
{
    setObjectName(QStringLiteral("screencast.review.cropOverlay"));
    setAccessibleName(QStringLiteral("Crop"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    connect(&model, &RecordingReviewModeling::changed, this, [this] {
        setAccessibleDescription(sizeText());
        update();
    });
    setAccessibleDescription(sizeText());
}

RecordingCropOverlay::~RecordingCropOverlay()
{
    endDrag();
}

RecordingVideoOverlayGeometry RecordingCropOverlay::geometryNow() const
{
    const QSize pixels = m_model.selectedVideoPixelSize().value_or(QSize(0, 0));
    return {QSizeF(size()), m_model.visibleUnitRect(), QSizeF(pixels)};
}

QRectF RecordingCropOverlay::crop() const
{
    return m_model.selectedDisplayEdits().crop.value_or(QRectF(0, 0, 1, 1));
}

QRectF RecordingCropOverlay::cropViewRect() const
{
    return geometryNow().viewRect(crop());
}

QString RecordingCropOverlay::sizeText() const
{
    const QRect pixels = m_model.selectedCropPixels();
    return QStringLiteral("%1 \u00d7 %2 px").arg(pixels.width()).arg(pixels.height());
}

QRectF RecordingCropOverlay::handleFrame(RecordingRectHandle handle) const
{
    const QPointF centre = handlePoint(handle, cropViewRect());
    const double side = cropHandleIsCorner(handle) ? 36 : 28;
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

std::optional<RecordingRectHandle> RecordingCropOverlay::handleAt(const QPointF& point) const
{
    // Later handles lie over earlier ones.
    for (auto it = allRectHandles.rbegin(); it != allRectHandles.rend(); ++it)
        if (handleFrame(*it).contains(point))
            return *it;
    return std::nullopt;
}

bool RecordingCropOverlay::inMoveRegion(const QPointF& point) const
{
    const QRectF region = cropViewRect().intersected(overlayReach(QSizeF(size())));
    return !region.isEmpty() && region.contains(point);
}

const QRectF& RecordingCropOverlay::begin()
{
    if (!m_origin) {
        if (m_playback)
            m_playback->pause();
        m_model.beginEditDrag();
        m_origin = crop();
    }
    return *m_origin;
}

void RecordingCropOverlay::commit(const QRectF& rect)
{
    if (!m_model.canEdit() || !m_model.editsBeforeDrag())
        return;
    RecordingEdits edits = m_model.edits();
    if (edits.setCrop(rect, std::nullopt, m_model.selectedDisplay()))
        m_model.setEditsInPlace(edits);
}

void RecordingCropOverlay::change(const QPointF& translation, Qt::KeyboardModifiers modifiers)
{
    const QRectF origin = begin();
    const auto geometry = geometryNow();
    if (m_gesture == Gesture::move) {
        setCursor(Qt::ClosedHandCursor);
        commit(movedRect(origin, unitDelta(geometry, translation)));
        return;
    }
    if (translation.x() == 0 && translation.y() == 0)
        return;
    std::optional<double> locked = ratio(m_model.selectedDisplayEdits().cropAspect);
    const QSizeF pixels = geometry.pixelSize;
    if (!locked && (modifiers & Qt::ShiftModifier) && pixels.height() * origin.height() > 0)
        locked = (pixels.width() * origin.width()) / (pixels.height() * origin.height());
    QRectF result = draggedEdges(origin, m_handle, unitDelta(geometry, translation), 0.05);
    if (locked && *locked > 0 && pixels.width() > 0 && pixels.height() > 0)
        result = resizeKeepingAspect(m_handle, result, origin, *locked, 0.05, pixels.width(), pixels.height());
    commit(result);
}

void RecordingCropOverlay::endDrag()
{
    m_gesture = Gesture::none;
    if (m_origin) {
        m_origin.reset();
        m_model.finishEditDrag();
    }
}

void RecordingCropOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->position();
    if (const auto handle = handleAt(m_pressPoint)) {
        // A handle's gesture starts at the press.
        m_gesture = Gesture::resize;
        m_handle = *handle;
        change(QPointF(0, 0), event->modifiers());
    } else if (inMoveRegion(m_pressPoint)) {
        m_gesture = Gesture::pendingMove;
    }
}

void RecordingCropOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        updateHoverCursor(event->position());
        return;
    }
    const QPointF translation = event->position() - m_pressPoint;
    if (m_gesture == Gesture::pendingMove && std::hypot(translation.x(), translation.y()) >= 1)
        m_gesture = Gesture::move;
    if (m_gesture == Gesture::move || m_gesture == Gesture::resize)
        change(translation, event->modifiers());
}

void RecordingCropOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    endDrag();
    updateHoverCursor(event->position());
}

void RecordingCropOverlay::hideEvent(QHideEvent* event)
{
    endDrag();
    QWidget::hideEvent(event);
}

void RecordingCropOverlay::updateHoverCursor(const QPointF& point)
{
    if (const auto handle = handleAt(point)) {
        using H = RecordingRectHandle;
        if (cropHandleIsCorner(*handle))
            setCursor(Qt::CrossCursor);
        else if (*handle == H::left || *handle == H::right)
            setCursor(Qt::SizeHorCursor);
        else
            setCursor(Qt::SizeVerCursor);
    } else if (inMoveRegion(point)) {
        setCursor(Qt::OpenHandCursor);
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void RecordingCropOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto geometry = geometryNow();
    const QRectF video = geometry.videoFrame();
    const QRectF view = cropViewRect();

    QPainterPath dim;
    dim.setFillRule(Qt::OddEvenFill);
    dim.addRect(video);
    dim.addRect(view);
    painter.fillPath(dim, QColor::fromRgbF(0, 0, 0, 0.56f));

    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.32f), 1));
    for (int i = 1; i <= 2; ++i) {
        const double x = view.left() + view.width() * i / 3;
        const double y = view.top() + view.height() * i / 3;
        painter.drawLine(QPointF(x, view.top()), QPointF(x, view.bottom()));
        painter.drawLine(QPointF(view.left(), y), QPointF(view.right(), y));
    }
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(view);

    // Size label.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Points of the design are device-independent pixels here.
    font.setPointSizeF(11.5 * 0.75);
    font.setWeight(QFont::DemiBold);
    const QString text = sizeText();
    const double width = QFontMetricsF(font).horizontalAdvance(text) + 18;
    const QRectF label(view.left() + 10, view.top() + 10, width, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.66f));
    painter.drawRoundedRect(label, 11, 11);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(label, Qt::AlignCenter, text);

    for (auto handle : allRectHandles) {
        const QRectF frame = handleFrame(handle);
        QPainterPath path;
        if (cropHandleIsCorner(handle)) {
            using H = RecordingRectHandle;
            const double sx = handle == H::topLeft || handle == H::bottomLeft ? 1 : -1;
            const double sy = handle == H::topLeft || handle == H::topRight ? 1 : -1;
            const QPointF vertex = frame.topLeft() + QPointF(18 - 1.5 * sx, 18 - 1.5 * sy);
            path.moveTo(vertex + QPointF(20 * sx, 0));
            path.lineTo(vertex);
            path.lineTo(vertex + QPointF(0, 20 * sy));
            // Shadow first, then the mark.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.6f), 6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.drawPath(path);
            painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter.drawPath(path);
        } else {
            using H = RecordingRectHandle;
            const bool horizontal = handle == H::top || handle == H::bottom;
            const QSizeF capsule = horizontal ? QSizeF(28, 4) : QSizeF(4, 28);
            const QRectF shape(frame.center() - QPointF(capsule.width() / 2, capsule.height() / 2), capsule);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.6f));
            painter.drawRoundedRect(shape.adjusted(-1.5, -1.5, 1.5, 1.5), 3.5, 3.5);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(shape, 2, 2);
        }
    }
}

} // namespace vl::recording
