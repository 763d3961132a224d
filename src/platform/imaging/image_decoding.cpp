#include "platform/imaging/image_decoding.h"

#include "platform/imaging/image_work_bounds.h"
#include "platform/imaging/png_scaled_reading.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace vl::platform {

namespace {

constexpr ImageWorkLimits imageDecodingWorkLimits{ImageDecoding::largestPixelCount, ImageDecoding::largestScanCount,
                                                  ImageDecoding::largestTileCount};

// The pixel size the data's header states, read without decoding; invalid when none.
QSize imageDecodingStatedSize(const QByteArray& data)
{
    QByteArray copy = data;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

// Whether the JPEG stream's frame is progressive (or another kind that libjpeg decodes through
// coefficient buffers of the whole picture): its first start-of-frame marker says so.
bool jpegIsProgressive(const QByteArray& data)
{
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    qsizetype at = 2;
    while (at + 4 <= data.size()) {
        if (b[at] != 0xff)
            return false;
        const unsigned char marker = b[at + 1];
        if (marker == 0xff) {
            ++at;
            continue;
        }
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        if (marker == 0xd9 || marker == 0xda)
            return false;
        at += 2 + ((qsizetype(b[at + 2]) << 8) | b[at + 3]);
    }
    return false;
}

// The data as Qt's readers take it, in the pieces they ask for, each read a check of the
// decoding's budget: a decoding that is no longer wanted gets no more data, and the reader fails
// there (PNG, TIFF, GIF). libjpeg would take the missing data for the end of the file and still
// make the whole picture from what it has (2-4 s of a 100-megapixel JPEG of 100 scans), so a JPEG
// gets start-of-image markers instead, which libjpeg refuses at once anywhere after the first.
// Between two reads libjpeg does what the data asks: the first scan of a progressive picture
// touches its whole coefficient buffer (600 MB for 100 megapixels, about two seconds of page
// faults here), later ones take tens of milliseconds, and the last pass makes the picture without
// reading. A QBuffer would be read whole at once by the JPEG reader; unbuffered reads reach
// readData() one by one.
class CheckedImageData final : public QIODevice {
public:
    explicit CheckedImageData(const QByteArray& data)
        : m_data(data)
        , m_jpeg(data.startsWith("\xff\xd8"))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }
    // Background work pauses at its reads only once its reader has chosen a handler. Qt's readers
    // choose one under a lock that every reader of the process shares, peeking at the data as
    // they do: a thumbnail paused there for an opening holds that lock, and the opening, waiting
    // for it, never comes to an end, nor the thumbnail to the end of its pause.
    void allowPauses() { m_mayPause = true; }

protected:
    qint64 readData(char* out, qint64 maxSize) override
    {
        if (ImageDecodingBudget::shouldStop(m_mayPause)) {
            if (!m_jpeg || maxSize < 2)
                return -1;
            for (qint64 at = 0; at + 1 < maxSize; at += 2) {
                out[at] = char(0xff);
                out[at + 1] = char(0xd8);
            }
            return maxSize & ~qint64(1);
        }
        // libjpeg walks the whole picture once per scan, and a scan of a flat picture is a few
        // dozen bytes: small pieces make it come back for data, and to this check, every scan or
        // two rather than every few dozen.
        const qint64 count = std::min({maxSize, m_data.size() - pos(), m_jpeg ? qint64(64) : maxSize});
        if (count <= 0)
            return 0;
        std::memcpy(out, m_data.constData() + pos(), size_t(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray m_data;
    const bool m_jpeg;
    bool m_mayPause = false;
};

// Reads an image Qt's plug-ins know, refused above the pixel limit before it is decoded; with a
// largest side (0: none), formats that can decode smaller do so.
std::optional<QImage> imageDecodingReadWithQt(const QByteArray& data, int maxPixelSize)
{
    if (exceedsImageWork(data, imageDecodingWorkLimits))
        return std::nullopt;
    CheckedImageData buffer(data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The plug-ins' own check on what one picture may allocate, held to the pixel limit at four
    // bytes a pixel: a handler that learns the true size only as it decodes refuses it there.
    reader.setAllocationLimit(ImageDecoding::largestAllocationMegabytes);
    // Choosing the handler happens here, the first time the reader is asked anything.
    const QSize size = reader.size();
    buffer.allowPauses();
    if (!size.isValid() || qint64(size.width()) * size.height() > ImageDecoding::largestPixelCount)
        return std::nullopt;
    // JPEG decodes at an eighth, a quarter or a half of its size when asked for a smaller one.
    if (maxPixelSize > 0) {
        const QSize target = scaledPixelSize(size, maxPixelSize);
        if (target != size && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(target);
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || ImageDecodingBudget::shouldStop())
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
    const auto claim = ImageDecodingBudget::shared().claim(decodingBytes(data, 0));
    if (!claim)
        return std::nullopt;
    QImage image;
    if (m_heif && m_heif->isHeif(data)) {
        if (exceedsImageWork(data, imageDecodingWorkLimits) || ImageDecodingBudget::shouldStop())
            return std::nullopt;
        auto decoded = m_heif->decode(data);
        if (!decoded || ImageDecodingBudget::shouldStop())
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

qint64 QtImageDecoder::decodingBytes(const QByteArray& data, int maxPixelSize) const
{
    if (m_heif && m_heif->isHeif(data))
        return ImageDecodingBudget::largeBytes + 1;
    return ImageDecoding::decodingBytes(data, maxPixelSize);
}

std::optional<QImage> HeifDecoding::decodeScaled(const QByteArray& data, int maxPixelSize) const
{
    auto image = decode(data);
    if (!image || maxPixelSize <= 0)
        return std::nullopt;
    if (std::max(image->width(), image->height()) > maxPixelSize)
        *image = image->scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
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

namespace {

// The file's bytes, never more than the decoder takes; none with the outcome when it is refused
// or unreadable (called too large only when it is a picture at all).
std::optional<QByteArray> imageDecodingReadFile(const ImageDecoding& decoder, const QString& path,
                                                DecodedImageFile* refused)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (file.size() > ImageDecoding::largestByteCount) {
        refused->tooLarge = decoder.recognizes(file.read(64));
        return std::nullopt;
    }
    QByteArray data = file.read(ImageDecoding::largestByteCount + 1);
    if (data.size() > ImageDecoding::largestByteCount) {
        refused->tooLarge = decoder.recognizes(data.left(64));
        return std::nullopt;
    }
    return data;
}

// The file's bytes with the decoding budget's turn held for decoding them at `maxPixelSize` (0:
// whole); none with the outcome when the file is refused, unreadable, or the wait was given up.
// Refused pictures are refused at once, without waiting for a turn they would not use.
std::optional<std::pair<QByteArray, ImageDecodingBudget::Claim>>
imageDecodingClaimFile(const ImageDecoding& decoder, const QString& path, int maxPixelSize, const ImageDecodingTurn& turn,
                       DecodedImageFile* refused)
{
    auto data = imageDecodingReadFile(decoder, path, refused);
    if (!data)
        return std::nullopt;
    if (ImageDecoding::isTooLarge(*data)) {
        refused->tooLarge = true;
        return std::nullopt;
    }
    auto claim = ImageDecodingBudget::shared().claim(decoder.decodingBytes(*data, maxPixelSize), turn);
    if (!claim) {
        refused->givenUp = true;
        return std::nullopt;
    }
    return std::make_pair(std::move(*data), std::move(*claim));
}

} // namespace

DecodedImageFile ImageDecoding::decodeFile(const QString& path, const ImageDecodingTurn& turn) const
{
    DecodedImageFile result;
    const auto claimed = imageDecodingClaimFile(*this, path, 0, turn, &result);
    if (!claimed)
        return result;
    result.decoded = decode(claimed->first);
    result.givenUp = !result.decoded && turn.cancelled && turn.cancelled();
    return result;
}

DecodedImageFile ImageDecoding::decodeFileScaled(const QString& path, int maxPixelSize, const ImageDecodingTurn& turn) const
{
    DecodedImageFile result;
    const auto claimed = imageDecodingClaimFile(*this, path, maxPixelSize, turn, &result);
    if (!claimed)
        return result;
    // The turn is held until the picture is decoded.
    const QByteArray& data = claimed->first;
    auto image = decodeScaled(data, maxPixelSize);
    if (!image || image->isNull()) {
        result.givenUp = turn.cancelled && turn.cancelled();
        return result;
    }
    DecodedImage decoded;
    decoded.density = QtImageDecoder::densityFor(QtImageDecoder::pngResolution(data));
    // The whole picture's width, where its header states it, makes the reduced image keep the
    // picture's size in points.
    const QSize whole = imageDecodingStatedSize(data);
    if (whole.isValid() && whole.width() > image->width())
        decoded.density *= double(image->width()) / double(whole.width());
    decoded.image = std::move(*image);
    decoded.image.setDevicePixelRatio(1);
    result.decoded = std::move(decoded);
    return result;
}

qint64 ImageDecoding::decodingBytes(const QByteArray& data, int maxPixelSize) const
{
    const QSize size = imageDecodingStatedSize(data);
    if (!size.isValid())
        return 0; // nothing Qt reads: it fails at once, or is another decoder's to count
    const qint64 pixels = qint64(size.width()) * size.height();
    const bool reduced = maxPixelSize > 0 && std::max(size.width(), size.height()) > maxPixelSize;
    const QSize target = reduced ? scaledPixelSize(size, maxPixelSize) : size;
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return reduced ? qint64(size.width()) * 16 : pixels * 4; // rows averaged as they come
    if (data.startsWith("\xff\xd8")) {
        // libjpeg decodes at an eighth, a quarter or a half, so up to twice each side of the
        // target, into four bytes a pixel; a progressive picture keeps every coefficient of the
        // whole picture (two bytes each, up to three a pixel) whatever the size it decodes to.
        const qint64 output = reduced ? qint64(target.width()) * target.height() * 16 : pixels * 4;
        return output + (jpegIsProgressive(data) ? pixels * 6 : 0);
    }
    // The picture whole, and a converted copy.
    return pixels * 8;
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
    const auto claim = ImageDecodingBudget::shared().claim(decodingBytes(data, maxPixelSize));
    if (!claim)
        return std::nullopt;
    if (m_heif && m_heif->isHeif(data)) {
        if (exceedsImageWork(data, imageDecodingWorkLimits) || ImageDecodingBudget::shouldStop())
            return std::nullopt;
        auto image = m_heif->decodeScaled(data, maxPixelSize);
        if (!image || image->isNull() || qint64(image->width()) * image->height() > largestPixelCount ||
            ImageDecodingBudget::shouldStop())
            return std::nullopt;
        image->convertTo(QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(1);
        return image;
    }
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
