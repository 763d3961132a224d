#include "platform/panel/linux/x11_panel_window_system.h"

#include "platform/panel/simulated_panel_window_system.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace vl::platform {

struct X11PanelWindowSystem::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_window_t timeWindow = XCB_NONE;
    xcb_atom_t userTime = XCB_NONE;
    xcb_atom_t userTimeWindow = XCB_NONE;
    xcb_atom_t activeWindow = XCB_NONE;
    xcb_atom_t desktop = XCB_NONE;
    xcb_atom_t state = XCB_NONE;
    xcb_atom_t sticky = XCB_NONE;
    xcb_atom_t skipTaskbar = XCB_NONE;
    xcb_atom_t skipPager = XCB_NONE;
    xcb_atom_t above = XCB_NONE;
    xcb_atom_t probe = XCB_NONE;

    ~Connection()
    {
        if (c) {
            if (timeWindow != XCB_NONE)
                xcb_destroy_window(c, timeWindow);
            xcb_disconnect(c);
        }
    }

    xcb_atom_t intern(const char* name) const
    {
        const auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }

    quint32 serverTime() const
    {
        xcb_change_property(c, XCB_PROP_MODE_APPEND, timeWindow, probe, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c);
        // Only this window's property changes are selected on this connection.
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            const bool found = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY;
            const quint32 time = found ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            std::free(event);
            if (found)
                return time;
        }
        return 0;
    }

    void setCardinal(xcb_window_t window, xcb_atom_t property, quint32 value) const
    {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_CARDINAL, 32, 1, &value);
    }

    xcb_window_t userTimeWindowOf(xcb_window_t window) const
    {
        const auto cookie = xcb_get_property(c, 0, window, userTimeWindow, XCB_ATOM_WINDOW, 0, 1);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
        xcb_window_t result = XCB_NONE;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            result = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return result;
    }

    void setUserTime(xcb_window_t window, quint32 time) const
    {
        setCardinal(window, userTime, time);
        // Qt keeps the user time on a window of its own and names it on the top-level window;
        // the window manager reads it there.
        if (const xcb_window_t other = userTimeWindowOf(window); other != XCB_NONE)
            setCardinal(other, userTime, time);
        xcb_flush(c);
    }

    void markOnEveryWorkspace(xcb_window_t window) const
    {
        setCardinal(window, desktop, 0xFFFFFFFFu);
        // Before mapping the state is a plain property that the window manager reads on
        // managing the window; Qt adds its own states to the ones it finds.
        const xcb_atom_t states[] = {sticky, skipTaskbar, skipPager, above};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, 4, states);
        xcb_flush(c);
    }

    void requestActivation(xcb_window_t window, quint32 time) const
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = activeWindow;
        message.data.data32[0] = 1; // source: an application
        message.data.data32[1] = time;
        message.data.data32[2] = XCB_NONE;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c);
    }
};

namespace {

// Sends the activation once the window manager has mapped the panel: a request for a window it
// does not manage yet would be dropped.
class ActivateWhenExposed final : public QObject {
public:
    ActivateWhenExposed(std::shared_ptr<X11PanelWindowSystem::Connection> x, QWindow* window, quint32 time)
        : QObject(window)
        , m_x(std::move(x))
        , m_time(time)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed()) {
            m_x->requestActivation(xcb_window_t(window->winId()), m_time);
            window->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::shared_ptr<X11PanelWindowSystem::Connection> m_x;
    quint32 m_time;
};

} // namespace

// Qt takes a _NET_ACTIVE_WINDOW request that names one of its windows for the window having the
// keyboard, and such requests reach every client that watches the root window, Qt's own request
// included. The panel then had the keyboard, for Qt, before the window manager had given it:
// with the hot key still held, the key's release gave the keyboard back to the window in front
// (the server's focus had not moved yet), and the panel, taking that for the user going to
// another window, closed as it opened. Held back here, the panel's keyboard follows the server's
// focus events alone.
class X11PanelWindowSystem::ActivationRequests final : public QAbstractNativeEventFilter {
public:
    explicit ActivationRequests(xcb_atom_t activeWindow)
        : m_activeWindow(activeWindow)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~ActivationRequests() override
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    void add(QWidget& window)
    {
        m_windows.removeAll(nullptr);
        if (!m_windows.contains(&window))
            m_windows.append(&window);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || m_activeWindow == XCB_NONE)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* request = static_cast<const xcb_client_message_event_t*>(message);
        if (request->type != m_activeWindow)
            return false;
        for (const QPointer<QWidget>& window : m_windows) {
            if (window && window->internalWinId() == WId(request->window))
                return true;
        }
        return false;
    }

private:
    xcb_atom_t m_activeWindow;
    QList<QPointer<QWidget>> m_windows;
};

std::unique_ptr<X11PanelWindowSystem> X11PanelWindowSystem::connect()
{
    auto x = std::make_shared<Connection>();
    int screenNumber = 0;
    x->c = xcb_connect(nullptr, &screenNumber);
    if (!x->c || xcb_connection_has_error(x->c))
        return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x->c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    x->root = screens.data->root;
    x->userTime = x->intern("_NET_WM_USER_TIME");
    x->userTimeWindow = x->intern("_NET_WM_USER_TIME_WINDOW");
    x->activeWindow = x->intern("_NET_ACTIVE_WINDOW");
    x->desktop = x->intern("_NET_WM_DESKTOP");
    x->state = x->intern("_NET_WM_STATE");
    x->sticky = x->intern("_NET_WM_STATE_STICKY");
    x->skipTaskbar = x->intern("_NET_WM_STATE_SKIP_TASKBAR");
    x->skipPager = x->intern("_NET_WM_STATE_SKIP_PAGER");
    x->above = x->intern("_NET_WM_STATE_ABOVE");
    x->probe = x->intern("_VELLUMET_PANEL_TIME");
    x->timeWindow = xcb_generate_id(x->c);
    const uint32_t mask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(x->c, 0, x->timeWindow, x->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, mask);
    xcb_flush(x->c);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    return std::unique_ptr<X11PanelWindowSystem>(new X11PanelWindowSystem(std::move(x)));
}

X11PanelWindowSystem::X11PanelWindowSystem(std::shared_ptr<Connection> connection)
    : m_x(std::move(connection))
{
}

X11PanelWindowSystem::~X11PanelWindowSystem() = default;

quint32 X11PanelWindowSystem::serverTime() const
{
    return m_x->serverTime();
}

void X11PanelWindowSystem::prepare(QWidget& window)
{
    preparePanelFlags(window);
    window.winId();
    if (!m_requests)
        m_requests = std::make_unique<ActivationRequests>(m_x->activeWindow);
    m_requests->add(window);
    m_x->markOnEveryWorkspace(xcb_window_t(window.winId()));
}

QRect X11PanelWindowSystem::availableGeometryAtPointer() const
{
    return qtAvailableGeometryAtPointer();
}

void X11PanelWindowSystem::activate(QWidget& window, std::optional<quint32> userTime)
{
    const quint32 time = userTime.value_or(m_x->serverTime());
    const auto id = xcb_window_t(window.winId());
    const bool mapped = window.isVisible();
    if (!mapped) {
        m_x->markOnEveryWorkspace(id);
        m_x->setUserTime(id, time);
    }
    window.show();
    window.raise();
    window.activateWindow();
    if (!mapped)
        m_x->setUserTime(id, time); // Qt writes a user time of its own as it maps the window
    QWindow* handle = window.windowHandle();
    if (mapped && handle && handle->isExposed())
        m_x->requestActivation(id, time);
    else if (handle)
        new ActivateWhenExposed(m_x, handle, time);
}

} // namespace vl::platform
