#pragma once

// The connected screens as the picker sees them when it opens, and the questions it asks of them.
// Every frame, point and area here is global, in points, with the origin at the bottom-left corner
// of the primary screen and y growing upwards; the capture system's window frames (top-left origin,
// y downwards) are converted with primaryHeight(). The Qt edge (top-left, y down) is met only by
// fromTopLeft() and toTopLeft().
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

namespace vl::recording {

// Rectangles read as y-up: minY is the bottom edge.
inline double minX(const QRectF& r) { return r.x(); }
inline double maxX(const QRectF& r) { return r.x() + r.width(); }
inline double minY(const QRectF& r) { return r.y(); }
inline double maxY(const QRectF& r) { return r.y() + r.height(); }
// Half-open containment: minX <= x < maxX and minY <= y < maxY.
bool containsHalfOpen(const QRectF& r, QPointF p);
// The common part of two rectangles; none when they only touch or do not meet.
std::optional<QRectF> intersection(const QRectF& a, const QRectF& b);

// GCC 12 warns that the payload of a disengaged std::optional member may be read uninitialized
// where this type's implicit moves are inlined into a sort or swap: <optional> only moves an
// engaged payload, so nothing is read (a false positive of the compiler on that header). The
// implicit members are placed at the type's name, so the warning is off for that line alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct RecordingScreen {
#pragma GCC diagnostic pop
    quint32 id = 0;
    QRectF frame;
    double scale = 1;
    QString name;
    std::optional<QString> uuid;
    friend bool operator==(const RecordingScreen&, const RecordingScreen&) = default;
};

struct RecordingPickedArea {
    quint32 display = 0;
    QRectF rect;
    friend bool operator==(const RecordingPickedArea&, const RecordingPickedArea&) = default;
};

struct RecordingScreenLayout {
    QList<RecordingScreen> screens;

    // The screens Qt lists, in its order: numbered 1, 2, ... as the capture numbers displays, named
    // by the output, identified by the monitor's serial number where Qt has one.
    static RecordingScreenLayout current();
    // Screens whose frames are given top-left, y downwards (Qt's and X11's form); the primary screen
    // is the one at (0, 0), else the first.
    static RecordingScreenLayout fromTopLeft(QList<RecordingScreen> topLeftScreens);

    std::optional<RecordingScreen> screenWithID(quint32 id) const;
    std::optional<RecordingScreen> screenWithUUID(const QString& uuid) const;
    // Left and top edges belong to a screen, the right and bottom edges do not.
    std::optional<RecordingScreen> screenAt(QPointF point) const;
    // The screen holding the largest part of the rectangle; the earlier on a tie.
    std::optional<RecordingScreen> screenForRect(const QRectF& rect) const;
    double primaryHeight() const;
    // Left to right; on equal minX the higher screen first.
    QList<RecordingScreen> sortedScreens() const;
    int screenNumber(const RecordingScreen& screen) const;
    QString displayName(const RecordingScreen& screen) const;

    // Conversions between this space and the top-left one of Qt, X11 and the capture system.
    QRectF fromTopLeft(const QRectF& topLeft) const;
    QRectF toTopLeft(const QRectF& yUp) const;
    QPointF pointFromTopLeft(QPointF topLeft) const;
    QPointF pointToTopLeft(QPointF yUp) const;

    friend bool operator==(const RecordingScreenLayout&, const RecordingScreenLayout&) = default;
};

} // namespace vl::recording
