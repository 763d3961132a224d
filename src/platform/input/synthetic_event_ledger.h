#pragma once

// A short ledger of the key events this program injected, so that its own monitors can tell them
// from the user's: the poster notes every event before it injects it, and a monitor that sees a
// key event takes the oldest live entry of the same key and direction, marking the event
// synthetic. Entries expire after a short lifetime, so an injected event that never arrived
// cannot mark a later key of the user's.
//
// Thread-safe: the poster writes on the main thread while a monitor may match on its reading
// thread. The clock must be readable from the matching thread.
#include "platform/input/key_event.h"

#include "support/clock.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace vl::platform {

class SyntheticEventLedger {
public:
    static constexpr std::chrono::milliseconds defaultLifetime{2000};

    explicit SyntheticEventLedger(const support::Clock& clock, std::chrono::milliseconds lifetime = defaultLifetime);

    // desktopKey: the key as the backend identifies it (an X11 keycode, a macOS key code).
    void notePosted(quint32 desktopKey, KeyEventKind kind);
    // True, and the entry is consumed, when a live entry of that key and direction exists.
    bool takeMatching(quint32 desktopKey, KeyEventKind kind);
    // Live entries not yet matched.
    std::size_t pendingCount() const;

private:
    struct Entry {
        quint32 desktopKey;
        KeyEventKind kind;
        std::chrono::milliseconds postedAt;
    };
    void dropExpired(std::chrono::milliseconds now) const;

    const support::Clock& m_clock;
    std::chrono::milliseconds m_lifetime;
    mutable std::mutex m_mutex;
    mutable std::deque<Entry> m_entries;
};

} // namespace vl::platform
