#pragma once

// One decoder for every image ScreenGrabs reads (the editor's source, thumbnails, sizes): the
// first image of the data, as premultiplied ARGB, with its pixel density (pixels per point, from
// a PNG's own pHYs chunk; absent means 1: Qt reports 96 dpi for an image that states none).
// Files above 52,428,800 bytes or 100 megapixels, and pictures that ask for more decoding work
// than one picture may take (image_work_bounds.h: JPEG scans, GIF frames, HEIC tiles), are refused before
// anything is decoded. Every decoding keeps to the program's one budget (image_decoding_budget.h):
// one that needs much memory waits while another such decoding runs, pictures the user opens go
// before thumbnails, and a decoding given up stops at its next check. Any thread.
#include "platform/imaging/image_decoding_budget.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace vl::platform {

struct DecodedImage {
    QImage image; // Format_ARGB32_Premultiplied
    double density = 1;
};

// A file decoded, or why not.
struct DecodedImageFile {
    std::optional<DecodedImage> decoded;
    // Refused for its size: more bytes, pixels or decoding work than the limits allow.
    bool tooLarge = false;
    // Not decoded: the caller gave the picture up, while it waited for the decoding budget or at a
    // check of its decoding.
    bool givenUp = false;
};

class ImageDecoding {
public:
    static constexpr qint64 largestByteCount = 52'428'800;
    static constexpr qint64 largestPixelCount = 100'000'000;
    // Scans of one JPEG stream: common encoders write at most about ten; each one makes libjpeg
    // walk the whole picture again. libtiff holds the JPEG streams of TIFF strips to the same.
    static constexpr int largestScanCount = 100;
    // Tiles of one HEIC picture: 100 megapixels in tiles of 256 x 256 (libheif takes about two
    // seconds for them here).
    static constexpr int largestTileCount = 1600;
    // What Qt's readers may allocate for one picture: the pixel limit at four bytes a pixel.
    static constexpr int largestAllocationMegabytes = int((largestPixelCount * 4 + (1 << 20) - 1) >> 20);

    virtual ~ImageDecoding() = default;
    virtual std::optional<DecodedImage> decode(const QByteArray& data) const = 0;
    // Whether the first bytes of a file are of a format this decoder reads (the data's own
    // signature, not its name). Qt's formats; decoders that read more add theirs.
    virtual bool recognizes(const QByteArray& head) const;
    // The file read (never more than the largest byte count and one byte) and decoded, once the
    // decoding budget gives it its turn (`turn` says whose picture it is, hears of a wait and may
    // give the picture up, while it waits or as it decodes).
    DecodedImageFile decodeFile(const QString& path, const ImageDecodingTurn& turn = {}) const;
    // The same brought down to at most `maxPixelSize` on its longer side through decodeScaled
    // (decoded at a reduced size where the format allows); the density is the picture's own times
    // the reduction, so that the image keeps the size in points of the whole picture.
    DecodedImageFile decodeFileScaled(const QString& path, int maxPixelSize, const ImageDecodingTurn& turn = {}) const;
    // About the memory decoding the data takes (at most `maxPixelSize` on its longer side, 0 for
    // the whole picture), from its headers: what the budget is asked for.
    virtual qint64 decodingBytes(const QByteArray& data, int maxPixelSize) const;
    // Whether `recognizes` takes the file's first bytes; false when it cannot be read.
    bool recognizesFile(const QString& path) const;
    // Whether the data is refused for its size alone: its bytes, the pixels its header states or
    // the work its structure asks for exceed the limits. Reads headers only.
    static bool isTooLarge(const QByteArray& data);
    // The picture brought down (area-averaged) so that its longer side is at most `maxPixelSize`,
    // as premultiplied ARGB, with `decode`'s refusals. Decoders that can read at a reduced size
    // do so; this one decodes the whole picture and scales it.
    virtual std::optional<QImage> decodeScaled(const QByteArray& data, int maxPixelSize) const;
};

// Decodes HEIC; the Linux backend loads libheif on first use.
class HeifDecoding {
public:
    virtual ~HeifDecoding() = default;
    virtual bool isHeif(const QByteArray& data) const = 0;
    virtual std::optional<QImage> decode(const QByteArray& data) const = 0;
    // Brought down (smoothly) so that its longer side is at most `maxPixelSize`; decoders that can
    // keep the whole picture out of memory do. This one decodes it whole and scales it.
    virtual std::optional<QImage> decodeScaled(const QByteArray& data, int maxPixelSize) const;
};

// QImageReader for PNG, JPEG, GIF (read only), TIFF and WebP (the image format plugins), and a
// HEIC decoder when one is given.
class QtImageDecoder final : public ImageDecoding {
public:
    explicit QtImageDecoder(std::shared_ptr<const HeifDecoding> heif = nullptr);
    std::optional<DecodedImage> decode(const QByteArray& data) const override;
    // PNG rows averaged as they are read; JPEG through the reader's scaled size (decoded at a
    // reduced size); HEIC and the rest whole, then scaled.
    std::optional<QImage> decodeScaled(const QByteArray& data, int maxPixelSize) const override;
    bool recognizes(const QByteArray& head) const override;
    // HEIC is counted as large whatever its size: only libheif reads the size it decodes to.
    qint64 decodingBytes(const QByteArray& data, int maxPixelSize) const override;

    // Dots per inch of a PNG's pHYs chunk (metre units), or none.
    static std::optional<double> pngResolution(const QByteArray& data);
    // max(1, dpi / 72), or 1 without a resolution.
    static double densityFor(std::optional<double> dpi);

private:
    std::shared_ptr<const HeifDecoding> m_heif;
};

} // namespace vl::platform
