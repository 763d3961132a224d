#include "platform/capture/linux/x11_recording_capture_system.h"

#include "platform/capture/linux/x11_capture_connection.h"
#include "platform/capture/linux/pulse_audio_stream.h"
#include "platform/capture/linux/x11_capture_content.h"
#include "platform/capture/linux/x11_frame_composer.h"
#include "platform/capture/linux/x11_video_stream.h"
#include "platform/windowing/linux/x11_window_system.h"
#include "platform/xcb/linux/xcb_reply.h"

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <limits>

namespace vl::platform {

namespace {

std::vector<uint32_t> captureCardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, uint32_t longs)
{
    auto reply = xcb::own(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

QByteArray captureText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom)
{
    auto reply = xcb::own(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

// How long the redirection outlives the last stream: long enough for streams made again.
constexpr std::chrono::seconds kRedirectIdleCheck{10};

} // namespace

struct X11RecordingCaptureSystem::Desktop {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    std::unique_ptr<X11WindowSystem> windows;
    xcb_atom_t clientListStacking = XCB_ATOM_NONE;
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t netName = XCB_ATOM_NONE;
    // A connection of its own whose life is the redirection's.
    xcb_connection_t* redirect = nullptr;

    void endRedirection()
    {
        if (redirect)
            xcb_disconnect(redirect);
        redirect = nullptr;
    }

    ~Desktop()
    {
        endRedirection();
        if (c)
            xcb_disconnect(c);
    }

    // Whether the window exists, and whether it shows; none when the connection broke.
    std::optional<std::pair<bool, bool>> state(xcb_window_t window)
    {
        if (xcb_connection_has_error(c))
            return std::nullopt;
        xcb_generic_error_t* error = nullptr;
        auto attributes = xcb::own(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error));
        if (error) {
            std::free(error);
            return std::pair(false, false);
        }
        if (!attributes)
            return std::nullopt;
        return std::pair(true, attributes->map_state == XCB_MAP_STATE_VIEWABLE);
    }
};

std::unique_ptr<X11RecordingCaptureSystem> X11RecordingCaptureSystem::connect(Settings settings)
{
    auto x = std::make_unique<Desktop>();
    const QByteArray name = settings.displayName.toLocal8Bit();
    int screenNumber = 0;
    x->c = connectForCapture(name, &screenNumber);
    if (xcb_connection_has_error(x->c))
        return nullptr;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(x->c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return nullptr;
    x->root = screens.data->root;
    x->windows = X11WindowSystem::connect(settings.displayName);
    if (!x->windows)
        return nullptr;
    x->clientListStacking = xcb::internAtom(x->c, "_NET_CLIENT_LIST_STACKING");
    x->pid = xcb::internAtom(x->c, "_NET_WM_PID");
    x->netName = xcb::internAtom(x->c, "_NET_WM_NAME");
    return std::unique_ptr<X11RecordingCaptureSystem>(new X11RecordingCaptureSystem(std::move(settings), std::move(x)));
}

X11RecordingCaptureSystem::X11RecordingCaptureSystem(Settings settings, std::unique_ptr<Desktop> desktop)
    : m_settings(std::move(settings))
    , m_x(std::move(desktop))
{
}

X11RecordingCaptureSystem::~X11RecordingCaptureSystem() = default;

void X11RecordingCaptureSystem::holdRedirection()
{
    if (!m_x->redirect) {
        const QByteArray name = m_settings.displayName.toLocal8Bit();
        int screenNumber = 0;
        xcb_connection_t* c = connectForCapture(name, &screenNumber);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return;
        }
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (screens.rem)
            xcb_composite_redirect_subwindows(c, screens.data->root, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        xcb_flush(c);
        m_x->redirect = c;
    }
    if (!m_redirectCheck) {
        m_redirectCheck = new QTimer(&m_context);
        m_redirectCheck->setInterval(kRedirectIdleCheck);
        QObject::connect(m_redirectCheck, &QTimer::timeout, &m_context, [this] { releaseIdleRedirection(); });
    }
    m_redirectCheck->start();
}

void X11RecordingCaptureSystem::releaseIdleRedirection()
{
    std::lock_guard lock(m_streamsMutex);
    const bool streamsLive =
        std::any_of(m_videoStreams.begin(), m_videoStreams.end(), [](const std::weak_ptr<X11VideoStream>& s) { return !s.expired(); });
    if (streamsLive)
        return;
    m_x->endRedirection();
    m_redirectCheck->stop();
}

QCoro::Task<RecordingContent> X11RecordingCaptureSystem::content()
{
    Desktop& x = *m_x;
    if (xcb_connection_has_error(x.c))
        throw RecordingFailureError(RecordingFailure::captureFailed);
    // A take starts by reading the content: from here on the windows keep pixmaps of their own.
    holdRedirection();
    auto source = std::make_shared<X11ContentSource>();
    RecordingContent content;
    const auto monitors = x.windows->rootMonitors();
    source->rootOrigin = monitors.empty() ? QPoint() : monitors.front().screen.frame.topLeft();
    for (const auto& monitor : monitors) {
        content.displays.append({monitor.name, QRectF(monitor.screen.frame.translated(-source->rootOrigin)), 1.0});
        source->displayRoots.insert(monitor.name, monitor.screen.frame);
    }
    for (const uint32_t client : captureCardinals(x.c, x.root, x.clientListStacking, 4096)) {
        const auto pid = captureCardinals(x.c, client, x.pid, 1);
        // Only windows that name their application.
        if (pid.empty() || pid.front() == 0)
            continue;
        const auto frame = x.windows->frame(client);
        const auto state = x.state(client);
        if (!frame || !state || !state->first)
            continue;
        QByteArray title = captureText(x.c, client, x.netName);
        if (title.isEmpty())
            title = captureText(x.c, client, XCB_ATOM_WM_NAME);
        RecordingContent::Window window;
        window.id = client;
        window.frame = QRectF(*frame);
        window.layer = 0;
        window.processID = static_cast<qint32>(pid.front());
        window.isUntitled = QString::fromUtf8(title).trimmed().isEmpty();
        window.isOnScreen = state->second;
        content.windows.append(window);
        content.applicationProcessIDs.insert(window.processID);
    }
    // This program is an application with windows even when only its overlays show.
    if (m_settings.ownProcessID != 0) {
        content.applicationProcessIDs.insert(m_settings.ownProcessID);
        // Its overlay panels (the drawing's ink, say) are override-redirect and so in no client
        // list; a take keeps them only when they are listed, above the managed windows.
        QSet<quint32> listed;
        for (const RecordingContent::Window& window : content.windows)
            listed.insert(window.id);
        QList<quint32> own = ownWindowNumbers().values();
        std::sort(own.begin(), own.end());
        for (const quint32 id : own) {
            if (listed.contains(id))
                continue;
            const auto frame = x.windows->frame(id);
            const auto state = x.state(id);
            if (!frame || !state || !state->first)
                continue;
            RecordingContent::Window window;
            window.id = id;
            window.frame = QRectF(*frame);
            window.layer = 1;
            window.processID = m_settings.ownProcessID;
            window.isUntitled = true;
            window.isOnScreen = state->second;
            content.windows.append(window);
        }
    }
    source->snapshot = content;
    content.source = source;
    co_return content;
}

std::shared_ptr<RecordingStream> X11RecordingCaptureSystem::makeStream(const RecordingFilterPlan& plan,
                                                                       const RecordingStreamConfiguration& configuration,
                                                                       const RecordingContent& content,
                                                                       RecordingSampleHandler handler)
{
    X11VideoStream::Setup setup;
    setup.plan = x11FramePlan(plan, configuration, content.source, m_settings.ownProcessID);
    setup.displayName = m_settings.displayName;
    setup.displayID = plan.displayID;
    setup.configuration = configuration;
    setup.ownProcessID = m_settings.ownProcessID;
    setup.content = std::dynamic_pointer_cast<const X11ContentSource>(content.source);
    auto composer = X11FrameComposer::connect(m_settings.displayName);
    if (!composer)
        throw RecordingFailureError(RecordingFailure::captureFailed);
    auto stream = std::make_shared<X11VideoStream>(std::move(setup), std::move(composer), std::move(handler));
    std::lock_guard lock(m_streamsMutex);
    m_videoStreams.erase(std::remove_if(m_videoStreams.begin(), m_videoStreams.end(),
                                        [](const std::weak_ptr<X11VideoStream>& s) { return s.expired(); }),
                         m_videoStreams.end());
    m_videoStreams.push_back(stream);
    return stream;
}

std::shared_ptr<RecordingStream> X11RecordingCaptureSystem::makeAudioStream(const RecordingAudio& audio,
                                                                            const RecordingContent&,
                                                                            RecordingSampleHandler handler)
{
    return std::make_shared<PulseAudioStream>(audio, m_settings.soundClientName, std::move(handler));
}

std::optional<QRectF> X11RecordingCaptureSystem::windowFrame(quint32 window)
{
    const auto state = m_x->state(window);
    if (!state || !state->first || !state->second)
        return std::nullopt;
    const auto frame = m_x->windows->frame(window);
    if (!frame)
        return std::nullopt;
    return QRectF(*frame);
}

std::optional<bool> X11RecordingCaptureSystem::isWindowOnScreen(quint32 window)
{
    const auto state = m_x->state(window);
    if (!state)
        return std::nullopt;
    return state->first;
}

QSet<quint32> X11RecordingCaptureSystem::ownWindowNumbers()
{
    QList<quint64> ids;
    if (m_settings.ownWindowIds) {
        ids = m_settings.ownWindowIds();
    } else {
        const auto windows = QGuiApplication::allWindows();
        for (QWindow* window : windows) {
            if (window->isTopLevel() && window->isVisible() && window->handle())
                ids.append(window->winId());
        }
    }
    QSet<quint32> numbers;
    qint64 dropped = 0;
    for (const quint64 id : ids) {
        if (id >= 1 && id <= std::numeric_limits<quint32>::max())
            numbers.insert(static_cast<quint32>(id));
        else
            ++dropped;
    }
    if (dropped != m_loggedDroppedWindowNumbers) {
        if (dropped > 0)
            m_log.error(QStringLiteral("screencast own window numbers dropped count=") + QString::number(dropped));
        m_loggedDroppedWindowNumbers = dropped;
    }
    return numbers;
}

RecordingInterfaceWindows X11RecordingCaptureSystem::interfaceWindows()
{
    return m_settings.interfaceWindows ? m_settings.interfaceWindows() : RecordingInterfaceWindows{};
}

void X11RecordingCaptureSystem::addClick(QPoint globalPoint)
{
    std::lock_guard lock(m_streamsMutex);
    for (const auto& weak : m_videoStreams) {
        if (const auto stream = weak.lock())
            stream->addClick(globalPoint);
    }
}

} // namespace vl::platform
