#include "platform/imaging/linux/libheif_decoder.h"

#include <libheif/heif.h>

#include <dlfcn.h>

#include <mutex>

namespace vl::platform {

namespace {

struct LibheifFunctions {
    decltype(&heif_context_alloc) contextAlloc = nullptr;
    decltype(&heif_context_free) contextFree = nullptr;
    decltype(&heif_context_read_from_memory_without_copy) readFromMemory = nullptr;
    decltype(&heif_context_get_primary_image_handle) primaryHandle = nullptr;
    decltype(&heif_image_handle_release) handleRelease = nullptr;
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
                           get(functions.readFromMemory, "heif_context_read_from_memory_without_copy") &&
                           get(functions.primaryHandle, "heif_context_get_primary_image_handle") &&
                           get(functions.handleRelease, "heif_image_handle_release") &&
                           get(functions.decodeImage, "heif_decode_image") &&
                           get(functions.imageWidth, "heif_image_get_width") &&
                           get(functions.imageHeight, "heif_image_get_height") &&
                           get(functions.planeReadonly, "heif_image_get_plane_readonly") &&
                           get(functions.imageRelease, "heif_image_release");
    });
    return functions;
}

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
    std::optional<QImage> result;
    heif_image_handle* handle = nullptr;
    if (f.readFromMemory(context, data.constData(), size_t(data.size()), nullptr).code == heif_error_Ok &&
        f.primaryHandle(context, &handle).code == heif_error_Ok) {
        heif_image* image = nullptr;
        if (f.decodeImage(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code ==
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
