#pragma once

// One decoder for every image ScreenGrabs reads (the editor's source, thumbnails, sizes): the
// first image of the data, as premultiplied ARGB, with its pixel density (pixels per point, from
// a PNG's own pHYs chunk; absent means 1: Qt reports 96 dpi for an image that states none).
// Files above 52,428,800 bytes or 100 megapixels are refused before anything is decoded.
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>
#include <optional>

namespace vl::platform {

struct DecodedImage {
    QImage image; // Format_ARGB32_Premultiplied
    double density = 1;
};

class ImageDecoding {
public:
    static constexpr qint64 largestByteCount = 52'428'800;
    static constexpr qint64 largestPixelCount = 100'000'000;

    virtual ~ImageDecoding() = default;
    virtual std::optional<DecodedImage> decode(const QByteArray& data) const = 0;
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

    // Dots per inch of a PNG's pHYs chunk (metre units), or none.
    static std::optional<double> pngResolution(const QByteArray& data);
    // max(1, dpi / 72), or 1 without a resolution.
    static double densityFor(std::optional<double> dpi);

private:
    std::shared_ptr<const HeifDecoding> m_heif;
};

} // namespace vl::platform
