#pragma once

// The desktop's time stamp of the latest hot-key press, for the window that the press opens.
// X11 window managers give the keyboard to a new window only when it names the time of the user
// action that asked for it (_NET_WM_USER_TIME, the _NET_ACTIVE_WINDOW request): the hot keys note
// the press's server time as they deliver it, and the panel reads it while it is fresh, so the
// handlers between them keep their plain signatures.
//
// Main thread only.
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace vl::platform {

class HotKeyPressTime {
public:
    using Instant = std::chrono::steady_clock::time_point;

    // How long after its delivery a press still stands for the user's latest action.
    static constexpr std::chrono::milliseconds freshness{2000};

    // A press with the desktop's time stamp `serverTime` was delivered at `deliveredAt`.
    static void note(quint32 serverTime, Instant deliveredAt = std::chrono::steady_clock::now());
    // The latest press's time stamp while it is fresh at `now`; none otherwise.
    static std::optional<quint32> recent(Instant now = std::chrono::steady_clock::now());
    static void reset();
};

} // namespace vl::platform
