#pragma once

// The listen-only keyboard monitor: watches the key-downs and clicks that reach every
// application, without changing anything, and reports each key-down as a KeyPress (onPress) and
// what it typed as a TypedKey (onKey).
//
// Typing listeners get `reset` whenever the typing can no longer be followed: for the program's
// own synthetic keys, control and command chords, option-Delete, keys that type nothing printable,
// keys that reach the monitor more than 100 ms after they happened, any click, an interruption of
// the desktop's event stream, and every key while secure input is on. While secure input is on,
// keys that type text are not reported to onPress at all.
//
// Main thread only; listeners are called on the main thread.
#include "foundation/key_monitoring.h"

#include "platform/input/input_backend.h"
#include "platform/input/key_event.h"
#include "support/clock.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vl::foundation {

// The typed key of one key-down event, without the staleness rule.
TypedKey typedKey(const platform::KeyEvent& event);

class KeyTypingMonitor final : public KeyTypingMonitoring, public KeyPressMonitoring {
public:
    // A key is stale when it reaches the monitor more than this after it happened.
    static constexpr std::chrono::milliseconds staleKeyAge{100};
    // The desktop saw something the monitor missed when it came more than this after the last
    // delivered key-down.
    static constexpr std::chrono::milliseconds missingKeysMargin{10};

    // `backend` and `clock` (the backend's monitor clock) must outlive the monitor.
    KeyTypingMonitor(platform::InputBackend& backend, const support::Clock& clock);
    ~KeyTypingMonitor() override;
    KeyTypingMonitor(const KeyTypingMonitor&) = delete;
    KeyTypingMonitor& operator=(const KeyTypingMonitor&) = delete;

    KeyHandler& onKey() override { return m_onKey; }
    PressHandler& onPress() override { return m_onPress; }
    // Stops a running monitor, then starts a new one; true when it runs.
    bool start() override;
    void stop() override;
    bool isMissingKeys() const override;

    bool isRunning() const;
    // When the last key-down the monitor delivered happened; none before the first, or when it
    // came without a time.
    std::optional<std::chrono::milliseconds> lastKeyUptime() const { return m_lastKeyUptime; }

private:
    void handleKey(const platform::KeyEvent& event);
    void handlePointer(const platform::PointerEvent& event);
    void giveReset();

    platform::InputBackend& m_backend;
    const support::Clock& m_clock;
    KeyHandler m_onKey;
    PressHandler m_onPress;
    std::unique_ptr<platform::InputMonitor> m_monitor;
    // Monitors replaced while one of their handlers ran; dropped once no handler runs.
    std::vector<std::unique_ptr<platform::InputMonitor>> m_retired;
    int m_delivering = 0;
    std::optional<std::chrono::milliseconds> m_lastKeyUptime;
    // The last key that typed (or would have) came too late to be read as typing.
    bool m_keysCameLate = false;
};

} // namespace vl::foundation
