#include "recording/control/recording_area_editor.h"

#include "recording/control/recording_screen_layout.h"

#include <algorithm>
#include <cmath>

namespace vl::recording {

namespace {

QPointF clampedInto(QPointF p, const QRectF& s)
{
    return QPointF(std::max(minX(s), std::min(maxX(s), p.x())), std::max(minY(s), std::min(maxY(s), p.y())));
}

QRectF spanned(QPointF q, QPointF c)
{
    return QRectF(std::min(q.x(), c.x()), std::min(q.y(), c.y()), std::abs(q.x() - c.x()), std::abs(q.y() - c.y()));
}

} // namespace

QPointF RecordingAreaEditor::handlePoint(Handle h, const QRectF& r)
{
    const double midX = minX(r) + r.width() / 2;
    const double midY = minY(r) + r.height() / 2;
    switch (h) {
    case Handle::topLeft: return {minX(r), maxY(r)};
    case Handle::top: return {midX, maxY(r)};
    case Handle::topRight: return {maxX(r), maxY(r)};
    case Handle::left: return {minX(r), midY};
    case Handle::right: return {maxX(r), midY};
    case Handle::bottomLeft: return {minX(r), minY(r)};
    case Handle::bottom: return {midX, minY(r)};
    case Handle::bottomRight: return {maxX(r), minY(r)};
    }
    return {};
}

std::map<RecordingAreaEditor::Handle, QRectF> RecordingAreaEditor::handleFrames() const
{
    std::map<Handle, QRectF> frames;
    if (!rect)
        return frames;
    for (Handle h : allHandles) {
        const QPointF p = handlePoint(h, *rect);
        frames[h] = QRectF(p.x() - 4, p.y() - 4, 8, 8);
    }
    return frames;
}

std::optional<RecordingAreaEditor::Handle> RecordingAreaEditor::handleAt(QPointF point) const
{
    if (!rect)
        return std::nullopt;
    // Corners before edges, so that a small area still resizes from its corners.
    static constexpr Handle order[] = {Handle::topLeft, Handle::topRight, Handle::bottomLeft, Handle::bottomRight,
                                       Handle::top,     Handle::left,     Handle::right,      Handle::bottom};
    for (Handle h : order) {
        const QPointF p = handlePoint(h, *rect);
        if (containsHalfOpen(QRectF(p.x() - 12, p.y() - 12, 24, 24), point))
            return h;
    }
    return std::nullopt;
}

void RecordingAreaEditor::begin(QPointF p, const QRectF& s)
{
    if (rect && bounds == s) {
        if (const auto h = handleAt(p)) {
            gesture = Resizing{*h};
            return;
        }
        if (containsHalfOpen(*rect, p)) {
            gesture = Moving{QPointF(p.x() - minX(*rect), p.y() - minY(*rect))};
            return;
        }
    }
    bounds = s;
    const QPointF o = clampedInto(p, s);
    rect = QRectF(o, QSizeF(0, 0));
    gesture = Drawing{o};
}

void RecordingAreaEditor::drag(QPointF p)
{
    if (!gesture || !rect)
        return;
    const QPointF q = clampedInto(p, bounds);
    if (const auto* drawing = std::get_if<Drawing>(&*gesture)) {
        rect = spanned(q, drawing->origin);
    } else if (const auto* moving = std::get_if<Moving>(&*gesture)) {
        const double w = rect->width();
        const double h = rect->height();
        const double x = std::max(minX(bounds), std::min(maxX(bounds) - w, q.x() - moving->offset.x()));
        const double y = std::max(minY(bounds), std::min(maxY(bounds) - h, q.y() - moving->offset.y()));
        rect = QRectF(x, y, w, h);
    } else if (const auto* resizing = std::get_if<Resizing>(&*gesture)) {
        rect = resized(resizing->handle, *rect, q);
    }
}

void RecordingAreaEditor::end()
{
    if (gesture && rect) {
        if (std::holds_alternative<Drawing>(*gesture)) {
            if (rect->width() < minimumSide || rect->height() < minimumSide)
                rect.reset();
        } else if (std::holds_alternative<Resizing>(*gesture)) {
            const QRectF grown(rect->x(), rect->y(), std::max(rect->width(), minimumSide),
                               std::max(rect->height(), minimumSide));
            rect = clamped(grown, bounds);
        }
    }
    gesture.reset();
}

QRectF RecordingAreaEditor::resized(Handle h, const QRectF& r, QPointF q)
{
    constexpr double m = minimumSide;
    switch (h) {
    case Handle::topLeft: return spanned(q, {maxX(r), minY(r)});
    case Handle::topRight: return spanned(q, {minX(r), minY(r)});
    case Handle::bottomLeft: return spanned(q, {maxX(r), maxY(r)});
    case Handle::bottomRight: return spanned(q, {minX(r), maxY(r)});
    case Handle::top: return QRectF(minX(r), minY(r), r.width(), std::max(q.y(), minY(r) + m) - minY(r));
    case Handle::bottom: {
        const double y = std::min(q.y(), maxY(r) - m);
        return QRectF(minX(r), y, r.width(), maxY(r) - y);
    }
    case Handle::left: {
        const double x = std::min(q.x(), maxX(r) - m);
        return QRectF(x, minY(r), maxX(r) - x, r.height());
    }
    case Handle::right: return QRectF(minX(r), minY(r), std::max(q.x(), minX(r) + m) - minX(r), r.height());
    }
    return r;
}

QRectF RecordingAreaEditor::clamped(const QRectF& r, const QRectF& b)
{
    const double w = std::min(b.width(), r.width());
    const double h = std::min(b.height(), r.height());
    const double x = std::max(minX(b), std::min(maxX(b) - w, minX(r)));
    const double y = std::max(minY(b), std::min(maxY(b) - h, minY(r)));
    return QRectF(x, y, w, h);
}

} // namespace vl::recording
