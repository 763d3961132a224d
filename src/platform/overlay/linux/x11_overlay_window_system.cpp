// GIO first: GLib's headers must not meet Qt's keyword macros.
#include <gio/gio.h>

#include "platform/overlay/linux/x11_overlay_window_system.h"

#include "platform/overlay/linux/x11_compositing_watch.h"
#include "platform/xcb/linux/xcb_reply.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace vl::platform {

struct X11OverlayWindowSystem::Connection {
    xcb_connection_t* c = nullptr;
    xcb_atom_t compositorSelection = XCB_ATOM_NONE;
    bool hasXFixes = false;
    // The desktop's interface settings, opened on first use; none where the schema is missing.
    mutable GSettings* interfaceSettings = nullptr;
    mutable bool lookedForSettings = false;

    ~Connection()
    {
        if (interfaceSettings)
            g_object_unref(interfaceSettings);
        if (c)
            xcb_disconnect(c);
    }

    void clearInputShape(xcb_window_t window) const
    {
        if (!hasXFixes)
            return;
        const xcb_xfixes_region_t region = xcb_generate_id(c);
        xcb_xfixes_create_region(c, region, 0, nullptr);
        xcb_xfixes_set_window_shape_region(c, window, XCB_SHAPE_SK_INPUT, 0, 0, region);
        xcb_xfixes_destroy_region(c, region);
        xcb_flush(c);
    }
};

std::unique_ptr<X11OverlayWindowSystem> X11OverlayWindowSystem::connect()
{
    // Without a display name there is nothing to reach; otherwise the connection opens with the
    // first overlay (each capability with overlays makes its window system as it is assembled, on
    // or off, and most never show one in a session).
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    return std::unique_ptr<X11OverlayWindowSystem>(new X11OverlayWindowSystem);
}

X11OverlayWindowSystem::Connection& X11OverlayWindowSystem::x() const
{
    if (m_x)
        return *m_x;
    m_x = std::make_unique<Connection>();
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        // Unreachable after all: overlays stay Qt's alone (no compositor known, Qt's own input shape).
        if (c)
            xcb_disconnect(c);
        return *m_x;
    }
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    const xcb_atom_t compositorSelection = xcb::internAtom(c, selection.constData());
    // XFixes answers requests only after the client told it the version it speaks.
    const auto version = xcb::own(xcb_xfixes_query_version_reply(
        c, xcb_xfixes_query_version(c, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return *m_x;
    }
    m_x->c = c;
    m_x->compositorSelection = compositorSelection;
    m_x->hasXFixes = version && version->major_version >= 2;
    return *m_x;
}

X11OverlayWindowSystem::X11OverlayWindowSystem() = default;

X11OverlayWindowSystem::~X11OverlayWindowSystem() = default;

void X11OverlayWindowSystem::prepare(QWidget& window)
{
    const bool translucent = hasCompositor();
    prepareOverlayFlags(window, translucent);
    // Qt empties the input shape for transparent-for-input windows when its own connection has
    // XFixes; doing it here too keeps clicks going through whatever Qt found.
    x().clearInputShape(xcb_window_t(window.winId()));
    // A translucent window without a background starts out holding the screen beneath it as it
    // was when it was mapped, opaque, until the program first paints it: a recording of what lies
    // under a full-screen overlay showed that stale screen. A clear background makes the server
    // fill it clear as it maps it. Set through Qt's own connection, ahead of Qt's map.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* qt = x11 ? x11->connection() : nullptr; qt && translucent) {
        const uint32_t clear = 0;
        xcb_change_window_attributes(qt, xcb_window_t(window.winId()), XCB_CW_BACK_PIXEL, &clear);
        xcb_flush(qt);
    }
}

void X11OverlayWindowSystem::orderFront(QWidget& window)
{
    window.show();
    window.raise();
    x().clearInputShape(xcb_window_t(window.winId()));
}

void X11OverlayWindowSystem::setTakesPointer(QWidget& window, bool takes)
{
    setOverlayTakesPointer(window, takes);
    if (!takes)
        x().clearInputShape(xcb_window_t(window.winId()));
    // The grab goes through Qt's own connection, so that Qt receives the grabbed events.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* qt = x11 ? x11->connection() : nullptr;
    if (!qt)
        return;
    if (takes && !isTranslucentOverlay(window)) {
        // Owner events: over the program's own windows (the control bar, the tools) the pointer
        // acts there; everywhere else it reaches this window although its shape is only the marks.
        const auto mask = quint16(XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                                  | XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_MOTION);
        const auto reply = xcb::own(xcb_grab_pointer_reply(
            qt,
            xcb_grab_pointer(qt, 1, xcb_window_t(window.winId()), mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                             XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr));
        window.setProperty("vlPointerGrabbed", reply && reply->status == XCB_GRAB_STATUS_SUCCESS);
    } else if (window.property("vlPointerGrabbed").toBool()) {
        xcb_ungrab_pointer(qt, XCB_CURRENT_TIME);
        xcb_flush(qt);
        window.setProperty("vlPointerGrabbed", false);
    }
}

bool X11OverlayWindowSystem::hasCompositor() const
{
    // The program's one watch where Qt runs on this display; a question of its own otherwise.
    if (const X11CompositingWatch* watch = X11CompositingWatch::shared())
        return watch->composites();
    const Connection& connection = x();
    if (!connection.c || connection.compositorSelection == XCB_ATOM_NONE)
        return false;
    const auto owner = xcb::own(xcb_get_selection_owner_reply(
        connection.c, xcb_get_selection_owner(connection.c, connection.compositorSelection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

bool X11OverlayWindowSystem::reducesMotion() const
{
    static const char* const schemaId = "org.gnome.desktop.interface";
    static const char* const key = "enable-animations";
    // Asked at every drawing step: the settings object is made once and then only read.
    Connection& settings = x();
    if (!settings.lookedForSettings) {
        settings.lookedForSettings = true;
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schemaId, TRUE) : nullptr;
        if (schema) {
            if (g_settings_schema_has_key(schema, key))
                settings.interfaceSettings = g_settings_new(schemaId);
            g_settings_schema_unref(schema);
        }
    }
    return settings.interfaceSettings && !g_settings_get_boolean(settings.interfaceSettings, key);
}

bool x11DisplayComposites()
{
    const X11CompositingWatch* watch = X11CompositingWatch::shared();
    return watch && watch->composites();
}

} // namespace vl::platform
