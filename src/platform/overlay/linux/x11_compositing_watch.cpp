#include "platform/overlay/linux/x11_compositing_watch.h"

#include "platform/overlay/desktop_compositing.h"
#include "platform/xcb/linux/xcb_reply.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>

#include <xcb/xfixes.h>

#include <cstdlib>

namespace vl::platform {

X11CompositingWatch* X11CompositingWatch::shared()
{
    static X11CompositingWatch* const watch = [] {
        auto* made = new X11CompositingWatch;
        if (made->start())
            return made;
        delete made;
        return static_cast<X11CompositingWatch*>(nullptr);
    }();
    return watch;
}

bool X11CompositingWatch::start()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c)
        return false;
    // Qt's connection speaks XFixes already (it follows the clipboard through it).
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!fixes || !fixes->present)
        return false;
    // The screen Qt opened: the one the display name gives.
    int screenNumber = 0;
    char* host = nullptr;
    int display = 0;
    const QByteArray name = qgetenv("DISPLAY");
    if (xcb_parse_display(name.isEmpty() ? nullptr : name.constData(), &host, &display, &screenNumber) == 0)
        screenNumber = 0;
    std::free(host);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return false;
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    m_selection = xcb::internAtom(c, selection.constData());
    if (m_selection == XCB_ATOM_NONE)
        return false;
    m_connection = c;
    m_selectionNotify = uint8_t(fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    // Notices first, then the owner: a manager that comes or goes in between is told by a notice.
    xcb_xfixes_select_selection_input(c, screens.data->root, m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    const auto owner = xcb::own(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, m_selection), nullptr));
    m_composites = owner && owner->owner != XCB_WINDOW_NONE;
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

bool X11CompositingWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != m_selectionNotify)
        return false;
    const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != m_selection)
        return false;
    m_composites = notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_WINDOW_NONE;
    // Told after Qt has handled the event: followers make windows again, which is no work for
    // the middle of Qt's event dispatch. Qt sees the event too (it follows the manager itself).
    QMetaObject::invokeMethod(&DesktopCompositing::shared(), &DesktopCompositing::recheck, Qt::QueuedConnection);
    return false;
}

} // namespace vl::platform
