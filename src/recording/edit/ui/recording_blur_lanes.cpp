#include "recording/edit/ui/recording_blur_lanes.h"

#include "recording/edit/ui/recording_review_model.h"

#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <cmath>

namespace vl::recording {

double RecordingTimelineGeometry::x(double t) const
{
    if (duration <= 0)
        return 16;
    return 16 + span() * std::clamp(t, 0.0, duration) / duration;
}

namespace {
constexpr int laneHeight = 24;
QColor lanesAccent() { return QColor(10, 132, 255); }
QFont laneFont()
{
    QFont font;
    // Points of the design are device-independent pixels here.
    font.setPointSizeF(10.5 * 0.75);
    font.setWeight(QFont::Medium);
    return font;
}
} // namespace

RecordingBlurLanes::RecordingBlurLanes(RecordingReviewModeling& model, QWidget* parent)
    : QScrollArea(parent), m_model(model), m_content(new RecordingBlurLanesContent(model))
{
    setObjectName(QStringLiteral("screencast.review.blurLanes"));
    setAccessibleName(QStringLiteral("Blurs"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(m_content);
    connect(&model, &RecordingReviewModeling::changed, this, &RecordingBlurLanes::relayout);
    relayout();
}

void RecordingBlurLanes::setTimeline(const RecordingTimelineGeometry& geometry)
{
    m_content->geometry = geometry;
    relayout();
}

void RecordingBlurLanes::setEditable(bool editable)
{
    if (m_content->editable != editable)
        m_content->m_origin.reset();
    m_content->editable = editable;
    m_content->update();
}

void RecordingBlurLanes::relayout()
{
    const int count = int(m_model.selectedDisplayEdits().blurs.size());
    const int width = int(std::ceil(m_content->geometry.width));
    m_content->resize(width, count * laneHeight);
    setFixedSize(width, std::min(count, 3) * laneHeight);
    setVerticalScrollBarPolicy(count < 4 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_content->update();
}

QList<RecordingTimeRange> RecordingBlurLanes::shadedRanges() const
{
    const auto& edits = m_model.edits();
    QList<RecordingTimeRange> ranges{{std::min(0.0, edits.trim.start), std::max(0.0, edits.trim.start)},
                                     {std::min(edits.duration, edits.trim.end), std::max(edits.duration, edits.trim.end)}};
    for (const auto& cut : edits.cuts)
        if (cut.start < edits.trim.end && edits.trim.start < cut.end)
            ranges.append(cut);
    QList<RecordingTimeRange> kept;
    for (const auto& r : ranges)
        if (r.start < r.end)
            kept.append(r);
    return kept;
}

RecordingBlurLanesContent::RecordingBlurLanesContent(RecordingReviewModeling& model, QWidget* parent)
    : QWidget(parent), m_model(model)
{
    setMouseTracking(true);
}

QRectF RecordingBlurLanesContent::barRect(int index) const
{
    const auto blurs = m_model.selectedDisplayEdits().blurs;
    if (index < 0 || index >= blurs.size())
        return {};
    const auto& time = blurs[index].time;
    const double left = geometry.x(time.start);
    const double width = geometry.duration <= 0 ? 6 : std::max(geometry.x(time.end) - left, 6.0);
    return QRectF(left, index * laneHeight + 3, width, 18);
}

QString RecordingBlurLanesContent::helpText(int index) const
{
    return QStringLiteral("Blur %1: drag its ends to change when it shows").arg(index + 1);
}

QString RecordingBlurLanesContent::accessibleValue(int index) const
{
    const auto blurs = m_model.selectedDisplayEdits().blurs;
    if (index < 0 || index >= blurs.size())
        return {};
    return durationText(blurs[index].time.start) + QStringLiteral(" to ") + durationText(blurs[index].time.end);
}

std::optional<int> RecordingBlurLanesContent::barAt(const QPointF& point) const
{
    const auto count = m_model.selectedDisplayEdits().blurs.size();
    for (int i = 0; i < count; ++i)
        if (barRect(i).contains(point))
            return i;
    return std::nullopt;
}

std::optional<RecordingBlurEnd> RecordingBlurLanesContent::endAt(int index, const QPointF& point) const
{
    const QRectF bar = barRect(index);
    const double hit = std::min(bar.width() / 3, 10.0);
    if (QRectF(bar.left(), bar.top(), hit, 18).contains(point))
        return RecordingBlurEnd::start;
    if (QRectF(bar.right() - hit, bar.top(), hit, 18).contains(point))
        return RecordingBlurEnd::end;
    return std::nullopt;
}

void RecordingBlurLanesContent::selectBlur(int index)
{
    if (!m_model.canEdit())
        return;
    m_model.finishEditDrag();
    const auto blurs = m_model.selectedDisplayEdits().blurs;
    if (index < 0 || index >= blurs.size()) {
        m_model.setSelectedBlurID(std::nullopt);
        return;
    }
    m_model.setSelectedBlurID(blurs[index].id);
    if (blurs[index].strength != m_model.nextBlurStrength())
        m_model.setNextBlurStrength(blurs[index].strength);
}

void RecordingBlurLanesContent::updateDrag(double translation)
{
    if (!editable || !m_dragIndex || !m_dragEnd)
        return;
    const auto blurs = m_model.selectedDisplayEdits().blurs;
    if (*m_dragIndex >= blurs.size())
        return;
    const RecordingBlur blur = blurs[*m_dragIndex];
    if (!m_origin) {
        m_origin = blur.time;
        selectBlur(*m_dragIndex);
        m_model.beginEditDrag();
    }
    const double base = *m_dragEnd == RecordingBlurEnd::start ? m_origin->start : m_origin->end;
    const double time = base + m_model.edits().duration * translation / geometry.span();
    if (m_model.canEdit() && m_model.editsBeforeDrag()) {
        RecordingEdits edits = m_model.edits();
        edits.moveBlurEdge(blur.id, m_model.selectedDisplay(), *m_dragEnd, time);
        m_model.setEditsInPlace(edits);
    }
}

void RecordingBlurLanesContent::endDrag()
{
    m_origin.reset();
    m_dragIndex.reset();
    m_dragEnd.reset();
    m_model.finishEditDrag();
}

void RecordingBlurLanesContent::mousePressEvent(QMouseEvent* event)
{
    if (!editable || event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->position();
    const auto index = barAt(m_pressPoint);
    if (!index)
        return;
    m_dragIndex = index;
    m_dragEnd = endAt(*index, m_pressPoint);
    if (m_dragEnd)
        updateDrag(0);
}

void RecordingBlurLanesContent::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        const auto index = barAt(event->position());
        setCursor(editable && index && endAt(*index, event->position()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
        if (index)
            setToolTip(helpText(*index));
        return;
    }
    if (m_dragEnd)
        updateDrag(event->position().x() - m_pressPoint.x());
}

void RecordingBlurLanesContent::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragIndex)
        return;
    if (m_dragEnd)
        endDrag();
    else
        selectBlur(*m_dragIndex);
    m_dragIndex.reset();
}

void RecordingBlurLanesContent::hideEvent(QHideEvent* event)
{
    m_model.finishEditDrag();
    QWidget::hideEvent(event);
}

void RecordingBlurLanesContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto blurs = m_model.selectedDisplayEdits().blurs;
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    for (int i = 0; i < blurs.size(); ++i) {
        const bool selected = editable && m_model.selectedBlurID() == blurs[i].id;
        const QRectF bar = barRect(i);
        painter.setOpacity(editable ? 1 : 0.55);
        QPainterPath shape;
        shape.addRoundedRect(bar, 5, 5);
        if (selected) {
            painter.fillPath(shape, lanesAccent());
        } else {
            QColor fill = primary;
            fill.setAlphaF(0.08f);
            painter.fillPath(shape, fill);
            QColor border = primary;
            border.setAlphaF(0.13f);
            painter.setPen(QPen(border, 0.5));
            painter.drawPath(shape);
        }
        painter.save();
        painter.setClipPath(shape);
        const double padding = selected ? 14 : 8;
        double x = bar.left() + padding;
        painter.setFont(laneFont());
        const QFontMetricsF metrics(laneFont());
        // The grid mark of a blur, 8 points.
        const QColor ink = selected ? QColor(Qt::white) : primary;
        for (int gy = 0; gy < 3; ++gy)
            for (int gx = 0; gx < 3; ++gx)
                painter.fillRect(QRectF(x + gx * 2.8, bar.center().y() - 4 + gy * 2.8, 2.2, 2.2), ink);
        x += 8 + 5;
        const QString name = QStringLiteral("Blur %1").arg(i + 1);
        painter.setPen(ink);
        painter.drawText(QPointF(x, bar.center().y() + metrics.ascent() / 2 - 1), name);
        x += metrics.horizontalAdvance(name) + 5;
        QColor timeColour = selected ? QColor::fromRgbF(1, 1, 1, 0.8f) : secondary;
        painter.setPen(timeColour);
        painter.drawText(QPointF(x, bar.center().y() + metrics.ascent() / 2 - 1),
                         durationText(blurs[i].time.start) + QChar(0x2013) + durationText(blurs[i].time.end));
        painter.restore();
        if (selected) {
            const double hit = std::min(bar.width() / 3, 10.0);
            for (double centre : {bar.left() + hit / 2, bar.right() - hit / 2})
                painter.fillRect(QRectF(centre - 1.25, bar.center().y() - 5, 2.5, 10), QColor::fromRgbF(1, 1, 1, 0.85f));
        }
    }
    painter.setOpacity(1);
    // The parts of the recording that are not kept, over the bars.
    auto* lanes = qobject_cast<RecordingBlurLanes*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    if (!lanes)
        return;
    QColor shade = palette().color(QPalette::Mid);
    shade.setAlphaF(0.74f);
    for (const auto& r : lanes->shadedRanges()) {
        const double left = geometry.x(r.start);
        const double width = std::max(0.0, geometry.x(r.end) - left);
        painter.fillRect(QRectF(left, 0, width, height()), shade);
    }
}

} // namespace vl::recording
