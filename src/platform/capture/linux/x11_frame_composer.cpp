#include "platform/capture/linux/x11_frame_composer.h"

#include "platform/capture/linux/x11_capture_connection.h"
#include "platform/capture/linux/x11_image_reader.h"
#include "platform/xcb/linux/xcb_reply.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QByteArray>
#include <QPainter>
#include <QRegion>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <optional>
#include <unordered_map>

namespace vl::platform {

namespace {

// A region left out in more pieces than this is composed again as one rectangle around them.
constexpr int kRecomposedPiecesAtMost = 16;
// The longest a take holds its last whole picture while a compositing manager's coming or going
// settles: the programs whose translucent windows went black make them again within it on a
// loaded machine, and a screen that stays broken longer (a window that nobody makes again) is
// shown as it is.
constexpr double kManagerSettlingSeconds = 2.0;

double composerNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct ComposerTopLevel {
    xcb_window_t id = XCB_NONE;
    // Outer rectangle, border included, in root coordinates: what its pixmap holds.
    QRect rect;
    // What of it the screen shows, in root coordinates: its bounding shape (the rectangle when it
    // has none). A shaped window's pixmap outside its shape holds whatever lay beneath it when it
    // was redirected (an overlay cut to its drawing: the screen as it was then), never what it shows.
    QRegion shape;
    uint8_t depth = 0;
    bool viewable = false;
};

} // namespace

struct X11FrameComposer::Server {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    std::unique_ptr<X11ImageReader> reader;
    uint8_t damageEventBase = 0;
    xcb_damage_damage_t rootDamage = 0;
    std::vector<xcb_damage_damage_t> windowDamages;
    std::vector<xcb_window_t> watched;
    bool damaged = true;
    xcb_atom_t rootPixmapAtom = XCB_ATOM_NONE;

    // The cursor as last read, cached by its serial.
    uint32_t cursorSerial = 0;
    std::vector<uint32_t> cursorPixels;
    QSize cursorSize;
    QPoint cursorHot;
    std::optional<QPoint> pointer;

    // Whether a compositing manager shows translucent windows blended over what lies beneath;
    // without one the server shows their premultiplied pixels as they are, and so do we.
    xcb_atom_t compositingManagerAtom = XCB_ATOM_NONE;
    bool blendsTranslucentWindows = false;
    xcb_window_t managerOwner = XCB_NONE;
    // While a manager's coming or going settles, until when at the latest: the screen is not whole
    // for a moment. Gone, it leaves the translucent windows made under it black (their clear
    // pixels shown as they are) until their programs make them again. Come, it owns the selection
    // before it redirects the windows, which then vanish from the root (exposed, it shows its
    // background there) until the manager paints them.
    std::optional<double> settlingUntil;
    bool managerCame = false;
    // Whether the root was exposed since the manager's selection was last read unchanged.
    bool rootExposed = false;

    // Reads whether a manager runs (the owner of _NET_WM_CM_S<screen>); a new owner, or none
    // where there was one, starts a settling.
    void readCompositingManager()
    {
        auto owner = xcb::own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, compositingManagerAtom), nullptr));
        const xcb_window_t current = owner ? owner->owner : XCB_NONE;
        // The exposures the server sent before it answered.
        takeEvents();
        blendsTranslucentWindows = current != XCB_NONE;
        if (current != managerOwner) {
            settlingUntil = composerNow() + kManagerSettlingSeconds;
            managerCame = current != XCB_NONE;
        } else if (!settlingUntil) {
            rootExposed = false;
        }
        managerOwner = current;
    }

    // Whether the screen is whole again after the manager came or went, for the windows a frame
    // shows (`shows`): none of them is a translucent window shown as it is without a manager
    // (black where clear), and each opaque one shows in the root as read into `canvas` (top-left
    // corner `origin` in root coordinates; none for a frame composed of pixmaps alone) as its own
    // pixmap holds it, where nothing lies over it: a small patch of each is compared.
    template <typename Shows>
    bool screenWhole(const std::vector<ComposerTopLevel>& tops, Shows shows, const QRect& source, const QImage* canvas,
                     QPoint origin)
    {
        QRegion above;
        for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
            if (!top->viewable)
                continue;
            const QRegion visible = (top->shape & source) - above;
            above += top->shape;
            if (visible.isEmpty() || !shows(top->id))
                continue;
            if (top->depth == 32) {
                if (!blendsTranslucentWindows)
                    return false;
                continue;
            }
            if (!canvas)
                continue;
            const QRect largest = *std::max_element(visible.begin(), visible.end(), [](const QRect& a, const QRect& b) {
                return qint64(a.width()) * a.height() < qint64(b.width()) * b.height();
            });
            const QSize size(std::min(8, largest.width()), std::min(8, largest.height()));
            const QRect patch(largest.center() - QPoint(size.width() / 2, size.height() / 2), size);
            const xcb_pixmap_t pixmap = xcb_generate_id(c);
            xcb_composite_name_window_pixmap(c, top->id, pixmap);
            const X11ImageReader::Pixels pixels = reader->read(pixmap, patch.translated(-top->rect.topLeft()));
            xcb_free_pixmap(c, pixmap);
            // (A window gone meanwhile is the next look's.)
            if (!pixels)
                continue;
            for (int y = 0; y < patch.height(); ++y) {
                const auto* own = reinterpret_cast<const uint32_t*>(pixels.rows + static_cast<ptrdiff_t>(y) * pixels.stride);
                const auto* shown = reinterpret_cast<const uint32_t*>(canvas->constScanLine(patch.top() + y - origin.y()))
                    + (patch.left() - origin.x());
                for (int x = 0; x < patch.width(); ++x) {
                    if ((own[x] & 0xffffffu) != (shown[x] & 0xffffffu))
                        return false;
                }
            }
        }
        return true;
    }

    // The process of each child of the root, read once per window.
    xcb_atom_t pidAtom = XCB_ATOM_NONE;
    std::unordered_map<xcb_window_t, int32_t> processOf;

    int32_t readProcess(xcb_window_t window, int depth)
    {
        auto property = xcb::own(
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (property && property->format == 32 && xcb_get_property_value_length(property.get()) >= 4)
            return static_cast<int32_t>(*static_cast<const uint32_t*>(xcb_get_property_value(property.get())));
        if (depth >= 2)
            return 0;
        // A window manager's frame: the client inside names the process.
        auto tree = xcb::own(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (const int32_t pid = readProcess(children[i], depth + 1))
                return pid;
        }
        return 0;
    }

    int32_t process(xcb_window_t top)
    {
        const auto known = processOf.find(top);
        if (known != processOf.end())
            return known->second;
        const int32_t pid = readProcess(top, 0);
        processOf[top] = pid;
        return pid;
    }

    void forgetGoneWindows(const std::vector<ComposerTopLevel>& tops)
    {
        for (auto it = processOf.begin(); it != processOf.end();) {
            const bool present = std::any_of(tops.begin(), tops.end(), [&](const ComposerTopLevel& t) { return t.id == it->first; });
            it = present ? std::next(it) : processOf.erase(it);
        }
    }

    // The client → frame of the windows the plan names, found once per plan.
    std::unordered_map<uint32_t, xcb_window_t> topLevelOf;
    bool hadRings = false;
    // A new plan not yet applied (its windows watched, a frame composed with it).
    bool planPending = true;
    double nextWindowCheck = 0;
    QImage work;

    ~Server()
    {
        reader.reset();
        // Closing the connection ends the redirection and frees the damage objects.
        if (c)
            xcb_disconnect(c);
    }

    void takeEvents()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == damageEventBase + XCB_DAMAGE_NOTIFY)
                damaged = true;
            else if (type == XCB_EXPOSE)
                rootExposed = true;
            // Errors (type 0) come from windows that went away between a listing and a read:
            // the window is skipped there; a broken connection is seen on its own.
            std::free(event);
        }
    }

    void clearDamage()
    {
        xcb_damage_subtract(c, rootDamage, XCB_NONE, XCB_NONE);
        for (const auto damage : windowDamages)
            xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
        damaged = false;
    }

    void watchWindows(const std::vector<xcb_window_t>& windows)
    {
        for (const auto damage : windowDamages)
            xcb_damage_destroy(c, damage);
        windowDamages.clear();
        for (const xcb_window_t window : windows) {
            const xcb_damage_damage_t damage = xcb_generate_id(c);
            xcb_damage_create(c, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            windowDamages.push_back(damage);
        }
    }

    // The children of the root, bottom to top, with where they lie, whether they show and the shape
    // of those that show.
    std::vector<ComposerTopLevel> topLevels()
    {
        auto tree = xcb::own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int count = xcb_query_tree_children_length(tree.get());
        std::vector<xcb_get_window_attributes_cookie_t> attributes(static_cast<size_t>(count));
        std::vector<xcb_get_geometry_cookie_t> geometries(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            attributes[static_cast<size_t>(i)] = xcb_get_window_attributes(c, children[i]);
            geometries[static_cast<size_t>(i)] = xcb_get_geometry(c, children[i]);
        }
        std::vector<ComposerTopLevel> result;
        std::vector<int> borders;
        result.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto attribute = xcb::own(xcb_get_window_attributes_reply(c, attributes[static_cast<size_t>(i)], nullptr));
            auto geometry = xcb::own(xcb_get_geometry_reply(c, geometries[static_cast<size_t>(i)], nullptr));
            if (!attribute || !geometry)
                continue;
            ComposerTopLevel top;
            top.id = children[i];
            top.rect = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                             geometry->height + 2 * geometry->border_width);
            top.shape = QRegion(top.rect);
            top.depth = geometry->depth;
            top.viewable = attribute->map_state == XCB_MAP_STATE_VIEWABLE && attribute->_class != XCB_WINDOW_CLASS_INPUT_ONLY;
            result.push_back(top);
            borders.push_back(geometry->border_width);
        }
        // The bounding shapes of the windows that show, all asked at once.
        std::vector<std::pair<size_t, xcb_xfixes_fetch_region_cookie_t>> shapes;
        for (size_t i = 0; i < result.size(); ++i) {
            if (!result[i].viewable)
                continue;
            const xcb_xfixes_region_t region = xcb_generate_id(c);
            xcb_xfixes_create_region_from_window(c, region, result[i].id, XCB_SHAPE_SK_BOUNDING);
            shapes.emplace_back(i, xcb_xfixes_fetch_region(c, region));
            xcb_xfixes_destroy_region(c, region);
        }
        for (const auto& [i, cookie] : shapes) {
            auto reply = xcb::own(xcb_xfixes_fetch_region_reply(c, cookie, nullptr));
            if (!reply)
                continue;
            // In the window's own coordinates, whose origin lies inside its border.
            const QPoint origin = result[i].rect.topLeft() + QPoint(borders[i], borders[i]);
            const xcb_rectangle_t* rectangles = xcb_xfixes_fetch_region_rectangles(reply.get());
            QRegion shape;
            for (int r = 0; r < xcb_xfixes_fetch_region_rectangles_length(reply.get()); ++r)
                shape += QRect(rectangles[r].x, rectangles[r].y, rectangles[r].width, rectangles[r].height).translated(origin);
            result[i].shape = shape & result[i].rect;
        }
        return result;
    }

    // The child of the root that holds the window (its window-manager frame, or the window
    // itself); XCB_NONE when the window is gone.
    xcb_window_t topLevel(xcb_window_t window, const std::vector<ComposerTopLevel>& tops)
    {
        auto known = topLevelOf.find(window);
        if (known != topLevelOf.end()
            && std::any_of(tops.begin(), tops.end(), [&](const ComposerTopLevel& t) { return t.id == known->second; }))
            return known->second;
        xcb_window_t current = window;
        for (int depth = 0; depth < 32; ++depth) {
            auto tree = xcb::own(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr));
            if (!tree)
                break;
            if (tree->parent == root || tree->parent == XCB_NONE) {
                topLevelOf[window] = current;
                return current;
            }
            current = tree->parent;
        }
        topLevelOf.erase(window);
        return XCB_NONE;
    }

    // Paints what the window shows of the part `area` (root coordinates) from its pixmap into the
    // canvas, whose top-left corner is `origin` in root coordinates.
    void paintWindow(const ComposerTopLevel& top, const QRect& area, QImage& canvas, QPoint origin)
    {
        const QRegion shown = top.shape & area;
        if (shown.isEmpty())
            return;
        const QRect part = shown.boundingRect();
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, top.id, pixmap);
        const X11ImageReader::Pixels pixels = reader->read(pixmap, part.translated(-top.rect.topLeft()));
        xcb_free_pixmap(c, pixmap);
        if (!pixels)
            return;
        for (const QRect& piece : shown) {
            const QRect rows(piece.topLeft() - part.topLeft(), piece.size());
            const QPoint at = piece.topLeft() - origin;
            if (pixels.depth == 32 && blendsTranslucentWindows)
                blendPremultipliedPixels(pixels.rows, pixels.stride, rows, canvas.bits(),
                                         static_cast<int>(canvas.bytesPerLine()), at);
            else
                copyOpaquePixels(pixels.rows, pixels.stride, rows, canvas.bits(),
                                 static_cast<int>(canvas.bytesPerLine()), at);
        }
    }

    // The desktop's colour as the screen last showed it where no window lay: what lies beneath a
    // window left out when the root has no background pixmap to read it from.
    std::optional<QRgb> bareColour;

    // Learns the desktop's colour from the root as read into the canvas (top-left corner `origin`
    // in root coordinates): the colour most of the bare desktop shows in a band around the parts
    // `recomposed` (within `read`). Neither a plain root colour (xsetroot) nor what a compositing
    // manager paints where no window lies can be asked of the server; the screen shows them, only
    // not beneath a window. A translucent window that a manager blends (an overlay over the whole
    // screen) hides the desktop only where its own pixels are not clear.
    void learnBareColour(const std::vector<ComposerTopLevel>& tops, const std::vector<QRect>& recomposed,
                         const QRect& read, const QImage& canvas, QPoint origin)
    {
        constexpr int kBand = 24;
        constexpr int kStep = 4;
        QRegion band;
        QRegion inner;
        for (const QRect& area : recomposed) {
            band += area.adjusted(-kBand, -kBand, kBand, kBand);
            inner += area;
        }
        band = (band - inner) & read;
        std::vector<const ComposerTopLevel*> translucent;
        for (const auto& top : tops) {
            if (!top.viewable)
                continue;
            if (top.depth == 32 && blendsTranslucentWindows)
                translucent.push_back(&top);
            else
                band -= top.shape;
        }
        std::unordered_map<QRgb, int> counts;
        for (const QRect& piece : band) {
            // The alpha of each translucent window over this piece: a point counts where all are clear.
            std::vector<std::pair<QRect, std::vector<uint8_t>>> covers;
            for (const ComposerTopLevel* top : translucent) {
                const QRect part = (top->shape & piece).boundingRect();
                if (part.isEmpty())
                    continue;
                std::vector<uint8_t> alpha(static_cast<size_t>(part.width()) * static_cast<size_t>(part.height()), 0xff);
                const xcb_pixmap_t pixmap = xcb_generate_id(c);
                xcb_composite_name_window_pixmap(c, top->id, pixmap);
                const X11ImageReader::Pixels pixels = reader->read(pixmap, part.translated(-top->rect.topLeft()));
                xcb_free_pixmap(c, pixmap);
                if (pixels) {
                    for (int y = 0; y < part.height(); ++y) {
                        const auto* row = reinterpret_cast<const uint32_t*>(pixels.rows + static_cast<ptrdiff_t>(y) * pixels.stride);
                        for (int x = 0; x < part.width(); ++x)
                            alpha[static_cast<size_t>(y) * static_cast<size_t>(part.width()) + static_cast<size_t>(x)] =
                                static_cast<uint8_t>(row[x] >> 24);
                    }
                }
                covers.emplace_back(part, std::move(alpha));
            }
            // A grid fixed to the root.
            for (int y = (piece.top() + kStep - 1) / kStep * kStep; y <= piece.bottom(); y += kStep) {
                const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y - origin.y()));
                for (int x = (piece.left() + kStep - 1) / kStep * kStep; x <= piece.right(); x += kStep) {
                    const bool clear = std::all_of(covers.begin(), covers.end(), [&](const auto& cover) {
                        const QRect& part = cover.first;
                        return !part.contains(x, y)
                            || cover.second[static_cast<size_t>(y - part.top()) * static_cast<size_t>(part.width())
                                            + static_cast<size_t>(x - part.left())]
                            == 0;
                    });
                    if (clear)
                        ++counts[row[x - origin.x()] | 0xff000000u];
                }
            }
        }
        const auto most = std::max_element(counts.begin(), counts.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; });
        if (most != counts.end())
            bareColour = most->first;
    }

    // The desktop's background where no window lies: the root's background pixmap (_XROOTPMAP_ID,
    // which compositing managers paint too), else the colour the screen shows where the desktop
    // is bare, else black.
    void paintBackground(const QRect& area, QImage& canvas, QPoint origin)
    {
        QPainter(&canvas).fillRect(area.translated(-origin), bareColour ? QColor::fromRgb(*bareColour) : QColor(Qt::black));
        auto property = xcb::own(xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, rootPixmapAtom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
            return;
        const xcb_pixmap_t pixmap = *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(property.get()));
        auto geometry = xcb::own(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
        if (!geometry)
            return;
        const QRect part = area.intersected(QRect(0, 0, geometry->width, geometry->height));
        const X11ImageReader::Pixels pixels = reader->read(pixmap, part);
        if (pixels)
            copyOpaquePixels(pixels.rows, pixels.stride, QRect(QPoint(0, 0), part.size()), canvas.bits(),
                             static_cast<int>(canvas.bytesPerLine()), part.topLeft() - origin);
    }

    // Reads the cursor; whether it moved or changed its picture.
    bool readCursor()
    {
        auto image = xcb::own(xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
        if (!image)
            return false;
        const QPoint at(image->x, image->y);
        bool changed = !pointer || *pointer != at;
        pointer = at;
        if (image->cursor_serial != cursorSerial || cursorPixels.empty()) {
            changed = changed || image->cursor_serial != cursorSerial;
            cursorSerial = image->cursor_serial;
            const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
            const int length = xcb_xfixes_get_cursor_image_cursor_image_length(image.get());
            cursorPixels.assign(pixels, pixels + length);
            cursorSize = QSize(image->width, image->height);
            cursorHot = QPoint(image->xhot, image->yhot);
        }
        return changed;
    }

    void paintCursor(QImage& canvas, QPoint origin)
    {
        if (!pointer || cursorPixels.empty()
            || static_cast<size_t>(cursorSize.width()) * cursorSize.height() > cursorPixels.size())
            return;
        const QRect where(*pointer - cursorHot - origin, cursorSize);
        const QRect visible = where.intersected(canvas.rect());
        if (visible.isEmpty())
            return;
        blendPremultipliedPixels(reinterpret_cast<const uint8_t*>(cursorPixels.data()), cursorSize.width() * 4,
                                 visible.translated(-where.topLeft()), canvas.bits(),
                                 static_cast<int>(canvas.bytesPerLine()), visible.topLeft());
    }
};

std::unique_ptr<X11FrameComposer> X11FrameComposer::connect(const QString& displayName, bool useSharedMemory)
{
    auto x = std::make_unique<Server>();
    const QByteArray name = displayName.toLocal8Bit();
    int screenNumber = 0;
    x->c = connectForCapture(name, &screenNumber);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(x->c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem || screens.data->root_depth != 24)
        return nullptr;
    x->root = screens.data->root;

    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(x->c, &xcb_composite_id);
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x->c, &xcb_damage_id);
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(x->c, &xcb_xfixes_id);
    if (!composite || !composite->present || !damage || !damage->present || !fixes || !fixes->present)
        return nullptr;
    auto compositeVersion = xcb::own(xcb_composite_query_version_reply(x->c, xcb_composite_query_version(x->c, 0, 4), nullptr));
    auto damageVersion = xcb::own(xcb_damage_query_version_reply(x->c, xcb_damage_query_version(x->c, 1, 1), nullptr));
    auto fixesVersion = xcb::own(xcb_xfixes_query_version_reply(x->c, xcb_xfixes_query_version(x->c, 4, 0), nullptr));
    if (!compositeVersion || (compositeVersion->major_version == 0 && compositeVersion->minor_version < 2)
        || !damageVersion || !fixesVersion || fixesVersion->major_version < 2)
        return nullptr;
    x->damageEventBase = damage->first_event;

    // From now on every window keeps a pixmap of its own, whatever covers it.
    xcb_composite_redirect_subwindows(x->c, x->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    // The root's exposures tell when a manager that came has redirected the windows.
    const uint32_t events = XCB_EVENT_MASK_EXPOSURE;
    xcb_change_window_attributes(x->c, x->root, XCB_CW_EVENT_MASK, &events);
    x->rootDamage = xcb_generate_id(x->c);
    xcb_damage_create(x->c, x->rootDamage, x->root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    x->rootPixmapAtom = xcb::internAtom(x->c, "_XROOTPMAP_ID");
    x->pidAtom = xcb::internAtom(x->c, "_NET_WM_PID");
    x->compositingManagerAtom = xcb::internAtom(x->c, QByteArray("_NET_WM_CM_S" + QByteArray::number(screenNumber)).constData());
    x->reader = std::make_unique<X11ImageReader>(x->c, useSharedMemory);
    // The manager that runs as the take starts is no change.
    x->readCompositingManager();
    x->settlingUntil.reset();
    xcb_flush(x->c);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    return std::unique_ptr<X11FrameComposer>(new X11FrameComposer(std::move(x)));
}

X11FrameComposer::X11FrameComposer(std::unique_ptr<Server> server)
    : m_x(std::move(server))
{
}

X11FrameComposer::~X11FrameComposer() = default;

bool X11FrameComposer::usesSharedMemory() const
{
    return m_x->reader->usesSharedMemory();
}

void X11FrameComposer::setPlan(const X11FramePlan& plan)
{
    std::lock_guard lock(m_planMutex);
    if (plan == m_plan)
        return;
    m_plan = plan;
    m_planChanged = true;
}

X11FramePlan X11FrameComposer::plan() const
{
    std::lock_guard lock(m_planMutex);
    return m_plan;
}

void X11FrameComposer::addClick(QPoint rootPoint)
{
    std::lock_guard lock(m_planMutex);
    m_clicks.push_back({rootPoint, composerNow()});
}

void X11FrameComposer::prepare(std::vector<QImage>& frames)
{
    Server& x = *m_x;
    const X11FramePlan plan = this->plan();
    if (plan.source.isEmpty() || plan.output.isEmpty() || xcb_connection_has_error(x.c))
        return;
    // The reader's own memory, at the size a window left out over the whole source asks of it (a
    // plan that shows the whole display reads no window).
    if (plan.kind == X11FramePlan::Kind::windows || !plan.leftOut.empty() || plan.excludingProcess)
        x.reader->read(x.root, plan.source);
    const bool scaled = plan.source.size() != plan.output;
    for (QImage& frame : frames) {
        if (frame.size() != plan.output || frame.format() != QImage::Format_RGB32)
            frame = scaled ? QImage(plan.output, QImage::Format_RGB32) : x.reader->makeSharedImage(plan.output);
        if (scaled || !x.reader->readInto(x.root, plan.source, frame))
            frame.fill(Qt::black);
    }
    if (scaled) {
        x.work = QImage(plan.source.size(), QImage::Format_RGB32);
        x.work.fill(Qt::black);
    }
    xcb_flush(x.c);
}

bool X11FrameComposer::waitForChange(std::chrono::steady_clock::time_point deadline, int wake)
{
    Server& x = *m_x;
    for (;;) {
        // Events read along with a reply wait in xcb's queue, where poll() does not see them.
        x.takeEvents();
        // A broken connection is learnt by the look the caller then takes.
        if (x.damaged || xcb_connection_has_error(x.c))
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watched[2] = {{xcb_get_file_descriptor(x.c), POLLIN, 0}, {wake, POLLIN, 0}};
        const int ready = ::poll(watched, wake >= 0 ? 2 : 1, int(std::min<std::chrono::milliseconds::rep>(left.count(), 1000)));
        if (ready > 0 && wake >= 0 && (watched[1].revents & POLLIN))
            return false;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

X11FrameComposer::Outcome X11FrameComposer::compose(QImage& frame)
{
    Server& x = *m_x;
    if (xcb_connection_has_error(x.c))
        return Outcome::failed;
    X11FramePlan plan;
    bool planChanged = false;
    std::vector<Click> rings;
    {
        std::lock_guard lock(m_planMutex);
        plan = m_plan;
        planChanged = m_planChanged;
        m_planChanged = false;
        const double now = composerNow();
        m_clicks.erase(std::remove_if(m_clicks.begin(), m_clicks.end(),
                                      [&](const Click& click) { return now - click.time > kClickRingSeconds; }),
                       m_clicks.end());
        if (plan.showsClicks)
            rings = m_clicks;
    }
    if (plan.source.isEmpty() || plan.output.isEmpty())
        return Outcome::unchanged;

    x.takeEvents();
    const bool pointerChanged = plan.showsCursor && x.readCursor();
    const bool ringsShow = !rings.empty();
    if (planChanged) {
        x.planPending = true;
        x.topLevelOf.clear();
        x.watched.clear();
    }
    // A change of manager is noticed at a look (the screen it breaks damages the root), and until
    // it settles every look takes the screen again.
    x.readCompositingManager();
    bool changed = x.planPending || x.damaged || pointerChanged || ringsShow || x.hadRings || x.settlingUntil;
    // A window plan looks for its window once a second even on a still screen (a window that
    // closes behind others damages nothing); a plan that leaves windows out looks for new windows
    // to watch.
    const double now = composerNow();
    const bool leavesOut = !plan.leftOut.empty() || plan.excludingProcess;
    const bool windowCheckDue = (plan.kind == X11FramePlan::Kind::windows || leavesOut) && now >= x.nextWindowCheck;
    if (!changed && !windowCheckDue)
        return xcb_connection_has_error(x.c) ? Outcome::failed : Outcome::unchanged;
    x.nextWindowCheck = now + 1.0;

    // The windows are listed only when the plan needs them: a whole display with nothing left out
    // is the root alone.
    const bool needsWindows = plan.kind == X11FramePlan::Kind::windows || leavesOut;
    const auto tops = needsWindows || x.settlingUntil ? x.topLevels() : std::vector<ComposerTopLevel>{};
    if (xcb_connection_has_error(x.c))
        return Outcome::failed;
    std::vector<xcb_window_t> listed;
    if (plan.kind == X11FramePlan::Kind::windows) {
        bool followedShows = plan.followed == 0;
        for (const uint32_t window : plan.windows) {
            const xcb_window_t top = x.topLevel(window, tops);
            if (top == XCB_NONE) {
                if (window == plan.followed)
                    return xcb_connection_has_error(x.c) ? Outcome::failed : Outcome::windowGone;
                continue;
            }
            listed.push_back(top);
            if (window == plan.followed)
                followedShows = std::any_of(tops.begin(), tops.end(),
                                            [&](const ComposerTopLevel& t) { return t.id == top && t.viewable; });
        }
        // An unmapped (minimised) window gives no frames until it shows again.
        if (!followedShows)
            return Outcome::unchanged;
    }
    if (plan.kind == X11FramePlan::Kind::display && needsWindows) {
        // What lies beneath a window left out changes without damaging the screen: every window
        // is watched on its own.
        std::vector<xcb_window_t> shown;
        for (const auto& top : tops) {
            if (top.viewable)
                shown.push_back(top.id);
        }
        if (shown != x.watched) {
            x.watchWindows(shown);
            x.watched = shown;
            changed = true;
        }
    }
    if (x.planPending) {
        if (plan.kind == X11FramePlan::Kind::windows) {
            x.watchWindows(listed);
            x.watched = listed;
        } else if (!needsWindows) {
            x.watchWindows({});
            x.watched.clear();
        }
        x.planPending = false;
        changed = true;
    }
    if (!changed)
        return Outcome::unchanged;
    x.clearDamage();
    x.hadRings = ringsShow;

    const bool scaled = plan.source.size() != plan.output;
    // A frame of the pool is made once, in memory the server can fill directly.
    if (!scaled && (frame.size() != plan.output || frame.format() != QImage::Format_RGB32))
        frame = x.reader->makeSharedImage(plan.output);
    if (scaled && (x.work.size() != plan.source.size() || x.work.format() != QImage::Format_RGB32))
        x.work = QImage(plan.source.size(), QImage::Format_RGB32);
    QImage& canvas = scaled ? x.work : frame;
    // A followed window is shown where it is now: the recorder moves the source after the window
    // twenty times a second, and a loaded machine lags behind a window being dragged, which would
    // show it cut off or not at all. A source of the window's own size stays on the window.
    QPoint origin = plan.source.topLeft();
    if (plan.kind == X11FramePlan::Kind::windows && plan.followed != 0) {
        const xcb_window_t followed = x.topLevel(plan.followed, tops);
        for (const auto& top : tops) {
            if (top.id == followed && std::abs(top.rect.width() - plan.source.width()) <= 1
                && std::abs(top.rect.height() - plan.source.height()) <= 1)
                origin = top.rect.topLeft();
        }
    }
    // Whether this look holds the last whole picture: the manager came or went while the screen
    // was read, or the screen has not settled since.
    const auto holds = [&](const auto& shows, const QImage* read) {
        const bool settling = x.settlingUntil.has_value();
        x.readCompositingManager();
        if (!x.settlingUntil)
            return false;
        // (The windows were not listed for a look that began before the change.)
        if (!settling)
            return true;
        if (composerNow() < *x.settlingUntil) {
            // The root read before a manager that came redirected the windows shows them still.
            if (read && x.managerCame && !x.rootExposed)
                return true;
            if (!x.screenWhole(tops, shows, plan.source, read, origin))
                return true;
        }
        x.settlingUntil.reset();
        return false;
    };

    if (plan.kind == X11FramePlan::Kind::display) {
        std::vector<QRect> recompose;
        // The root straight into the frame when the frame is a segment of the server's; through
        // the reader's own segment and a copy otherwise.
        if (scaled || !x.reader->readInto(x.root, plan.source, canvas)) {
            const X11ImageReader::Pixels root = x.reader->read(x.root, plan.source);
            if (root) {
                copyOpaquePixels(root.rows, root.stride, QRect(QPoint(0, 0), plan.source.size()), canvas.bits(),
                                 static_cast<int>(canvas.bytesPerLine()), QPoint(0, 0));
            } else {
                // The root could not be read whole (the source reaches past it): every window is
                // composed from its pixmap.
                recompose.push_back(plan.source);
            }
        }
        const bool rootRead = recompose.empty();
        std::vector<xcb_window_t> leftOut;
        for (const uint32_t window : plan.leftOut) {
            const xcb_window_t top = x.topLevel(window, tops);
            if (top != XCB_NONE)
                leftOut.push_back(top);
        }
        if (plan.excludingProcess) {
            std::vector<xcb_window_t> kept;
            for (const uint32_t window : plan.kept) {
                const xcb_window_t top = x.topLevel(window, tops);
                if (top != XCB_NONE)
                    kept.push_back(top);
            }
            x.forgetGoneWindows(tops);
            for (const auto& top : tops) {
                if (top.viewable && std::find(kept.begin(), kept.end(), top.id) == kept.end()
                    && x.process(top.id) == *plan.excludingProcess)
                    leftOut.push_back(top.id);
            }
        }
        if (holds([&](xcb_window_t window) { return std::find(leftOut.begin(), leftOut.end(), window) == leftOut.end(); },
                  rootRead ? &canvas : nullptr))
            return xcb_connection_has_error(x.c) ? Outcome::failed : Outcome::unchanged;
        // Only what a left-out window shows is composed again: an overlay cut to a thin outline
        // costs its outline.
        QRegion hidden;
        for (const auto& top : tops) {
            if (top.viewable && std::find(leftOut.begin(), leftOut.end(), top.id) != leftOut.end())
                hidden += top.shape & plan.source;
        }
        // (A source composed again whole already covers them.)
        if (recompose.empty() && hidden.rectCount() > kRecomposedPiecesAtMost)
            recompose.push_back(hidden.boundingRect());
        else if (recompose.empty())
            recompose.insert(recompose.end(), hidden.begin(), hidden.end());
        if (rootRead && !recompose.empty())
            x.learnBareColour(tops, recompose, plan.source, canvas, origin);
        for (const QRect& area : recompose) {
            x.paintBackground(area, canvas, origin);
            for (const auto& top : tops) {
                if (top.viewable && std::find(leftOut.begin(), leftOut.end(), top.id) == leftOut.end())
                    x.paintWindow(top, area, canvas, origin);
            }
        }
    } else {
        if (holds([&](xcb_window_t window) { return std::find(listed.begin(), listed.end(), window) != listed.end(); },
                  nullptr))
            return xcb_connection_has_error(x.c) ? Outcome::failed : Outcome::unchanged;
        canvas.fill(Qt::black);
        for (const auto& top : tops) {
            if (top.viewable && std::find(listed.begin(), listed.end(), top.id) != listed.end())
                x.paintWindow(top, QRect(origin, plan.source.size()), canvas, origin);
        }
    }

    if (plan.showsCursor)
        x.paintCursor(canvas, origin);
    if (ringsShow) {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        const double now = composerNow();
        for (const Click& click : rings) {
            const double progress = std::clamp((now - click.time) / kClickRingSeconds, 0.0, 1.0);
            const double radius = 12 + 18 * progress;
            const int alpha = static_cast<int>(200 * (1 - progress));
            const QPointF centre = click.at - origin;
            painter.setBrush(QColor(0, 0, 0, alpha / 4));
            painter.setPen(QPen(QColor(0, 0, 0, alpha), 3));
            painter.drawEllipse(centre, radius, radius);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(255, 255, 255, alpha), 1.5));
            painter.drawEllipse(centre, radius + 2, radius + 2);
        }
    }
    if (scaled) {
        if (frame.size() != plan.output || frame.format() != QImage::Format_RGB32)
            frame = QImage(plan.output, QImage::Format_RGB32);
        frame.fill(Qt::black);
        const QSize fitted = plan.source.size().scaled(plan.output, Qt::KeepAspectRatio);
        const QRect target(QPoint((plan.output.width() - fitted.width()) / 2, (plan.output.height() - fitted.height()) / 2),
                           fitted);
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, x.work);
    }
    xcb_flush(x.c);
    return xcb_connection_has_error(x.c) ? Outcome::failed : Outcome::frame;
}

} // namespace vl::platform
