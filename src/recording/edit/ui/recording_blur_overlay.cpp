#include "recording/edit/ui/recording_blur_overlay.h"

#include "recording/edit/ui/recording_review_model.h"

#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vl::recording {

namespace {

bool showsAt(const RecordingBlur& blur, double t) { return blur.time.start <= t && t < blur.time.end; }

QColor accentColour() { return QColor(10, 132, 255); }

QFont blurLabelFont()
{
    QFont font;
    // Points of the design are device-independent pixels here.
    font.setPointSizeF(11 * 0.75);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

RecordingBlurOverlay::RecordingBlurOverlay(RecordingReviewModeling& model, RecordingReviewPlaying* playback,
                                           QWidget* parent)
    : QWidget(parent), m_model(model), m_playback(playback)
{
    setObjectName(QStringLiteral("screencast.review.blurOverlay"));
    setAccessibleName(QStringLiteral("Blurs"));
    setAttribute(Qt::WA_TranslucentBackground);
    const auto refresh = [this] {
        setAccessibleDescription(accessibleValue());
        update();
    };
    connect(&model, &RecordingReviewModeling::changed, this, refresh);
    if (playback)
        connect(playback, &RecordingReviewPlaying::recordingTimeChanged, this, refresh);
    refresh();
}

RecordingBlurOverlay::~RecordingBlurOverlay()
{
    if (m_resizeOrigin || (m_press && m_press->kind == Press::Kind::move))
        m_model.finishEditDrag();
}

QString RecordingBlurOverlay::accessibleValue() const
{
    const auto count = m_model.selectedDisplayEdits().blurs.size();
    return count ? QString::number(count) : QStringLiteral("None; drag over the video to add one");
}

RecordingVideoOverlayGeometry RecordingBlurOverlay::geometryNow() const
{
    const QSize pixels = m_model.selectedVideoPixelSize().value_or(QSize(0, 0));
    return {QSizeF(size()), m_model.visibleUnitRect(), QSizeF(pixels)};
}

double RecordingBlurOverlay::now() const { return m_playback ? m_playback->recordingTime() : 0; }

std::optional<RecordingBlur> RecordingBlurOverlay::selectedBlur() const
{
    const auto id = m_model.selectedBlurID();
    if (!id)
        return std::nullopt;
    for (const auto& blur : m_model.selectedDisplayEdits().blurs)
        if (blur.id == *id)
            return blur;
    return std::nullopt;
}

std::optional<int> RecordingBlurOverlay::hitTest(const QPointF& point) const
{
    const auto geometry = geometryNow();
    const auto blurs = m_model.selectedDisplayEdits().blurs;
    const double t = now();
    QList<RecordingBlur> candidates;
    if (const auto selected = selectedBlur())
        candidates.append(*selected);
    for (auto it = blurs.rbegin(); it != blurs.rend(); ++it)
        if (showsAt(*it, t))
            candidates.append(*it);
    for (auto it = blurs.rbegin(); it != blurs.rend(); ++it)
        if (!showsAt(*it, t))
            candidates.append(*it);
    for (const auto& blur : candidates)
        if (geometry.viewRect(blur.rect).adjusted(-3, -3, 3, 3).contains(point))
            return blur.id;
    return std::nullopt;
}

QRectF RecordingBlurOverlay::handleFrame(RecordingRectHandle handle) const
{
    const auto selected = selectedBlur();
    if (!selected)
        return {};
    const QPointF centre = handlePoint(handle, geometryNow().viewRect(selected->rect));
    return QRectF(centre.x() - 10, centre.y() - 10, 20, 20);
}

std::optional<RecordingRectHandle> RecordingBlurOverlay::handleAt(const QPointF& point) const
{
    if (!selectedBlur())
        return std::nullopt;
    for (auto it = allRectHandles.rbegin(); it != allRectHandles.rend(); ++it)
        if (handleFrame(*it).contains(point))
            return *it;
    return std::nullopt;
}

void RecordingBlurOverlay::commit(int id, const QRectF& rect)
{
    if (!m_model.canEdit() || !m_model.editsBeforeDrag())
        return;
    RecordingEdits edits = m_model.edits();
    if (edits.setBlurRect(id, m_model.selectedDisplay(), rect))
        m_model.setEditsInPlace(edits);
}

void RecordingBlurOverlay::pressChange(const QPointF& start, const QPointF& translation, const QPointF& location)
{
    const auto geometry = geometryNow();
    if (!m_press) {
        if (m_playback)
            m_playback->pause();
        const auto hit = hitTest(start);
        if (!hit) {
            m_press = Press{Press::Kind::draw, 0, geometry.unitPoint(start), {}};
        } else {
            if (m_model.canEdit()) {
                m_model.finishEditDrag();
                m_model.setSelectedBlurID(*hit);
                if (const auto selected = selectedBlur(); selected && selected->strength != m_model.nextBlurStrength())
                    m_model.setNextBlurStrength(selected->strength);
            }
            m_model.beginEditDrag();
            QRectF from;
            for (const auto& blur : m_model.selectedDisplayEdits().blurs)
                if (blur.id == *hit)
                    from = blur.rect;
            m_press = Press{Press::Kind::move, *hit, {}, from};
        }
    }
    if (m_press->kind == Press::Kind::move) {
        if (std::hypot(translation.x(), translation.y()) <= 2)
            return;
        setCursor(Qt::ClosedHandCursor);
        commit(m_press->id, movedRect(m_press->fromRect, unitDelta(geometry, translation)));
        return;
    }
    const QPointF q = geometry.unitPoint(location);
    const QPointF from = m_press->fromPoint;
    const QRectF rect(std::min(from.x(), q.x()), std::min(from.y(), q.y()), std::abs(q.x() - from.x()),
                      std::abs(q.y() - from.y()));
    m_drawn = rect.intersected(QRectF(0, 0, 1, 1));
    update();
}

void RecordingBlurOverlay::pressEnd()
{
    if (m_press && m_press->kind == Press::Kind::move) {
        m_model.finishEditDrag();
    } else if (m_press) {
        const QRectF view = m_drawn ? geometryNow().viewRect(*m_drawn) : QRectF();
        const bool tooSmall = !m_drawn || view.width() < 4 || view.height() < 4;
        if (!tooSmall) {
            m_model.addBlurFromDrag(*m_drawn);
        } else if (m_model.canEdit()) {
            m_model.finishEditDrag();
            m_model.setSelectedBlurID(std::nullopt);
        }
    }
    m_press.reset();
    m_drawn.reset();
    unsetCursor();
    update();
}

void RecordingBlurOverlay::resizeChange(const QPointF& translation)
{
    const auto selected = selectedBlur();
    if (!selected || !m_handle)
        return;
    if (!m_resizeOrigin) {
        if (m_playback)
            m_playback->pause();
        m_model.beginEditDrag();
        m_resizeOrigin = selected->rect;
    }
    commit(selected->id, draggedEdges(*m_resizeOrigin, *m_handle, unitDelta(geometryNow(), translation), 0.01));
}

void RecordingBlurOverlay::resizeEnd()
{
    if (m_resizeOrigin)
        m_model.finishEditDrag();
    m_resizeOrigin.reset();
    m_handle.reset();
}

void RecordingBlurOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->position();
    if (const auto handle = handleAt(m_pressPoint)) {
        m_handle = handle;
        resizeChange(QPointF(0, 0));
        return;
    }
    const QRectF region = geometryNow().videoFrame().intersected(overlayReach(QSizeF(size())));
    if (region.isEmpty() || !region.contains(m_pressPoint))
        return;
    m_pressing = true;
    pressChange(m_pressPoint, QPointF(0, 0), m_pressPoint);
}

void RecordingBlurOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF translation = event->position() - m_pressPoint;
    if (m_handle)
        resizeChange(translation);
    else if (m_pressing)
        pressChange(m_pressPoint, translation, event->position());
}

void RecordingBlurOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (m_handle)
        resizeEnd();
    if (m_pressing) {
        m_pressing = false;
        pressEnd();
    }
}

void RecordingBlurOverlay::hideEvent(QHideEvent* event)
{
    resizeEnd();
    m_model.finishEditDrag();
    m_press.reset();
    m_pressing = false;
    QWidget::hideEvent(event);
}

void RecordingBlurOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto geometry = geometryNow();
    const QRectF video = geometry.videoFrame();
    painter.setClipRect(video);
    const auto blurs = m_model.selectedDisplayEdits().blurs;
    const auto selectedID = m_model.selectedBlurID();
    const double t = now();
    for (qsizetype i = 0; i < blurs.size(); ++i) {
        const auto& blur = blurs[i];
        const QRectF rect = geometry.viewRect(blur.rect);
        const bool showing = showsAt(blur, t);
        const bool selected = selectedID == blur.id;
        painter.setBrush(Qt::NoBrush);
        QPen dashPen;
        if (!showing)
            dashPen.setDashPattern({5.0 / (selected ? 2 : showing ? 1 : 1.5), 4.0 / (selected ? 2 : showing ? 1 : 1.5)});
        if (selected) {
            dashPen.setColor(accentColour());
            dashPen.setWidthF(2);
            painter.setPen(dashPen);
            painter.drawRect(rect);
        } else {
            painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.3f), 1));
            painter.drawRect(rect.adjusted(-1, -1, 1, 1));
            dashPen.setColor(QColor::fromRgbF(1, 1, 1, 0.85f));
            dashPen.setWidthF(showing ? 1 : 1.5);
            painter.setPen(dashPen);
            painter.drawRect(rect);
        }
        const QString text = QStringLiteral("Blur %1").arg(i + 1);
        const QFont font = blurLabelFont();
        const double width = QFontMetricsF(font).horizontalAdvance(text) + 14;
        const QPointF at = rect.top() >= 25 ? QPointF(rect.left() - 2, rect.top() - 25) : QPointF(rect.left() - 2, rect.top() + 4);
        const QRectF label(at, QSizeF(width, 19));
        painter.setPen(Qt::NoPen);
        painter.setBrush(selected ? accentColour() : QColor::fromRgbF(0, 0, 0, 0.62f));
        painter.drawRoundedRect(label, 5, 5);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, text);
    }
    if (m_drawn) {
        const QRectF rect = geometry.viewRect(*m_drawn);
        painter.setBrush(QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.55f));
        QPen pen(Qt::white, 1);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.drawRect(rect);
    }
    painter.setClipping(false);
    if (selectedBlur()) {
        for (auto handle : allRectHandles) {
            const QRectF box(handleFrame(handle).center() - QPointF(4.5, 4.5), QSizeF(9, 9));
            painter.setPen(Qt::NoPen);
            painter.setBrush(accentColour());
            painter.drawRoundedRect(box, 2, 2);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), 1, 1);
        }
    }
}

} // namespace vl::recording
