#pragma once

// One line of text read from a frame of a recording.
#include <QRectF>
#include <QString>

namespace vl::shortcuts {

struct FrameTextLine {
    QString text;
    // In pixels of the whole frame, origin at the top left.
    QRectF box;
    friend bool operator==(const FrameTextLine&, const FrameTextLine&) = default;
};

} // namespace vl::shortcuts
