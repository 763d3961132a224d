#include "platform/imaging/linux/libheif_decoder.h"

#include <libheif/heif.h>

#include <dlfcn.h>

#include <mutex>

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

std::optional<QImage> LibheifDecoder::decode(const QByteArray& data) const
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
        heif_image* image = nullptr;
        if (withinLimit && f.decodeImage(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
            heif_error_Ok) {
            const int width = f.imageWidth(image, heif_channel_interleaved);
            const int height = f.imageHeight(image, heif_channel_interleaved);
            int stride = 0;
            const uint8_t* plane = f.planeReadonly(image, heif_channel_interleaved, &stride);
            if (plane && width > 0 && height > 0 &&
                qint64(width) * height <= ImageDecoding::largestPixelCount) {
                QImage decoded(plane, width, height, stride, QImage::Format_RGBA8888);
                result = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            }
            f.imageRelease(image);
        }
        f.handleRelease(handle);
    }
    f.contextFree(context);
    return result;
}

} // namespace vl::platform
