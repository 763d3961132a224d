#pragma once

// Puts the X server's event times (32-bit milliseconds) on the program's monotonic clock. The
// difference between the two clocks is learnt from readings: a time the server stamped and that
// reached the program at clock time `now` says the difference is at least server − now, since the
// event happened before it was read; the largest such bound is the best. An event read late (a
// loaded machine) then keeps its own time instead of the time it was read — as long as some
// earlier reading came quickly, which is why the recording asks the server for its time once
// before the first event.
#include <xcb/xcb.h>

#include <chrono>
#include <optional>

namespace vl::platform {

class X11ServerTimeline {
public:
    // A time the server stamped between two readings of the clock (a round trip).
    void seed(xcb_timestamp_t serverTime, std::chrono::milliseconds after);
    // The clock time of an event the server stamped `serverTime`, read at clock time `now`; none
    // for the server's "current time" (0).
    std::optional<std::chrono::milliseconds> toClock(xcb_timestamp_t serverTime, std::chrono::milliseconds now);

    // Asks the server for its time: a property change on a window of our own, whose notice the
    // server stamps. The connection must have no other events selected (they would be dropped).
    static std::optional<xcb_timestamp_t> serverTime(xcb_connection_t* connection, xcb_window_t root);

private:
    qint64 unwrap(xcb_timestamp_t serverTime);

    bool m_hasServerTime = false;
    quint32 m_lastServerTime = 0;
    qint64 m_epochs = 0;
    // Server time minus clock time.
    std::optional<qint64> m_offset;
};

} // namespace vl::platform
