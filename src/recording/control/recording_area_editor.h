#pragma once

// The area being drawn, moved or resized in the picker: a rectangle kept inside the frame of the one
// screen it belongs to, and the gesture in progress. Global points, y upwards.
#include <QPointF>
#include <QRectF>

#include <map>
#include <optional>
#include <variant>

namespace vl::recording {

struct RecordingAreaEditor {
    enum class Handle { topLeft, top, topRight, left, right, bottomLeft, bottom, bottomRight };
    static constexpr Handle allHandles[] = {Handle::topLeft, Handle::top, Handle::topRight, Handle::left,
                                            Handle::right, Handle::bottomLeft, Handle::bottom, Handle::bottomRight};

    struct Drawing {
        QPointF origin;
        friend bool operator==(const Drawing&, const Drawing&) = default;
    };
    struct Moving {
        QPointF offset;
        friend bool operator==(const Moving&, const Moving&) = default;
    };
    struct Resizing {
        Handle handle;
        friend bool operator==(const Resizing&, const Resizing&) = default;
    };
    using Gesture = std::variant<Drawing, Moving, Resizing>;

    // The smallest width and height of an area that survives a release or can be picked.
    static constexpr double minimumSide = 24;

    std::optional<QRectF> rect;
    QRectF bounds;
    std::optional<Gesture> gesture;

    void begin(QPointF point, const QRectF& screenFrame);
    void drag(QPointF point);
    // Ends the gesture by its rules: a small drawing is dropped, a resize is made at least the
    // minimum and kept inside the bounds.
    void end();

    std::map<Handle, QRectF> handleFrames() const;
    std::optional<Handle> handleAt(QPointF point) const;
    bool isDrawing() const { return gesture && std::holds_alternative<Drawing>(*gesture); }

    static QPointF handlePoint(Handle handle, const QRectF& rect);
    static QRectF resized(Handle handle, const QRectF& rect, QPointF point);
    static QRectF clamped(const QRectF& rect, const QRectF& bounds);

    friend bool operator==(const RecordingAreaEditor&, const RecordingAreaEditor&) = default;
};

} // namespace vl::recording
