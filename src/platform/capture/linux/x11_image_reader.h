#pragma once

// Reads the pixels of a drawable (the root, a window's pixmap) of one X connection: through one
// MIT-SHM segment when the server attaches it, plain GetImage otherwise. The rows it hands back
// stay valid until the next read. Not thread-safe: its owner serialises the reads.
//
// It also makes images whose memory is a segment of their own, which the server fills directly
// (a frame read whole then needs no copy): they stay valid as long as any copy of the image
// lives, after the reader and its connection are gone too.
#include <QImage>
#include <QRect>

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vl::platform {

class X11ImageReader {
public:
    // `c` stays owned by the caller and outlives the reader.
    X11ImageReader(xcb_connection_t* c, bool useSharedMemory);
    ~X11ImageReader();
    X11ImageReader(const X11ImageReader&) = delete;
    X11ImageReader& operator=(const X11ImageReader&) = delete;

    struct Pixels {
        const uint8_t* rows = nullptr;
        int stride = 0;
        uint8_t depth = 0;
        explicit operator bool() const { return rows != nullptr; }
    };

    // The rectangle of the drawable (its own coordinates; the caller keeps it inside) as 32-bit
    // pixels; empty when the server refused (a window gone, a pixmap freed).
    Pixels read(xcb_drawable_t drawable, const QRect& rect);
    bool usesSharedMemory() const { return m_shared; }

    // An RGB32 image of `size` in a segment the server writes into; a plain image without MIT-SHM
    // or when the segment cannot be made.
    QImage makeSharedImage(QSize size);
    // Reads the rectangle of the drawable straight into `image` (one made by makeSharedImage, of
    // the rectangle's size, not shared with anyone: its pixels are overwritten) and makes its
    // pixels opaque. False when the image is not such an image or the server refused.
    bool readInto(xcb_drawable_t drawable, const QRect& rect, QImage& image);

private:
    struct SharedImageSegment;

    bool reserve(size_t bytes);
    void detach();
    void forgetUnmappedImages();

    xcb_connection_t* m_c;
    bool m_shared = false;
    uint32_t m_segment = 0;
    uint8_t* m_memory = nullptr;
    size_t m_capacity = 0;
    // The reply of the last plain GetImage, whose data the rows point into.
    std::unique_ptr<void, void (*)(void*)> m_reply{nullptr, &std::free};
    // The segments of the images made so far whose memory may still be mapped.
    std::vector<std::shared_ptr<SharedImageSegment>> m_imageSegments;
};

// Sets the fourth byte of 32-bit pixels, which the server leaves undefined for a 24-bit drawable.
void makePixelsOpaque(uint8_t* rows, int stride, QSize size);

// Copies rows of 32-bit pixels into an RGB32 image at `at`, making them opaque (the server leaves
// the fourth byte of a 24-bit drawable undefined).
void copyOpaquePixels(const uint8_t* rows, int stride, const QRect& sourceRect, uint8_t* target, int targetStride,
                      QPoint at);
// Blends premultiplied ARGB rows over an RGB32 image at `at`.
void blendPremultipliedPixels(const uint8_t* rows, int stride, const QRect& sourceRect, uint8_t* target,
                              int targetStride, QPoint at);

} // namespace vl::platform
