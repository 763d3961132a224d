#include "platform/capture/linux/x11_image_reader.h"

#include "platform/xcb/linux/xcb_reply.h"

#include <xcb/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace vl::platform {

struct X11ImageReader::SharedImageSegment {
    uint8_t* address = nullptr;
    size_t bytes = 0;
    uint32_t segment = 0;
    // Cleared by the image's last copy, on whichever thread drops it, as the memory is unmapped.
    std::atomic<bool> mapped{true};
};

X11ImageReader::X11ImageReader(xcb_connection_t* c, bool useSharedMemory)
    : m_c(c)
{
    if (!useSharedMemory)
        return;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present)
        return;
    auto version = xcb::own(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
    // A server on another machine offers the extension but cannot attach our segment. The segment
    // grows with the first read that needs more: a display stream reads the root into its frames.
    m_shared = version && reserve(64 * 1024);
}

X11ImageReader::~X11ImageReader()
{
    detach();
    // The server lets go of the images' segments; their memory stays mapped while the images live.
    if (!xcb_connection_has_error(m_c)) {
        for (const auto& image : m_imageSegments)
            xcb_shm_detach(m_c, image->segment);
        xcb_flush(m_c);
    }
}

void X11ImageReader::forgetUnmappedImages()
{
    const auto unmapped = std::remove_if(m_imageSegments.begin(), m_imageSegments.end(), [&](const auto& image) {
        if (image->mapped.load())
            return false;
        if (!xcb_connection_has_error(m_c))
            xcb_shm_detach(m_c, image->segment);
        return true;
    });
    m_imageSegments.erase(unmapped, m_imageSegments.end());
}

QImage X11ImageReader::makeSharedImage(QSize size)
{
    if (!m_shared || size.isEmpty() || xcb_connection_has_error(m_c))
        return QImage(size, QImage::Format_RGB32);
    forgetUnmappedImages();
    const size_t bytes = static_cast<size_t>(size.width()) * 4 * static_cast<size_t>(size.height());
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return QImage(size, QImage::Format_RGB32);
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return QImage(size, QImage::Format_RGB32);
    }
    const xcb_shm_seg_t segment = xcb_generate_id(m_c);
    xcb_generic_error_t* error = xcb_request_check(m_c, xcb_shm_attach_checked(m_c, segment, static_cast<uint32_t>(id), 0));
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address);
        return QImage(size, QImage::Format_RGB32);
    }
    auto image = std::make_shared<SharedImageSegment>();
    image->address = static_cast<uint8_t*>(address);
    image->bytes = bytes;
    image->segment = segment;
    m_imageSegments.push_back(image);
    const QImageCleanupFunction unmap = [](void* info) {
        auto* held = static_cast<std::shared_ptr<SharedImageSegment>*>(info);
        (*held)->mapped = false;
        shmdt((*held)->address);
        delete held;
    };
    return QImage(image->address, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32, unmap,
                  new std::shared_ptr<SharedImageSegment>(image));
}

bool X11ImageReader::readInto(xcb_drawable_t drawable, const QRect& rect, QImage& image)
{
    const int stride = rect.width() * 4;
    if (!m_shared || rect.isEmpty() || image.size() != rect.size() || image.format() != QImage::Format_RGB32
        || image.bytesPerLine() != stride || !image.isDetached() || xcb_connection_has_error(m_c))
        return false;
    const size_t bytes = static_cast<size_t>(stride) * rect.height();
    const uint8_t* bits = image.constBits();
    const auto own = std::find_if(m_imageSegments.begin(), m_imageSegments.end(), [&](const auto& segment) {
        return segment->address == bits && segment->bytes >= bytes && segment->mapped.load();
    });
    if (own == m_imageSegments.end())
        return false;
    auto reply = xcb::own(xcb_shm_get_image_reply(
        m_c,
        xcb_shm_get_image(m_c, drawable, static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                          static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, (*own)->segment, 0),
        nullptr));
    if (!reply || reply->size < bytes)
        return false;
    makePixelsOpaque(image.bits(), stride, rect.size());
    return true;
}

void makePixelsOpaque(uint8_t* rows, int stride, QSize size)
{
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(rows + static_cast<size_t>(y) * stride);
        for (int x = 0; x < size.width(); ++x)
            row[x] |= 0xff000000u;
    }
}

void X11ImageReader::detach()
{
    if (m_segment && !xcb_connection_has_error(m_c)) {
        xcb_shm_detach(m_c, m_segment);
        xcb_flush(m_c);
    }
    if (m_memory)
        shmdt(m_memory);
    m_segment = 0;
    m_memory = nullptr;
    m_capacity = 0;
}

bool X11ImageReader::reserve(size_t bytes)
{
    if (m_capacity >= bytes)
        return true;
    detach();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    const xcb_shm_seg_t segment = xcb_generate_id(m_c);
    xcb_generic_error_t* error = xcb_request_check(m_c, xcb_shm_attach_checked(m_c, segment, static_cast<uint32_t>(id), 0));
    // Marked for removal once both sides hold it: it goes away with the last of them, even when
    // this process is killed.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address);
        return false;
    }
    m_segment = segment;
    m_memory = static_cast<uint8_t*>(address);
    m_capacity = bytes;
    return true;
}

X11ImageReader::Pixels X11ImageReader::read(xcb_drawable_t drawable, const QRect& rect)
{
    if (rect.isEmpty() || xcb_connection_has_error(m_c))
        return {};
    const auto x = static_cast<int16_t>(rect.x());
    const auto y = static_cast<int16_t>(rect.y());
    const auto w = static_cast<uint16_t>(rect.width());
    const auto h = static_cast<uint16_t>(rect.height());
    const int stride = rect.width() * 4;
    const size_t bytes = static_cast<size_t>(stride) * rect.height();
    if (m_shared && reserve(bytes)) {
        auto reply = xcb::own(xcb_shm_get_image_reply(
            m_c, xcb_shm_get_image(m_c, drawable, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0), nullptr));
        if (!reply || reply->size < bytes)
            return {};
        return {m_memory, stride, reply->depth};
    }
    auto* reply = xcb_get_image_reply(m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, x, y, w, h, ~0u), nullptr);
    m_reply.reset(reply);
    if (!reply || static_cast<size_t>(xcb_get_image_data_length(reply)) < bytes)
        return {};
    return {xcb_get_image_data(reply), stride, reply->depth};
}

void copyOpaquePixels(const uint8_t* rows, int stride, const QRect& sourceRect, uint8_t* target, int targetStride,
                      QPoint at)
{
    for (int y = 0; y < sourceRect.height(); ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(rows + static_cast<size_t>(sourceRect.y() + y) * stride)
            + sourceRect.x();
        auto* to = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(at.y() + y) * targetStride) + at.x();
        for (int x = 0; x < sourceRect.width(); ++x)
            to[x] = from[x] | 0xff000000u;
    }
}

void blendPremultipliedPixels(const uint8_t* rows, int stride, const QRect& sourceRect, uint8_t* target,
                              int targetStride, QPoint at)
{
    for (int y = 0; y < sourceRect.height(); ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(rows + static_cast<size_t>(sourceRect.y() + y) * stride)
            + sourceRect.x();
        auto* to = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(at.y() + y) * targetStride) + at.x();
        for (int x = 0; x < sourceRect.width(); ++x) {
            const uint32_t s = from[x];
            const uint32_t alpha = s >> 24;
            if (alpha == 255) {
                to[x] = s;
            } else if (alpha != 0) {
                const uint32_t d = to[x];
                const uint32_t keep = 255 - alpha;
                // Premultiplied "over": each channel is source + destination × (1 − α).
                const uint32_t r = ((s >> 16) & 0xff) + (((d >> 16) & 0xff) * keep + 127) / 255;
                const uint32_t g = ((s >> 8) & 0xff) + (((d >> 8) & 0xff) * keep + 127) / 255;
                const uint32_t b = (s & 0xff) + ((d & 0xff) * keep + 127) / 255;
                to[x] = 0xff000000u | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
            } else if (s != 0) {
                // Premultiplied colour without coverage is additive light.
                const uint32_t d = to[x];
                const uint32_t r = std::min(((s >> 16) & 0xff) + ((d >> 16) & 0xff), 255u);
                const uint32_t g = std::min(((s >> 8) & 0xff) + ((d >> 8) & 0xff), 255u);
                const uint32_t b = std::min((s & 0xff) + (d & 0xff), 255u);
                to[x] = 0xff000000u | (r << 16) | (g << 8) | b;
            }
        }
    }
}

} // namespace vl::platform
