#pragma once

// Reading the text of one region of a frame, for agent documents.
#include "shortcuts/frame_text_line.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QRectF>

#include <vector>

namespace vl::shortcuts {

class FrameTextReading {
public:
    virtual ~FrameTextReading() = default;
    // The lines found inside `region` (pixels of `image`, origin top left), in the recogniser's
    // order, boxes in pixels of the whole image. Throws the recogniser's error.
    virtual QCoro::Task<std::vector<FrameTextLine>> readLines(QImage image, QRectF region) = 0;
};

} // namespace vl::shortcuts
