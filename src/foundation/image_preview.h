#pragma once

// What the interface shows about an image file without decoding the full image: a downsampled
// preview, and the pixel dimensions as display text. Nothing is kept between calls.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

namespace vl::foundation {

// A preview whose longer side is at most `largestPixelSize` pixels (an image that is smaller
// keeps its size), upright as the file's orientation says; none when the file is missing or not
// an image. Decodes on the threads of background picture work (ImageDecodingBudget), never on the
// caller's thread, at the reduced size where the format allows it. Precondition:
// `largestPixelSize` is positive.
QCoro::Task<std::optional<QImage>> imageThumbnail(QString filePath, int largestPixelSize);

// The same work, synchronously on the calling thread: never a thread of Qt's shared pool, since a
// large picture waits there for the program's turn to decode (ImageDecodingBudget).
std::optional<QImage> readImageThumbnail(const QString& filePath, int largestPixelSize);

// The stored pixel dimensions as "1920 × 1080" (width first, as stored, before any orientation
// is applied), read from the header only; none when the file is missing or not an image.
std::optional<QString> imagePixelSize(const QString& filePath);

} // namespace vl::foundation
