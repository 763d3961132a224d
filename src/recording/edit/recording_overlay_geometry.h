#pragma once
// Geometry of the edit overlays: the eight handles of a rectangle, the mapping between unit
// rectangles of the video and points of the view that shows it (the picture fitted and centred),
// fitting a crop to an aspect and resizing a crop by a handle while keeping an aspect.
#include "recording/edit/recording_edits.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>

namespace vl::recording {

enum class RecordingRectHandle { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };
inline constexpr std::array<RecordingRectHandle, 8> allRectHandles{
    RecordingRectHandle::topLeft,    RecordingRectHandle::top,    RecordingRectHandle::topRight,
    RecordingRectHandle::left,       RecordingRectHandle::right,  RecordingRectHandle::bottomLeft,
    RecordingRectHandle::bottom,     RecordingRectHandle::bottomRight};

bool isCorner(RecordingRectHandle handle);
QPointF handlePoint(RecordingRectHandle handle, const QRectF& rect);
// P is the freely resized rectangle, S the crop when the drag began, m the least unit side.
QRectF resizeKeepingAspect(RecordingRectHandle handle, const QRectF& proposed, const QRectF& start, double ratio,
                           double minimum, double pixelWidth, double pixelHeight);

// The largest rectangle of the aspect inside the frame, centred where `rect` is centred.
QRectF fitted(RecordingCropAspect aspect, const QRectF& rect, double pixelWidth, double pixelHeight);

struct RecordingVideoOverlayGeometry {
    QSizeF area;
    QRectF shown{0, 0, 1, 1};
    QSizeF pixelSize;

    QRectF videoFrame() const;
    QPointF viewPoint(const QPointF& unit) const;
    QPointF unitPoint(const QPointF& view) const;
    QRectF viewRect(const QRectF& unit) const;
    friend bool operator==(const RecordingVideoOverlayGeometry&, const RecordingVideoOverlayGeometry&) = default;
};

// A drag's translation in view points as a movement in unit coordinates of the frame.
QPointF unitDelta(const RecordingVideoOverlayGeometry& geometry, const QPointF& translation);
// The rectangle moved and kept inside the frame, its size kept.
QRectF movedRect(const QRectF& rect, const QPointF& delta);
// The handle's edges of the rectangle dragged, never closer than `minimum` and never outside.
QRectF draggedEdges(const QRectF& rect, RecordingRectHandle handle, const QPointF& delta, double minimum);
// The part of the overlay pointer gestures may use: all but a 56-point strip along the bottom.
QRectF overlayReach(const QSizeF& area);

} // namespace vl::recording
