#include "platform/capture/linux/x11_screen_grabber.h"

#include "platform/capture/linux/x11_capture_connection.h"
#include "platform/capture/linux/x11_image_reader.h"

#include "platform/windowing/linux/x11_window_system.h"
#include "platform/xcb/linux/xcb_reply.h"

#include <xcb/xcb.h>

#include <QByteArray>

namespace vl::platform {

struct X11ScreenGrabber::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    std::unique_ptr<X11WindowSystem> windows;
    std::unique_ptr<X11ImageReader> reader;

    ~Connection()
    {
        reader.reset();
        if (c)
            xcb_disconnect(c);
    }

    QSize rootSize() const
    {
        auto geometry = xcb::own(xcb_get_geometry_reply(c, xcb_get_geometry(c, root), nullptr));
        return geometry ? QSize(geometry->width, geometry->height) : QSize();
    }
};

std::unique_ptr<X11ScreenGrabber> X11ScreenGrabber::connect(const QString& displayName, SharedMemory sharedMemory)
{
    auto x = std::make_unique<Connection>();
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    x->c = connectForCapture(name, &screenNumber);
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
    x->reader = std::make_unique<X11ImageReader>(x->c, sharedMemory == SharedMemory::useWhenOffered);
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
    return m_x->reader->usesSharedMemory();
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
    const X11ImageReader::Pixels pixels = m_x->reader->read(m_x->root, rect);
    if (!pixels)
        return false;
    if (image.size() != rect.size() || image.format() != QImage::Format_RGB32)
        image = QImage(rect.size(), QImage::Format_RGB32);
    copyOpaquePixels(pixels.rows, pixels.stride, QRect(QPoint(0, 0), rect.size()), image.bits(),
                     static_cast<int>(image.bytesPerLine()), QPoint(0, 0));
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
        // A monitor showing the whole root (one screen) shares the grab: copying it would cost as
        // much as the grab itself, most of it in page faults of the new image.
        result.push_back({monitor.name, frame, frame == root ? whole : whole.copy(frame)});
    }
    return result;
}

} // namespace vl::platform
