#pragma once

// The listen-only monitor over X11: a RECORD context on a connection of its own records the key
// and pointer button events of every client; a reading thread turns them into the program's form
// (xkbcommon follows the keyboard state to give modifiers and characters, the key translation
// table gives macOS key codes), converts their X server times to the monitor clock, and hands them
// to the main thread. Events that the program injected itself are recognised through the
// synthetic-event ledger; secure input is applied on the main thread at delivery.
//
// Not followed: a keyboard layout replaced while the monitor runs (setxkbmap); the layout in force
// at start keeps naming keys until the next start.
#include "platform/input/input_monitor.h"
#include "platform/input/synthetic_event_ledger.h"

#include "support/clock.h"

#include <QObject>
#include <QPointer>

#include <sys/types.h>

#include <atomic>
#include <memory>
#include <thread>

namespace vl::platform {

class SecureInputState;

class X11InputMonitor final : public InputMonitor {
public:
    // `clock` is read on the reading thread too, so it must be thread-safe (SystemClock is).
    X11InputMonitor(const QString& display, const support::Clock& clock, SyntheticEventLedger& ledger,
                    SecureInputState* secureInput);
    ~X11InputMonitor() override;

    bool start() override;
    void stop() override;
    bool isRunning() const override;
    SystemInputTimes systemInputTimes() const override;

    // Replaces the write that wakes the reading thread at stop (null: the system's), so tests
    // can make it fail; stop must end the recording all the same.
    using WakeWrite = ssize_t (*)(int, const void*, size_t);
    static void setWakeWriteForTesting(WakeWrite write);

private:
    struct Session;
    void deliverOnMainThread(quint64 generation, const KeyEvent& event);
    void deliverOnMainThread(quint64 generation, const PointerEvent& event);
    void lostOnMainThread(quint64 generation);

    QString m_display;
    const support::Clock& m_clock;
    SyntheticEventLedger& m_ledger;
    QPointer<SecureInputState> m_secureInput;
    std::unique_ptr<Session> m_session;
    // Receives the reading thread's hand-overs; replaced at every stop so none survives it.
    std::unique_ptr<QObject> m_context;
    quint64 m_generation = 0;

    static constexpr qint64 noTime = std::numeric_limits<qint64>::min();
    std::atomic<qint64> m_lastKeyDown{noTime};
    std::atomic<qint64> m_lastLeftDown{noTime};
    std::atomic<qint64> m_lastRightDown{noTime};
};

} // namespace vl::platform
