#include "platform/imaging/linux/libheif_decoder.h"

#include "platform/imaging/image_decoding_budget.h"
#include "platform/imaging/png_scaled_reading.h"

#include <libheif/heif.h>

#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace vl::platform {

namespace {

struct LibheifFunctions {
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_set_maximum_image_size_limit) setMaximumImageSize = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryHandle = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
    decltype(&heif_image_handle_get_width) handleWidth = nullptr;
    decltype(&heif_image_handle_get_height) handleHeight = nullptr;
    decltype(&heif_image_handle_has_alpha_channel) handleHasAlpha = nullptr;
    decltype(&heif_decode_image) decodeImage = nullptr;
    decltype(&heif_image_get_width) imageWidth = nullptr;
    decltype(&heif_image_get_height) imageHeight = nullptr;
    decltype(&heif_image_get_plane_readonly) planeReadonly = nullptr;
    decltype(&heif_image_release) imageRelease = nullptr;
    bool loaded = false;
};

const LibheifFunctions& libheifFunctions()
{
    static LibheifFunctions functions;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen("libheif.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return;
        const auto get = [library](auto& pointer, const char* name) {
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(::dlsym(library, name));
            return pointer != nullptr;
        };
        functions.loaded = get(functions.contextAlloc, "heif_context_alloc") &&
                           get(functions.contextFree, "heif_context_free") &&
                           get(functions.setMaximumImageSize, "heif_context_set_maximum_image_size_limit") &&
                           get(functions.readFromMemory, "heif_context_read_from_memory_without_copy") &&
                           get(functions.primaryHandle, "heif_context_get_primary_image_handle") &&
                           get(functions.handleRelease, "heif_image_handle_release") &&
                           get(functions.handleWidth, "heif_image_handle_get_width") &&
                           get(functions.handleHeight, "heif_image_handle_get_height") &&
                           get(functions.handleHasAlpha, "heif_image_handle_has_alpha_channel") &&
                           get(functions.decodeImage, "heif_decode_image") &&
                           get(functions.imageWidth, "heif_image_get_width") &&
                           get(functions.imageHeight, "heif_image_get_height") &&
                           get(functions.planeReadonly, "heif_image_get_plane_readonly") &&
                           get(functions.imageRelease, "heif_image_release");
    });
    return functions;
}

// libheif's own limit is one for each side, and it refuses a side that reaches it. It is the only
// check on the size a grid image states for itself (the size the container reports is another
// box, which a file can set small), so it holds every side to what the pixel limit allows for a
// square picture: nothing libheif decodes can be larger than that limit.
constexpr int libheifSideLimit = 10'001;
static_assert(qint64(libheifSideLimit - 1) * (libheifSideLimit - 1) <= ImageDecoding::largestPixelCount);

} // namespace

bool LibheifDecoder::isAvailable()
{
    return libheifFunctions().loaded;
}

bool LibheifDecoder::isHeif(const QByteArray& data) const
{
    if (data.size() < 12 || data.mid(4, 4) != "ftyp")
        return false;
    const QByteArray brand = data.mid(8, 4);
    return brand == "heic" || brand == "heix" || brand == "hevc" || brand == "heim" || brand == "heis" ||
           brand == "mif1" || brand == "msf1" || brand == "avif";
}

namespace {

// Decodes the primary image and hands its pixels, as long as libheif keeps them, to `use`, whose
// result is the decoder's. Without alpha the pixels are three bytes each (a quarter less than
// four: the picture may be 100 megapixels).
std::optional<QImage> libheifDecodeWith(const QByteArray& data, const std::function<QImage(const QImage&)>& use)
{
    const LibheifFunctions& f = libheifFunctions();
    if (!f.loaded)
        return std::nullopt;
    heif_context* context = f.contextAlloc();
    if (!context)
        return std::nullopt;
    f.setMaximumImageSize(context, libheifSideLimit);
    std::optional<QImage> result;
    heif_image_handle* handle = nullptr;
    if (f.readFromMemory(context, data.constData(), size_t(data.size()), nullptr).code == heif_error_Ok &&
        f.primaryHandle(context, &handle).code == heif_error_Ok) {
        // The size the container states, read before anything is decoded: a small file can
        // describe a picture of gigabytes (a grid of one tile repeated).
        const qint64 statedWidth = f.handleWidth(handle);
        const qint64 statedHeight = f.handleHeight(handle);
        const bool withinLimit = statedWidth > 0 && statedHeight > 0 &&
                                 statedWidth * statedHeight <= ImageDecoding::largestPixelCount;
        const bool alpha = f.handleHasAlpha(handle) != 0;
        heif_image* image = nullptr;
        // libheif itself has no check to stop at (1.15 calls no progress function for a grid):
        // a decoding given up stops before it and after it.
        if (withinLimit && !ImageDecodingBudget::shouldStop() &&
            f.decodeImage(handle, &image, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                    .code == heif_error_Ok) {
            const int width = f.imageWidth(image, heif_channel_interleaved);
            const int height = f.imageHeight(image, heif_channel_interleaved);
            int stride = 0;
            const uint8_t* plane = f.planeReadonly(image, heif_channel_interleaved, &stride);
            if (plane && width > 0 && height > 0 && qint64(width) * height <= ImageDecoding::largestPixelCount &&
                !ImageDecodingBudget::shouldStop()) {
                const QImage pixels(plane, width, height, stride,
                                    alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
                result = use(pixels);
            }
            f.imageRelease(image);
        }
        f.handleRelease(handle);
    }
    f.contextFree(context);
    if (result && result->isNull())
        return std::nullopt;
    return result;
}

} // namespace

namespace {

// The picture area-averaged into `target`, read row by row where libheif keeps it: Qt's smooth
// scaling would first convert the whole three-byte picture to four bytes a pixel (400 MB for 100
// megapixels). Each source pixel counts for the one output pixel it falls in.
QImage libheifAreaAverage(const QImage& pixels, QSize target)
{
    const int width = pixels.width();
    const int height = pixels.height();
    const bool alpha = pixels.format() == QImage::Format_RGBA8888;
    const int step = alpha ? 4 : 3;
    QImage out(target, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    std::vector<int> column(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
        column[size_t(x)] = int(qint64(x) * target.width() / width);
    std::vector<quint64> sums(size_t(target.width()) * 5, 0); // red, green, blue, alpha, count
    int row = 0;
    const auto flush = [&] {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
        for (int x = 0; x < target.width(); ++x) {
            const quint64* sum = &sums[size_t(x) * 5];
            const quint64 count = std::max<quint64>(1, sum[4]);
            line[x] = qRgba(int((sum[0] + count / 2) / count), int((sum[1] + count / 2) / count),
                            int((sum[2] + count / 2) / count), int((sum[3] + count / 2) / count));
        }
        std::fill(sums.begin(), sums.end(), 0);
    };
    for (int y = 0; y < height; ++y) {
        if ((y & 63) == 0 && ImageDecodingBudget::shouldStop())
            return QImage();
        const int to = int(qint64(y) * target.height() / height);
        if (to != row) {
            flush();
            row = to;
        }
        const uchar* source = pixels.constScanLine(y);
        for (int x = 0; x < width; ++x, source += step) {
            quint64* sum = &sums[size_t(column[size_t(x)]) * 5];
            const quint32 a = alpha ? source[3] : 255;
            // Premultiplied, as the output is.
            sum[0] += (quint32(source[0]) * a + 127) / 255;
            sum[1] += (quint32(source[1]) * a + 127) / 255;
            sum[2] += (quint32(source[2]) * a + 127) / 255;
            sum[3] += a;
            ++sum[4];
        }
    }
    flush();
    return out;
}

} // namespace

std::optional<QImage> LibheifDecoder::decode(const QByteArray& data) const
{
    return libheifDecodeWith(data, [](const QImage& pixels) {
        return pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    });
}

std::optional<QImage> LibheifDecoder::decodeScaled(const QByteArray& data, int maxPixelSize) const
{
    if (maxPixelSize <= 0)
        return std::nullopt;
    return libheifDecodeWith(data, [maxPixelSize](const QImage& pixels) {
        if (std::max(pixels.width(), pixels.height()) <= maxPixelSize)
            return pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return libheifAreaAverage(pixels, scaledPixelSize(pixels.size(), maxPixelSize));
    });
}

} // namespace vl::platform
