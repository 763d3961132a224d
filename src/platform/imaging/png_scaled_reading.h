#pragma once

// Reads a PNG straight into a smaller picture: rows are decoded one at a time and averaged into
// the output as they come, so a 4K screenshot's thumbnail never holds the full-size pixels (on
// this kind of machine the page faults of the 33 MB image and its conversion cost as much as the
// decoding). The average is an area average of premultiplied pixels.
#include <QByteArray>
#include <QImage>

#include <optional>

namespace vl::platform {

struct PngScaledRead {
    enum class Outcome {
        read,       // `image` holds the picture
        failed,     // not a readable PNG, over the decoder's pixel limit, or its decoding given up
                    // (ImageDecodingBudget::shouldStop, asked every 16 rows)
        unsupported // a PNG this reader leaves to the general path (interlaced, Exif orientation)
    };
    Outcome outcome = Outcome::failed;
    QImage image; // Format_ARGB32_Premultiplied
};

// The size a picture of `size` gets when its longer side is brought to at most `maxPixelSize`
// (Qt's rounding for Qt::KeepAspectRatio); never larger than `size`.
QSize scaledPixelSize(QSize size, int maxPixelSize);

// Any thread. `largestPixelCount` refuses larger pictures before anything is decoded. The
// stream's checksum is not verified: a damaged file still fails where its data does not inflate.
PngScaledRead readPngScaled(const QByteArray& data, int maxPixelSize, qint64 largestPixelCount);

} // namespace vl::platform
