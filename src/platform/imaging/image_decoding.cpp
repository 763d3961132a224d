#include "platform/imaging/image_decoding.h"

#include "platform/imaging/image_work_bounds.h"
#include "platform/imaging/png_scaled_reading.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace vl::platform {

namespace {

constexpr ImageWorkLimits imageDecodingWorkLimits{ImageDecoding::largestPixelCount, ImageDecoding::largestScanCount};

// The pixel size the data's header states, read without decoding; invalid when none.
QSize imageDecodingStatedSize(const QByteArray& data)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

// Reads an image Qt's plug-ins know, refused above the pixel limit before it is decoded; with a
// largest side (0: none), formats that can decode smaller do so.
std::optional<QImage> imageDecodingReadWithQt(const QByteArray& data, int maxPixelSize)
{
    if (exceedsImageWork(data, imageDecodingWorkLimits))
        return std::nullopt;
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The plug-ins' own check on what one picture may allocate, held to the pixel limit at four
    // bytes a pixel: a handler that learns the true size only as it decodes refuses it there.
    reader.setAllocationLimit(ImageDecoding::largestAllocationMegabytes);
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > ImageDecoding::largestPixelCount)
        return std::nullopt;
    // JPEG decodes at an eighth, a quarter or a half of its size when asked for a smaller one.
    if (maxPixelSize > 0) {
        const QSize target = scaledPixelSize(size, maxPixelSize);
        if (target != size && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(target);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

} // namespace

QtImageDecoder::QtImageDecoder(std::shared_ptr<const HeifDecoding> heif)
    : m_heif(std::move(heif))
{
}

std::optional<double> QtImageDecoder::pngResolution(const QByteArray& data)
{
    if (!data.startsWith("\x89PNG\r\n\x1a\n"))
        return std::nullopt;
    const auto bigEndian = [&](qsizetype at) {
        const auto* b = reinterpret_cast<const unsigned char*>(data.constData() + at);
        return (quint32(b[0]) << 24) | (quint32(b[1]) << 16) | (quint32(b[2]) << 8) | quint32(b[3]);
    };
    qsizetype offset = 8;
    while (offset + 8 <= data.size()) {
        const quint32 length = bigEndian(offset);
        const QByteArray type = data.mid(offset + 4, 4);
        if (type == "IDAT" || type == "IEND" || offset + 8 + qint64(length) > data.size())
            return std::nullopt;
        if (type == "pHYs" && length == 9) {
            const quint32 x = bigEndian(offset + 8);
            const auto unit = static_cast<unsigned char>(data[offset + 16]);
            if (unit != 1 || x == 0)
                return std::nullopt;
            // Whole dots per inch, as the pHYs of a 144 dpi image (5669 per metre) means.
            return std::round(double(x) * 0.0254);
        }
        offset += 12 + qsizetype(length);
    }
    return std::nullopt;
}

double QtImageDecoder::densityFor(std::optional<double> dpi)
{
    return dpi ? std::max(1.0, *dpi / 72.0) : 1.0;
}

std::optional<DecodedImage> QtImageDecoder::decode(const QByteArray& data) const
{
    if (data.isEmpty() || data.size() > largestByteCount)
        return std::nullopt;
    QImage image;
    if (m_heif && m_heif->isHeif(data)) {
        auto decoded = m_heif->decode(data);
        if (!decoded)
            return std::nullopt;
        image = std::move(*decoded);
    } else {
        auto read = imageDecodingReadWithQt(data, 0);
        if (!read)
            return std::nullopt;
        image = std::move(*read);
    }
    if (image.isNull() || qint64(image.width()) * image.height() > largestPixelCount)
        return std::nullopt;
    DecodedImage result;
    // In place where the depth allows (RGB32 and ARGB32, the common results): a copy of a
    // 100-megapixel picture is another 400 MB.
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    result.image = std::move(image);
    result.image.setDevicePixelRatio(1);
    result.density = densityFor(pngResolution(data));
    return result;
}

bool ImageDecoding::recognizes(const QByteArray& head) const
{
    QByteArray copy = head;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return !QImageReader::imageFormat(&buffer).isEmpty();
}

bool QtImageDecoder::recognizes(const QByteArray& head) const
{
    return (m_heif && m_heif->isHeif(head)) || ImageDecoding::recognizes(head);
}

DecodedImageFile ImageDecoding::decodeFile(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Read no more than the decoder takes: a file larger than that is refused, not read whole
    // (and called too large only when it is a picture at all).
    if (file.size() > largestByteCount)
        return {std::nullopt, recognizes(file.read(64))};
    const QByteArray data = file.read(largestByteCount + 1);
    if (data.size() > largestByteCount)
        return {std::nullopt, recognizes(data.left(64))};
    DecodedImageFile result;
    result.decoded = decode(data);
    result.tooLarge = !result.decoded && isTooLarge(data);
    return result;
}

bool ImageDecoding::recognizesFile(const QString& path) const
{
    QFile file(path);
    // Enough for every signature the readers look at.
    return file.open(QIODevice::ReadOnly) && recognizes(file.read(64));
}

bool ImageDecoding::isTooLarge(const QByteArray& data)
{
    if (data.size() > largestByteCount || exceedsImageWork(data, imageDecodingWorkLimits))
        return true;
    const QSize size = imageDecodingStatedSize(data);
    return size.isValid() && qint64(size.width()) * size.height() > largestPixelCount;
}

std::optional<QImage> ImageDecoding::decodeScaled(const QByteArray& data, int maxPixelSize) const
{
    if (maxPixelSize <= 0)
        return std::nullopt;
    std::optional<DecodedImage> decoded = decode(data);
    if (!decoded || decoded->image.isNull())
        return std::nullopt;
    QImage image = std::move(decoded->image);
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<QImage> QtImageDecoder::decodeScaled(const QByteArray& data, int maxPixelSize) const
{
    if (data.isEmpty() || data.size() > largestByteCount || maxPixelSize <= 0)
        return std::nullopt;
    if (m_heif && m_heif->isHeif(data))
        return ImageDecoding::decodeScaled(data, maxPixelSize);
    if (data.startsWith("\x89PNG\r\n\x1a\n")) {
        PngScaledRead read = readPngScaled(data, maxPixelSize, largestPixelCount);
        if (read.outcome == PngScaledRead::Outcome::read)
            return std::move(read.image);
        if (read.outcome == PngScaledRead::Outcome::failed)
            return std::nullopt;
        return ImageDecoding::decodeScaled(data, maxPixelSize);
    }
    auto read = imageDecodingReadWithQt(data, maxPixelSize);
    if (!read)
        return std::nullopt;
    QImage image = std::move(*read);
    if (std::max(image.width(), image.height()) > maxPixelSize)
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    return image;
}

} // namespace vl::platform
