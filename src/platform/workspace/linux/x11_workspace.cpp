#include "platform/workspace/linux/x11_workspace.h"

#include "platform/xcb/linux/xcb_reply.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace vl::platform {

struct X11Workspace::Connection {
    xcb_connection_t* c = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    int screen = 0;
    xcb_window_t root = XCB_NONE;
    xcb_window_t timeWindow = XCB_NONE;
    xcb_atom_t gtkApplicationId = XCB_NONE;
    xcb_atom_t kdeDesktopFile = XCB_NONE;
    xcb_atom_t serverTimeProbe = XCB_NONE;

    ~Connection()
    {
        if (timeWindow != XCB_NONE)
            xcb_destroy_window(c, timeWindow);
        if (ewmhReady)
            xcb_ewmh_connection_wipe(&ewmh);
        if (c)
            xcb_disconnect(c);
    }
};

namespace {

using PropertyReply = xcb::Reply<xcb_get_property_reply_t>;
using xcb::internAtom;

xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, uint32_t longs)
{
    return xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
}

PropertyReply takeReply(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    PropertyReply reply(xcb_get_property_reply(c, cookie, &error), &std::free);
    std::free(error); // a window that went away in the meantime: no value
    if (reply && reply->type == XCB_NONE)
        reply.reset();
    return reply;
}

QList<quint32> cardinals(const PropertyReply& reply)
{
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

QByteArray bytes(const PropertyReply& reply)
{
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QString text(const PropertyReply& reply)
{
    QByteArray value = bytes(reply);
    if (const qsizetype nul = value.indexOf('\0'); nul >= 0)
        value.truncate(nul);
    return QString::fromUtf8(value);
}

} // namespace

std::unique_ptr<X11Workspace> X11Workspace::connect(const QString& displayName, ApplicationResolver resolver,
                                                    QObject* parent)
{
    auto x = std::make_unique<Connection>();
    const QByteArray name = displayName.toLocal8Bit();
    x->c = xcb_connect(name.isEmpty() ? nullptr : name.constData(), &x->screen);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(x->c, &x->ewmh);
    if (!cookies || !xcb_ewmh_init_atoms_replies(&x->ewmh, cookies, nullptr))
        return nullptr;
    x->ewmhReady = true;
    if (x->screen < 0 || x->screen >= x->ewmh.nb_screens)
        return nullptr;
    x->root = x->ewmh.screens[x->screen]->root;
    x->gtkApplicationId = internAtom(x->c, "_GTK_APPLICATION_ID");
    x->kdeDesktopFile = internAtom(x->c, "_KDE_NET_WM_DESKTOP_FILE");
    x->serverTimeProbe = internAtom(x->c, "_VELLUMET_SERVER_TIME");

    // A window of our own whose property changes tell the server's time.
    x->timeWindow = xcb_generate_id(x->c);
    const uint32_t probeMask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(x->c, 0, x->timeWindow, x->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, probeMask);
    // Changes of the root's EWMH properties; each client has its own event mask on the root, so
    // this leaves everybody else's selection alone.
    const uint32_t rootMask[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_change_window_attributes(x->c, x->root, XCB_CW_EVENT_MASK, rootMask);
    xcb_flush(x->c);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    return std::unique_ptr<X11Workspace>(new X11Workspace(std::move(x), std::move(resolver), parent));
}

X11Workspace::X11Workspace(std::unique_ptr<Connection> connection, ApplicationResolver resolver, QObject* parent)
    : Workspace(parent)
    , m_x(std::move(connection))
    , m_resolver(std::move(resolver))
{
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_x->c), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &X11Workspace::readEvents);
    m_last = observe();
}

X11Workspace::~X11Workspace()
{
    delete m_notifier; // before the connection whose descriptor it watches closes
    m_notifier = nullptr;
}

bool X11Workspace::hasWindowManager() const
{
    xcb_connection_t* c = m_x->c;
    const auto onRoot = cardinals(takeReply(c, askProperty(c, m_x->root, m_x->ewmh._NET_SUPPORTING_WM_CHECK, 1)));
    if (onRoot.isEmpty() || onRoot.first() == XCB_NONE)
        return false;
    // A window manager that died leaves a stale id behind; the check window names itself.
    const auto onCheck
        = cardinals(takeReply(c, askProperty(c, onRoot.first(), m_x->ewmh._NET_SUPPORTING_WM_CHECK, 1)));
    scheduleEventCheck();
    return !onCheck.isEmpty() && onCheck.first() == onRoot.first();
}

quint64 X11Workspace::activeWindowId() const
{
    xcb_connection_t* c = m_x->c;
    const auto values = cardinals(takeReply(c, askProperty(c, m_x->root, m_x->ewmh._NET_ACTIVE_WINDOW, 1)));
    return values.isEmpty() ? 0 : values.first();
}

QList<quint64> X11Workspace::stackingFrontToBack() const
{
    xcb_connection_t* c = m_x->c;
    auto values = cardinals(takeReply(c, askProperty(c, m_x->root, m_x->ewmh._NET_CLIENT_LIST_STACKING, 16384)));
    if (values.isEmpty())
        values = cardinals(takeReply(c, askProperty(c, m_x->root, m_x->ewmh._NET_CLIENT_LIST, 16384)));
    QList<quint64> ids;
    ids.reserve(values.size());
    // The property lists bottom to top.
    for (auto it = values.crbegin(); it != values.crend(); ++it)
        ids.append(*it);
    return ids;
}

QList<WorkspaceWindow> X11Workspace::describeWindows(const QList<quint64>& ids, QList<WindowHints>* hints) const
{
    xcb_connection_t* c = m_x->c;
    struct Cookies {
        xcb_get_property_cookie_t pid, wmClass, netName, name, gtk, kde;
    };
    // Every request first, then every reply: one round trip for the whole list.
    QList<Cookies> cookies;
    cookies.reserve(ids.size());
    for (const quint64 id : ids) {
        const auto window = static_cast<xcb_window_t>(id);
        cookies.append({askProperty(c, window, m_x->ewmh._NET_WM_PID, 1),
                        askProperty(c, window, XCB_ATOM_WM_CLASS, 256),
                        askProperty(c, window, m_x->ewmh._NET_WM_NAME, 256),
                        askProperty(c, window, XCB_ATOM_WM_NAME, 256),
                        askProperty(c, window, m_x->gtkApplicationId, 64),
                        askProperty(c, window, m_x->kdeDesktopFile, 256)});
    }
    QList<WorkspaceWindow> windows;
    windows.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        WorkspaceWindow window;
        window.id = ids[i];
        const auto pid = cardinals(takeReply(c, cookies[i].pid));
        window.pid = pid.isEmpty() ? 0 : pid.first();
        // WM_CLASS is "instance\0class\0".
        const QList<QByteArray> wmClass = bytes(takeReply(c, cookies[i].wmClass)).split('\0');
        window.windowInstance = wmClass.size() > 0 ? QString::fromLocal8Bit(wmClass[0]) : QString();
        window.windowClass = wmClass.size() > 1 ? QString::fromLocal8Bit(wmClass[1]) : QString();
        window.title = text(takeReply(c, cookies[i].netName));
        const QString legacyTitle = text(takeReply(c, cookies[i].name));
        if (window.title.isEmpty())
            window.title = legacyTitle;
        const QString gtk = text(takeReply(c, cookies[i].gtk));
        const QString kde = text(takeReply(c, cookies[i].kde));
        if (hints)
            hints->append(WindowHints{window.windowClass, window.windowInstance, gtk, kde});
        windows.append(window);
    }
    scheduleEventCheck();
    return windows;
}

RunningApplication X11Workspace::describeApplication(const WorkspaceWindow& window, const WindowHints& hints) const
{
    return m_resolver.describe(window.pid, hints);
}

std::optional<WorkspaceWindow> X11Workspace::activeWindow() const
{
    const quint64 active = activeWindowId();
    if (active == 0)
        return std::nullopt;
    const auto described = describeWindows({active});
    return described.isEmpty() ? std::nullopt : std::optional(described.first());
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const
{
    const quint64 active = activeWindowId();
    if (active == 0)
        return std::nullopt;
    QList<WindowHints> hints;
    const auto described = describeWindows({active}, &hints);
    if (described.isEmpty())
        return std::nullopt;
    return describeApplication(described.first(), hints.first());
}

QList<WorkspaceWindow> X11Workspace::windows() const
{
    return describeWindows(stackingFrontToBack());
}

QList<RunningApplication> X11Workspace::runningApplications() const
{
    QList<WindowHints> hints;
    const QList<WorkspaceWindow> all = describeWindows(stackingFrontToBack(), &hints);
    QList<RunningApplication> applications;
    QSet<ProcessId> pids;
    QSet<QString> anonymous;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const WorkspaceWindow& window = all[i];
        if (window.pid > 0) {
            if (pids.contains(window.pid))
                continue;
            pids.insert(window.pid);
        } else {
            // A window that does not name its process: one entry per window kind.
            const QString kind = window.windowClass + u'\0' + window.windowInstance;
            if (anonymous.contains(kind))
                continue;
            anonymous.insert(kind);
        }
        applications.append(describeApplication(window, hints[i]));
    }
    applications.append(m_resolver.launchedApplications(pids));
    return applications;
}

bool X11Workspace::activate(ProcessId pid)
{
    if (pid <= 0)
        return false;
    for (const WorkspaceWindow& window : windows()) {
        if (window.pid == pid) {
            requestActivation(window.id);
            return true;
        }
    }
    return false;
}

bool X11Workspace::activateWindow(WindowId id)
{
    if (id == 0 || !stackingFrontToBack().contains(id))
        return false;
    requestActivation(id);
    return true;
}

bool X11Workspace::requestClose(ProcessId pid)
{
    if (pid <= 0)
        return false;
    std::vector<xcb_window_t> targets;
    for (const WorkspaceWindow& window : windows()) {
        if (window.pid == pid)
            targets.push_back(static_cast<xcb_window_t>(window.id));
    }
    if (targets.empty())
        return false;
    withServerTime([this, targets](quint32 time) {
        // The window manager turns this into WM_DELETE_WINDOW (or its own polite close), so the
        // application can save or refuse; it never kills the client.
        for (xcb_window_t window : targets)
            xcb_ewmh_request_close_window(&m_x->ewmh, m_x->screen, window, time, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    });
    return true;
}

void X11Workspace::requestActivation(quint64 id)
{
    const auto current = static_cast<xcb_window_t>(activeWindowId());
    withServerTime([this, id, current](quint32 time) {
        xcb_ewmh_request_change_active_window(&m_x->ewmh, m_x->screen, static_cast<xcb_window_t>(id),
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, time, current);
    });
}

void X11Workspace::withServerTime(std::function<void(quint32)> use)
{
    m_timeWaiters.push_back(std::move(use));
    if (m_timeWaiters.size() > 1)
        return; // the probe already sent answers this one too
    xcb_connection_t* c = m_x->c;
    // Appending nothing to a property still makes the server send PropertyNotify, stamped with
    // its current time; readEvents hands it over.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, m_x->timeWindow, m_x->serverTimeProbe, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_flush(c);
    if (!m_timeFallback) {
        m_timeFallback = new QTimer(this);
        m_timeFallback->setSingleShot(true);
        m_timeFallback->setInterval(500);
        QObject::connect(m_timeFallback, &QTimer::timeout, this, [this] { deliverServerTime(XCB_CURRENT_TIME); });
    }
    m_timeFallback->start();
    // The notification may already sit in xcb's queue, read there by a reply wait.
    scheduleEventCheck();
}

void X11Workspace::deliverServerTime(quint32 time)
{
    if (m_timeFallback)
        m_timeFallback->stop();
    const std::vector<std::function<void(quint32)>> waiters = std::exchange(m_timeWaiters, {});
    if (waiters.empty())
        return;
    for (const auto& use : waiters)
        use(time);
    xcb_flush(m_x->c);
    scheduleEventCheck();
}

void X11Workspace::scheduleEventCheck() const
{
    // Replies are read from the same socket as events; an event read while waiting for a reply
    // sits in xcb's queue where the socket notifier cannot see it.
    if (m_checkScheduled)
        return;
    m_checkScheduled = true;
    auto* self = const_cast<X11Workspace*>(this);
    QTimer::singleShot(0, self, &X11Workspace::readEvents);
}

void X11Workspace::readEvents()
{
    m_checkScheduled = false;
    xcb_connection_t* c = m_x->c;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (notify->window == m_x->root
                && (notify->atom == m_x->ewmh._NET_ACTIVE_WINDOW || notify->atom == m_x->ewmh._NET_CLIENT_LIST_STACKING
                    || notify->atom == m_x->ewmh._NET_CLIENT_LIST))
                m_refreshWanted = true;
            if (notify->window == m_x->timeWindow && notify->atom == m_x->serverTimeProbe) {
                const quint32 time = notify->time;
                std::free(event);
                deliverServerTime(time);
                continue;
            }
        }
        std::free(event);
    }
    if (xcb_connection_has_error(c)) {
        // The server went away: nothing more will arrive.
        m_notifier->setEnabled(false);
        return;
    }
    if (m_refreshWanted) {
        m_refreshWanted = false;
        refresh();
    }
}

X11Workspace::Observed X11Workspace::observe() const
{
    Observed observed;
    observed.activeId = activeWindowId();
    const QList<quint64> ids = stackingFrontToBack();
    for (const WorkspaceWindow& window : describeWindows(ids)) {
        if (window.pid > 0)
            observed.pids.insert(window.pid);
        if (window.id == observed.activeId)
            observed.frontPid = window.pid;
    }
    if (observed.activeId != 0 && !observed.frontPid) {
        // An active window outside the client list (rare): ask it directly.
        const auto active = describeWindows({observed.activeId});
        if (!active.isEmpty())
            observed.frontPid = active.first().pid;
    }
    return observed;
}

void X11Workspace::refresh()
{
    const Observed before = m_last;
    m_last = observe();
    if (m_last.pids != before.pids)
        Q_EMIT runningApplicationsChanged();
    if (m_last.activeId != before.activeId)
        Q_EMIT activeWindowChanged();
    if (m_last.frontPid != before.frontPid)
        Q_EMIT frontmostApplicationChanged();
}

} // namespace vl::platform
