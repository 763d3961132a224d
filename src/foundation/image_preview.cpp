#include "foundation/image_preview.h"

#include "platform/imaging/image_decoding.h"
#include "support/precondition.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vl::foundation {

namespace {

// Larger images are refused rather than decoded, with the limits of every image the program
// reads: a preview never needs more, and a crafted file that claims huge dimensions must not
// exhaust memory.
void prepare(QImageReader& reader)
{
    // The content decides the format: a text file named ".png" is not an image.
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(platform::ImageDecoding::largestAllocationMegabytes);
}

} // namespace

std::optional<QImage> readImageThumbnail(const QString& filePath, int largestPixelSize)
{
    VL_PRECONDITION(largestPixelSize > 0, "a thumbnail needs a positive largest pixel size");
    // Read whole (within the byte limit) so that the work the picture asks for is judged before
    // the reader decodes it: a small file can keep a decoder busy for minutes.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > platform::ImageDecoding::largestByteCount)
        return std::nullopt;
    QByteArray data = file.read(platform::ImageDecoding::largestByteCount + 1);
    if (platform::ImageDecoding::isTooLarge(data))
        return std::nullopt;
    // Within the program's one budget for decoding, as background work: a large picture waits for
    // another's turn, and gives way to pictures the user opens.
    const auto claim = platform::ImageDecodingBudget::shared().claim(
        platform::QtImageDecoder().decodingBytes(data, largestPixelSize));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    prepare(reader);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        // A format whose header does not tell the size: decode it whole, then reduce.
        QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        if (std::max(image.width(), image.height()) > largestPixelSize)
            image = image.scaled(largestPixelSize, largestPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }

    const int longer = std::max(stored.width(), stored.height());
    if (longer > largestPixelSize) {
        // Decode at the reduced size (JPEG scales while decoding); the orientation is applied
        // afterwards and does not change the longer side.
        const double scale = double(largestPixelSize) / double(longer);
        const QSize reduced(std::max(1, int(std::lround(stored.width() * scale))),
                            std::max(1, int(std::lround(stored.height() * scale))));
        reader.setScaledSize(reduced);
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

QCoro::Task<std::optional<QImage>> imageThumbnail(QString filePath, int largestPixelSize)
{
    VL_PRECONDITION(largestPixelSize > 0, "a thumbnail needs a positive largest pixel size");
    // Named locals rather than temporaries inside the co_await: g++ 12 mishandles the lifetime
    // of temporaries in a co_await expression.
    QFuture<std::optional<QImage>> decoding =
        QtConcurrent::run(&platform::ImageDecodingBudget::backgroundThreads(),
                          [filePath, largestPixelSize] { return readImageThumbnail(filePath, largestPixelSize); });
    std::optional<QImage> thumbnail = co_await decoding;
    co_return thumbnail;
}

std::optional<QString> imagePixelSize(const QString& filePath)
{
    QImageReader reader(filePath);
    prepare(reader);
    // The header's dimensions, as stored.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    return QString::number(size.width()) + QStringLiteral(" \u00D7 ") + QString::number(size.height());
}

} // namespace vl::foundation
