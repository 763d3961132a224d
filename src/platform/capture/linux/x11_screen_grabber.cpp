#include "platform/capture/linux/x11_screen_grabber.h"

#include "platform/windowing/linux/x11_window_system.h"
#include "platform/xcb/linux/xcb_reply.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QByteArray>

#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace vl::platform {

namespace {

using xcb::own;

// Copies rows of 32-bit pixels whose fourth byte the server leaves undefined, making it opaque so
// that the picture is a valid Format_RGB32 image for every later conversion.
void copyOpaqueRows(const uint8_t* source, int sourceStride, QImage& image)
{
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const auto* from = reinterpret_cast<const uint32_t*>(source + static_cast<size_t>(y) * sourceStride);
        auto* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = from[x] | 0xff000000u;
    }
}

} // namespace

struct X11ScreenGrabber::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    std::unique_ptr<X11WindowSystem> windows;
    // The shared segment, attached on both sides; grown when a larger area is asked for.
    xcb_shm_seg_t segment = 0;
    uint8_t* memory = nullptr;
    size_t capacity = 0;
    bool offersSharedMemory = false;

    ~Connection()
    {
        detach();
        if (c)
            xcb_disconnect(c);
    }

    void detach()
    {
        if (segment && c && !xcb_connection_has_error(c)) {
            xcb_shm_detach(c, segment);
            xcb_flush(c);
        }
        if (memory)
            shmdt(memory);
        segment = 0;
        memory = nullptr;
        capacity = 0;
    }

    // A segment of at least `bytes`, attached by the server; false when the server cannot attach
    // one (then grabs go through plain GetImage from now on).
    bool reserve(size_t bytes)
    {
        if (capacity >= bytes)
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
        const xcb_shm_seg_t seg = xcb_generate_id(c);
        xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, seg, static_cast<uint32_t>(id), 0));
        // Marked for removal once both sides hold it: the segment goes away with the last of them,
        // even when this process is killed.
        shmctl(id, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(address);
            return false;
        }
        segment = seg;
        memory = static_cast<uint8_t*>(address);
        capacity = bytes;
        return true;
    }

    QSize rootSize() const
    {
        auto geometry = own(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
        return geometry ? QSize(geometry->width, geometry->height) : QSize();
    }
};

std::unique_ptr<X11ScreenGrabber> X11ScreenGrabber::connect(const QString& displayName, SharedMemory sharedMemory)
{
    auto x = std::make_unique<Connection>();
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    x->c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screenNumber);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(x->c);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    const xcb_screen_t* screen = screens.data;
    x->root = screen->root;

    // The pixels are copied as 32-bit words with red in bits 16-23: anything else (a 16-bit or a
    // 30-bit screen) is not read rather than read wrongly.
    bool pixelsFit = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == screen->root_depth)
            pixelsFit = formats.data->bits_per_pixel == 32;
    }
    bool visualFits = false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual)
                visualFits = visuals.data->red_mask == 0xff0000 && visuals.data->green_mask == 0xff00
                    && visuals.data->blue_mask == 0xff;
        }
    }
    if (!pixelsFit || !visualFits || screen->root_depth < 24)
        return nullptr;

    x->windows = X11WindowSystem::connect(displayName);
    if (!x->windows)
        return nullptr;
    if (sharedMemory == SharedMemory::useWhenOffered) {
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(x->c, &xcb_shm_id);
        if (shm && shm->present) {
            auto version = own(xcb_shm_query_version_reply(x->c, xcb_shm_query_version(x->c), nullptr));
            // A server on another machine offers the extension but cannot attach our segment.
            x->offersSharedMemory = version && x->reserve(static_cast<size_t>(screen->width_in_pixels)
                                                          * screen->height_in_pixels * 4);
        }
    }
    return std::unique_ptr<X11ScreenGrabber>(new X11ScreenGrabber(std::move(x)));
}

X11ScreenGrabber::X11ScreenGrabber(std::unique_ptr<Connection> connection)
    : m_x(std::move(connection))
{
}

X11ScreenGrabber::~X11ScreenGrabber() = default;

bool X11ScreenGrabber::usesSharedMemory() const
{
    std::lock_guard lock(m_mutex);
    return m_x->offersSharedMemory;
}

QSize X11ScreenGrabber::screenSize() const
{
    std::lock_guard lock(m_mutex);
    return m_x->rootSize();
}

bool X11ScreenGrabber::hasFailed() const
{
    std::lock_guard lock(m_mutex);
    return xcb_connection_has_error(m_x->c) != 0;
}

bool X11ScreenGrabber::grabInto(const QRect& area, QImage& image)
{
    std::lock_guard lock(m_mutex);
    return grabLocked(area, image);
}

bool X11ScreenGrabber::grabLocked(const QRect& area, QImage& image)
{
    xcb_connection_t* c = m_x->c;
    if (xcb_connection_has_error(c))
        return false;
    // GetImage of a rectangle reaching outside the root is an error: cut it first.
    const QRect rect = area.intersected(QRect(QPoint(0, 0), m_x->rootSize()));
    if (rect.isEmpty())
        return false;
    const auto x = static_cast<int16_t>(rect.x());
    const auto y = static_cast<int16_t>(rect.y());
    const auto w = static_cast<uint16_t>(rect.width());
    const auto h = static_cast<uint16_t>(rect.height());
    const int stride = rect.width() * 4;
    const size_t bytes = static_cast<size_t>(stride) * rect.height();

    if (m_x->offersSharedMemory && m_x->reserve(bytes)) {
        auto reply = own(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, m_x->root, x, y, w, h, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_x->segment, 0), nullptr));
        if (!reply || reply->size < bytes)
            return false;
        if (image.size() != rect.size() || image.format() != QImage::Format_RGB32)
            image = QImage(rect.size(), QImage::Format_RGB32);
        copyOpaqueRows(m_x->memory, stride, image);
        return true;
    }
    auto reply = own(xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_x->root, x, y, w, h, ~0u), nullptr));
    if (!reply || static_cast<size_t>(xcb_get_image_data_length(reply.get())) < bytes)
        return false;
    if (image.size() != rect.size() || image.format() != QImage::Format_RGB32)
        image = QImage(rect.size(), QImage::Format_RGB32);
    copyOpaqueRows(xcb_get_image_data(reply.get()), stride, image);
    return true;
}

QImage X11ScreenGrabber::grab(const QRect& area)
{
    QImage image;
    return grabInto(area, image) ? image : QImage();
}

std::vector<ScreenStill> X11ScreenGrabber::stills()
{
    std::lock_guard lock(m_mutex);
    const QRect root(QPoint(0, 0), m_x->rootSize());
    QImage whole;
    if (root.isEmpty() || !grabLocked(root, whole))
        return {};
    std::vector<ScreenStill> result;
    for (const auto& monitor : m_x->windows->rootMonitors()) {
        const QRect frame = monitor.screen.frame.intersected(root);
        if (frame.isEmpty())
            continue;
        result.push_back({monitor.name, frame, whole.copy(frame)});
    }
    return result;
}

} // namespace vl::platform
