#pragma once

// How one capture stream captures: the frame size it delivers, the part of its display it reads
// and how often.
#include <QRectF>

namespace vl::platform {

struct RecordingStreamConfiguration {
    // The size of every delivered frame: even, at least 2, the longer side at most 8192.
    int pixelWidth = 2;
    int pixelHeight = 2;
    // Display-local points (from the display's top-left corner): the part that is captured.
    QRectF sourceRect;
    // Frames per second asked for; backends clamp it to 1...120.
    int framesPerSecond = 30;
    bool showsCursor = true;
    bool showsMouseClicks = false;
    // On: the source rectangle is scaled into the frame keeping its aspect (bars where it does not
    // fill it). Off: the source rectangle and the frame have the same aspect by construction.
    bool scalesToFit = false;
    bool includesChildWindows = true;

    friend bool operator==(const RecordingStreamConfiguration&, const RecordingStreamConfiguration&) = default;
};

} // namespace vl::platform
