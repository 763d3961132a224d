#include "recording/control/recording_drawing.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vl::recording {

namespace {

template <class E, size_t N>
std::optional<E> fromText(const std::array<E, N>& all, QStringView text)
{
    for (E value : all)
        if (toString(value) == text)
            return value;
    return std::nullopt;
}

QRectF spannedRect(QPointF a, QPointF b)
{
    return QRectF(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(a.x() - b.x()), std::abs(a.y() - b.y()));
}

QRectF pointsBounds(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return {};
    double x0 = points.first().x(), x1 = x0, y0 = points.first().y(), y1 = y0;
    for (const QPointF& p : points) {
        x0 = std::min(x0, p.x()), x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y()), y1 = std::max(y1, p.y());
    }
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

QRectF outset(const QRectF& r, double by) { return r.adjusted(-by, -by, by, by); }

constexpr double fadeStart = 3.0;
constexpr double fadeEnd = 3.5;

void strokePolyline(QPainter& painter, const QList<QPointF>& points, const QColor& color, double width)
{
    if (points.size() < 2)
        return;
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(points.constData(), int(points.size()));
}

} // namespace

QString toString(RecordingDrawingTool tool)
{
    switch (tool) {
    case RecordingDrawingTool::pen: return QStringLiteral("pen");
    case RecordingDrawingTool::arrow: return QStringLiteral("arrow");
    case RecordingDrawingTool::highlighter: return QStringLiteral("highlighter");
    case RecordingDrawingTool::rectangle: return QStringLiteral("rectangle");
    }
    return {};
}

QString toString(RecordingDrawingColor color)
{
    switch (color) {
    case RecordingDrawingColor::red: return QStringLiteral("red");
    case RecordingDrawingColor::yellow: return QStringLiteral("yellow");
    case RecordingDrawingColor::green: return QStringLiteral("green");
    case RecordingDrawingColor::blue: return QStringLiteral("blue");
    case RecordingDrawingColor::white: return QStringLiteral("white");
    }
    return {};
}

QString toString(RecordingMarkLifetime lifetime)
{
    return lifetime == RecordingMarkLifetime::fades ? QStringLiteral("fades") : QStringLiteral("stays");
}

std::optional<RecordingDrawingTool> recordingDrawingToolFromString(QStringView text)
{
    return fromText(allRecordingDrawingTools, text);
}
std::optional<RecordingDrawingColor> recordingDrawingColorFromString(QStringView text)
{
    return fromText(allRecordingDrawingColors, text);
}
std::optional<RecordingMarkLifetime> recordingMarkLifetimeFromString(QStringView text)
{
    return fromText(allRecordingMarkLifetimes, text);
}

QColor systemColor(RecordingDrawingColor color)
{
    switch (color) {
    case RecordingDrawingColor::red: return QColor(255, 59, 48);
    case RecordingDrawingColor::yellow: return QColor(255, 204, 0);
    case RecordingDrawingColor::green: return QColor(40, 205, 65);
    case RecordingDrawingColor::blue: return QColor(0, 122, 255);
    case RecordingDrawingColor::white: return QColor(255, 255, 255);
    }
    return Qt::white;
}

QRectF RecordingMark::bounds() const
{
    if (const auto* pen = std::get_if<Pen>(&kind))
        return pen->points.isEmpty() ? QRectF() : outset(pointsBounds(pen->points), 4);
    if (const auto* highlighter = std::get_if<Highlighter>(&kind))
        return highlighter->points.isEmpty() ? QRectF() : outset(pointsBounds(highlighter->points), 11);
    if (const auto* arrow = std::get_if<Arrow>(&kind))
        return outset(spannedRect(arrow->start, arrow->end), 22);
    const auto& rectangle = std::get<Rectangle>(kind);
    return outset(spannedRect(rectangle.from, rectangle.to), 4);
}

bool RecordingMark::isWorthKeeping() const
{
    if (const auto* pen = std::get_if<Pen>(&kind))
        return pen->points.size() >= 2;
    if (const auto* highlighter = std::get_if<Highlighter>(&kind))
        return highlighter->points.size() >= 2;
    if (const auto* arrow = std::get_if<Arrow>(&kind))
        return std::hypot(arrow->end.x() - arrow->start.x(), arrow->end.y() - arrow->start.y()) >= 6;
    const auto& rectangle = std::get<Rectangle>(kind);
    const QRectF r = spannedRect(rectangle.from, rectangle.to);
    return r.width() >= 3 && r.height() >= 3;
}

double RecordingMark::opacity(double now) const
{
    if (lifetime != RecordingMarkLifetime::fades || !finishedAt)
        return 1;
    const double age = now - *finishedAt;
    if (age <= fadeStart)
        return 1;
    if (age < fadeEnd)
        return 1 - (age - fadeStart) * 2;
    return 0;
}

void RecordingMark::draw(QPainter& painter, double opacity) const
{
    const QRectF area = bounds();
    if (!(opacity > 0) || !std::isfinite(opacity) || area.isNull())
        return;
    const QColor color = systemColor(this->color);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Below full opacity the mark is drawn whole into a layer first, so that where a stroke crosses
    // itself it does not darken.
    QImage layer;
    QPainter* target = &painter;
    std::optional<QPainter> layerPainter;
    if (opacity < 1) {
        layer = QImage(area.size().toSize() + QSize(2, 2), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        layerPainter.emplace(&layer);
        layerPainter->setRenderHint(QPainter::Antialiasing);
        layerPainter->translate(-area.topLeft() + QPointF(1, 1));
        target = &*layerPainter;
    }
    if (const auto* pen = std::get_if<Pen>(&kind)) {
        strokePolyline(*target, pen->points, color, 4);
    } else if (const auto* highlighter = std::get_if<Highlighter>(&kind)) {
        QColor translucent = color;
        translucent.setAlphaF(0.35);
        strokePolyline(*target, highlighter->points, translucent, 18);
    } else if (const auto* arrow = std::get_if<Arrow>(&kind)) {
        const QPointF v = arrow->end - arrow->start;
        const double length = std::hypot(v.x(), v.y());
        if (length > 0) {
            const double h = std::min(0.7 * length, 9 * std::sqrt(3.0));
            target->setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            target->drawLine(arrow->start, arrow->end - v / length * h);
            const double theta = std::atan2(v.y(), v.x());
            QPainterPath head;
            head.moveTo(arrow->end);
            head.lineTo(arrow->end - 18 * QPointF(std::cos(theta - M_PI / 6), std::sin(theta - M_PI / 6)));
            head.lineTo(arrow->end - 18 * QPointF(std::cos(theta + M_PI / 6), std::sin(theta + M_PI / 6)));
            head.closeSubpath();
            head.setFillRule(Qt::WindingFill);
            target->fillPath(head, color);
        }
    } else {
        const auto& rectangle = std::get<Rectangle>(kind);
        target->setPen(QPen(color, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        target->setBrush(Qt::NoBrush);
        target->drawRect(spannedRect(rectangle.from, rectangle.to));
    }
    if (layerPainter) {
        layerPainter->end();
        painter.setOpacity(opacity);
        painter.drawImage(area.topLeft() - QPointF(1, 1), layer);
    }
    painter.restore();
}

void RecordingDrawing::begin(quint32 display, const RecordingDrawingStyle& style, QPointF point)
{
    RecordingMark mark;
    mark.id = QUuid::createUuid();
    mark.display = display;
    mark.color = style.color;
    mark.lifetime = style.lifetime;
    switch (style.tool) {
    case RecordingDrawingTool::pen: mark.kind = RecordingMark::Pen{{point}}; break;
    case RecordingDrawingTool::highlighter: mark.kind = RecordingMark::Highlighter{{point}}; break;
    case RecordingDrawingTool::arrow: mark.kind = RecordingMark::Arrow{point, point}; break;
    case RecordingDrawingTool::rectangle: mark.kind = RecordingMark::Rectangle{point, point}; break;
    }
    current = mark;
}

std::optional<QRectF> RecordingDrawing::extend(QPointF point, double now)
{
    if (!current)
        return std::nullopt;
    const QRectF before = current->bounds();
    QList<QPointF>* points = nullptr;
    if (auto* pen = std::get_if<RecordingMark::Pen>(&current->kind))
        points = &pen->points;
    else if (auto* highlighter = std::get_if<RecordingMark::Highlighter>(&current->kind))
        points = &highlighter->points;
    if (points) {
        if (!points->isEmpty()) {
            const QPointF last = points->last();
            if (std::hypot(point.x() - last.x(), point.y() - last.y()) < 1.0)
                return std::nullopt;
        }
        if (points->size() >= maximumPoints) {
            // The full stroke is finished here and goes on as a new mark from its last point.
            const QPointF last = points->last();
            RecordingMark full = *current;
            full.finishedAt = now;
            marks.append(full);
            current->id = QUuid::createUuid();
            points->clear();
            points->append(last);
            points->append(point);
            return before.united(current->bounds());
        }
        points->append(point);
    } else if (auto* arrow = std::get_if<RecordingMark::Arrow>(&current->kind)) {
        if (arrow->end == point)
            return std::nullopt;
        arrow->end = point;
    } else if (auto* rectangle = std::get_if<RecordingMark::Rectangle>(&current->kind)) {
        if (rectangle->to == point)
            return std::nullopt;
        rectangle->to = point;
    }
    return before.united(current->bounds());
}

std::optional<RecordingMark> RecordingDrawing::finish(double now)
{
    if (!current)
        return std::nullopt;
    RecordingMark mark = *current;
    current.reset();
    mark.finishedAt = now;
    if (mark.isWorthKeeping())
        marks.append(mark);
    return mark;
}

QList<RecordingMark> RecordingDrawing::clear()
{
    QList<RecordingMark> removed = marks;
    if (current)
        removed.append(*current);
    marks.clear();
    current.reset();
    return removed;
}

QList<RecordingMark> RecordingDrawing::removeMarks(const QSet<quint32>& keep)
{
    QList<RecordingMark> removed, kept;
    for (const RecordingMark& mark : std::as_const(marks))
        (keep.contains(mark.display) ? kept : removed).append(mark);
    marks = kept;
    if (current && !keep.contains(current->display)) {
        removed.append(*current);
        current.reset();
    }
    return removed;
}

QList<RecordingMark> RecordingDrawing::removeExpiredMarks(double now)
{
    QList<RecordingMark> removed, kept;
    for (const RecordingMark& mark : std::as_const(marks)) {
        const bool expired = mark.lifetime == RecordingMarkLifetime::fades && mark.finishedAt
            && now - *mark.finishedAt >= fadeEnd;
        (expired ? removed : kept).append(mark);
    }
    marks = kept;
    return removed;
}

QList<RecordingMark> RecordingDrawing::fadingMarks(double now) const
{
    QList<RecordingMark> result;
    for (const RecordingMark& mark : marks)
        if (mark.lifetime == RecordingMarkLifetime::fades && mark.finishedAt && now - *mark.finishedAt > fadeStart)
            result.append(mark);
    return result;
}

bool RecordingDrawing::hasUnexpiredFadingMarks(double now) const
{
    return std::any_of(marks.cbegin(), marks.cend(), [now](const RecordingMark& mark) {
        return mark.lifetime == RecordingMarkLifetime::fades && (!mark.finishedAt || now - *mark.finishedAt < fadeEnd);
    });
}

QList<RecordingVisibleMark> RecordingDrawing::visibleMarks(quint32 display, double now) const
{
    QList<RecordingVisibleMark> result;
    const auto consider = [&](const RecordingMark& mark) {
        if (mark.display != display)
            return;
        const double opacity = mark.opacity(now);
        if (opacity > 0)
            result.append({mark, opacity});
    };
    for (const RecordingMark& mark : marks)
        consider(mark);
    if (current)
        consider(*current);
    return result;
}

} // namespace vl::recording
