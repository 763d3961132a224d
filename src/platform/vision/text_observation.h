#pragma once

// One piece of text a recogniser found in an image: where it lies and what it may read as.
#include <QRectF>
#include <QString>

#include <vector>

namespace vl::platform {

struct RecognizedText {
    QString string;
    // 0 (a guess) to 1 (certain).
    float confidence = 0;
    friend bool operator==(const RecognizedText&, const RecognizedText&) = default;
};

struct TextObservation {
    // Best first; empty when the recogniser saw a text region but could not read it.
    std::vector<RecognizedText> candidates;
    // In fractions of the image's width and height (0 to 1), origin at the top left.
    QRectF boundingBox;
    friend bool operator==(const TextObservation&, const TextObservation&) = default;
};

} // namespace vl::platform
