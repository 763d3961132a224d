#pragma once

// A snapshot of what can be captured: the displays, the windows that belong to an application,
// and the applications. Coordinates are global desktop points (origin at the top-left of the
// primary display, y downwards); on X11 one point is one pixel and every scale is 1.
#include <QList>
#include <QRectF>
#include <QSet>

#include <memory>

namespace vl::platform {

// The backend's own record of the snapshot, from which it builds stream filters. The recorder
// only passes it back; it never looks inside.
class RecordingContentSource {
public:
    virtual ~RecordingContentSource() = default;
};

struct RecordingContent {
    struct Display {
        quint32 id = 0;
        QRectF frame;
        // Pixels per point, 1...8.
        double scale = 1;
        friend bool operator==(const Display&, const Display&) = default;
    };

    struct Window {
        quint32 id = 0;
        QRectF frame;
        int layer = 0;
        qint32 processID = 0;
        bool isUntitled = false;
        bool isOnScreen = true;
        friend bool operator==(const Window&, const Window&) = default;
    };

    QList<Display> displays;
    // In the system's stacking order as listed; only windows owned by an application.
    QList<Window> windows;
    QSet<qint32> applicationProcessIDs;
    // Absent for the inert backend.
    std::shared_ptr<const RecordingContentSource> source;

    const Display* display(quint32 id) const;
    const Window* window(quint32 id) const;
};

} // namespace vl::platform
