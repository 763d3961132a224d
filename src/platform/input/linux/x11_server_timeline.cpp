#include "platform/input/linux/x11_server_timeline.h"

#include <cstdlib>

namespace vl::platform {

qint64 X11ServerTimeline::unwrap(xcb_timestamp_t serverTime)
{
    // The counter wraps every 49.7 days.
    if (m_hasServerTime && serverTime < m_lastServerTime && m_lastServerTime - serverTime > 0x80000000u)
        ++m_epochs;
    m_hasServerTime = true;
    m_lastServerTime = serverTime;
    return (m_epochs << 32) + serverTime;
}

void X11ServerTimeline::seed(xcb_timestamp_t serverTime, std::chrono::milliseconds after)
{
    if (serverTime == 0)
        return;
    const qint64 candidate = unwrap(serverTime) - after.count();
    if (!m_offset || candidate > *m_offset)
        m_offset = candidate;
}

std::optional<std::chrono::milliseconds> X11ServerTimeline::toClock(xcb_timestamp_t serverTime,
                                                                    std::chrono::milliseconds now)
{
    if (serverTime == 0)
        return std::nullopt;
    const qint64 unwrapped = unwrap(serverTime);
    const qint64 candidate = unwrapped - now.count();
    if (!m_offset || candidate > *m_offset)
        m_offset = candidate;
    return std::chrono::milliseconds(unwrapped - *m_offset);
}

std::optional<xcb_timestamp_t> X11ServerTimeline::serverTime(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, 0, window, root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
                      XCB_CW_EVENT_MASK, &events);
    // Appending nothing changes nothing, yet the server announces it with its time.
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection);
    std::optional<xcb_timestamp_t> time;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        // An error (the window could not be made) means no notice will come.
        const bool failed = event->response_type == 0;
        const bool notice = (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY
                            && reinterpret_cast<xcb_property_notify_event_t*>(event)->window == window;
        if (notice)
            time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (notice || failed)
            break;
    }
    xcb_destroy_window(connection, window);
    xcb_flush(connection);
    return time;
}

} // namespace vl::platform
