#include "recording/edit/recording_overlay_geometry.h"

#include <algorithm>
#include <limits>

namespace vl::recording {

bool isCorner(RecordingRectHandle handle)
{
    using H = RecordingRectHandle;
    return handle == H::topLeft || handle == H::topRight || handle == H::bottomLeft || handle == H::bottomRight;
}

QPointF handlePoint(RecordingRectHandle handle, const QRectF& r)
{
    using H = RecordingRectHandle;
    const double midX = r.left() + r.width() / 2, midY = r.top() + r.height() / 2;
    switch (handle) {
    case H::topLeft: return {r.left(), r.top()};
    case H::top: return {midX, r.top()};
    case H::topRight: return {r.right(), r.top()};
    case H::left: return {r.left(), midY};
    case H::right: return {r.right(), midY};
    case H::bottomLeft: return {r.left(), r.bottom()};
    case H::bottom: return {midX, r.bottom()};
    case H::bottomRight: return {r.right(), r.bottom()};
    }
    return {};
}

namespace {
RecordingRectHandle opposite(RecordingRectHandle handle)
{
    using H = RecordingRectHandle;
    switch (handle) {
    case H::topLeft: return H::bottomRight;
    case H::top: return H::bottom;
    case H::topRight: return H::bottomLeft;
    case H::left: return H::right;
    case H::right: return H::left;
    case H::bottomLeft: return H::topRight;
    case H::bottom: return H::top;
    case H::bottomRight: return H::topLeft;
    }
    return handle;
}
} // namespace

QRectF resizeKeepingAspect(RecordingRectHandle handle, const QRectF& p, const QRectF& s, double ratio, double m,
                           double pixelWidth, double pixelHeight)
{
    using H = RecordingRectHandle;
    const double u = (pixelWidth / pixelHeight) / ratio;
    const QPointF anchor = handlePoint(opposite(handle), s);
    const double ax = anchor.x(), ay = anchor.y();
    const bool growsRight = handle == H::topRight || handle == H::right || handle == H::bottomRight;
    const bool growsLeft = handle == H::topLeft || handle == H::left || handle == H::bottomLeft;
    const bool growsDown = handle == H::bottomLeft || handle == H::bottom || handle == H::bottomRight;
    const bool growsUp = handle == H::topLeft || handle == H::top || handle == H::topRight;
    const double widthRoom = growsRight ? 1 - ax : growsLeft ? ax : 2 * std::min(ax, 1 - ax);
    const double heightRoom = growsDown ? 1 - ay : growsUp ? ay : 2 * std::min(ay, 1 - ay);

    double width = 0;
    if (isCorner(handle))
        width = std::max(p.width(), p.height() / u);
    else if (handle == H::left || handle == H::right)
        width = p.width();
    else
        width = p.height() / u;
    double height = u * width;
    const double least = std::max(m, m / u);
    if (width < least) {
        width = least;
        height = u * width;
    }
    if (width > widthRoom) {
        width = widthRoom;
        height = u * width;
    }
    if (height > heightRoom) {
        height = heightRoom;
        width = height / u;
    }
    const double x = growsLeft ? ax - width : growsRight ? ax : ax - width / 2;
    const double y = growsUp ? ay - height : growsDown ? ay : ay - height / 2;
    return QRectF(x, y, width, height);
}

QRectF fitted(RecordingCropAspect aspect, const QRectF& r, double pixelWidth, double pixelHeight)
{
    const auto t = ratio(aspect);
    if (!t || pixelWidth <= 0 || pixelHeight <= 0)
        return r;
    const double q = pixelWidth / pixelHeight;
    double width = 1, height = 1;
    if (q > *t)
        width = *t / q;
    else
        height = q / *t;
    double x = r.left() + r.width() / 2 - width / 2;
    double y = r.top() + r.height() / 2 - height / 2;
    width = std::min(width, 1.0);
    height = std::min(height, 1.0);
    x = std::min(std::max(x, 0.0), 1 - width);
    y = std::min(std::max(y, 0.0), 1 - height);
    return QRectF(x, y, width, height);
}

QRectF RecordingVideoOverlayGeometry::videoFrame() const
{
    const double w = shown.width() * pixelSize.width();
    const double h = shown.height() * pixelSize.height();
    if (w > 0 && h > 0 && area.width() > 0 && area.height() > 0) {
        const double s = std::min(area.height() / h, area.width() / w);
        return QRectF((area.width() - w * s) / 2, (area.height() - h * s) / 2, w * s, h * s);
    }
    return QRectF(0, 0, area.width(), area.height());
}

QPointF RecordingVideoOverlayGeometry::viewPoint(const QPointF& unit) const
{
    constexpr double epsilon = std::numeric_limits<double>::epsilon();
    const QRectF f = videoFrame();
    return {f.left() + f.width() * ((unit.x() - shown.left()) / std::max(shown.width(), epsilon)),
            f.top() + f.height() * ((unit.y() - shown.top()) / std::max(shown.height(), epsilon))};
}

QPointF RecordingVideoOverlayGeometry::unitPoint(const QPointF& view) const
{
    const QRectF f = videoFrame();
    const double x = shown.left() + shown.width() * ((view.x() - f.left()) / std::max(f.width(), 1.0));
    const double y = shown.top() + shown.height() * ((view.y() - f.top()) / std::max(f.height(), 1.0));
    return {std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0)};
}

QRectF RecordingVideoOverlayGeometry::viewRect(const QRectF& unit) const
{
    return QRectF(viewPoint(unit.topLeft()), viewPoint(unit.bottomRight())).normalized();
}

QPointF unitDelta(const RecordingVideoOverlayGeometry& geometry, const QPointF& translation)
{
    const QRectF frame = geometry.videoFrame();
    const double w = frame.width() > 1 ? frame.width() : 1;
    const double h = frame.height() > 1 ? frame.height() : 1;
    return {translation.x() / w * geometry.shown.width(), translation.y() / h * geometry.shown.height()};
}

QRectF movedRect(const QRectF& r, const QPointF& delta)
{
    const double w = std::min(r.width(), 1.0), h = std::min(r.height(), 1.0);
    const double x = std::min(std::max(r.left() + delta.x(), 0.0), 1 - w);
    const double y = std::min(std::max(r.top() + delta.y(), 0.0), 1 - h);
    return QRectF(x, y, w, h);
}

QRectF draggedEdges(const QRectF& r, RecordingRectHandle k, const QPointF& delta, double m)
{
    using H = RecordingRectHandle;
    double left = r.left(), right = r.right(), top = r.top(), bottom = r.bottom();
    const auto far = [m](double low, double high, double d) {
        if (high + d <= low + m)
            return low + m;
        return high + d > 1 ? std::max(low + m, 1.0) : high + d;
    };
    if (k == H::topLeft || k == H::left || k == H::bottomLeft)
        left = std::min(std::max(left + delta.x(), 0.0), right - m);
    if (k == H::topRight || k == H::right || k == H::bottomRight)
        right = far(left, right, delta.x());
    if (k == H::topLeft || k == H::top || k == H::topRight)
        top = std::min(std::max(top + delta.y(), 0.0), bottom - m);
    if (k == H::bottomLeft || k == H::bottom || k == H::bottomRight)
        bottom = far(top, bottom, delta.y());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

QRectF overlayReach(const QSizeF& area)
{
    return QRectF(0, 0, area.width(), std::max(area.height() - 56, 0.0));
}

} // namespace vl::recording
