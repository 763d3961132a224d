#pragma once

// The one RECORD context of an X11 input backend, shared by all its monitors: a recording on a
// connection of its own records the key and pointer button events of every client; a reading
// thread turns them into the program's form (xkbcommon follows the keyboard state to give
// modifiers and characters, xkbKeyCode gives macOS key codes, or local codes for the keys that
// have none), converts their X server times to the monitor clock, and hands them to the main
// thread, where every subscribed monitor receives them. The recording runs while at least one
// monitor is subscribed.
//
// One recording for all monitors also means one match in the synthetic-event ledger per event:
// each event the program injected is marked synthetic for every monitor alike.
//
// The keyboard follows the server while the recording runs: a replaced or changed keymap
// (setxkbmap) is read again, and a layout group set without a key (a layout switcher, an input
// method) is taken in, each before the first recorded event that came after it; the modifiers stay
// those of the recorded keys. The control connection carries these changes and is read by the
// reading thread alone, as are the keymap and state.
//
// A caller can ask when the subscribers have caught up with the server (whenCaughtUp): the recording
// also takes every client's no-operation requests, and one sent on the control connection comes
// back in its place among the recorded events.
//
// Subscribing and unsubscribing: main thread only.
#include "platform/input/input_monitor.h"
#include "platform/input/synthetic_event_ledger.h"

#include "support/clock.h"

#include <QObject>

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace vl::platform {

class X11RecordHub {
public:
    class Subscriber {
    public:
        virtual ~Subscriber() = default;
        virtual void recordedKey(const KeyEvent& event) = 0;
        virtual void recordedPointer(const PointerEvent& event) = 0;
        // The recording ended on its own: the subscriber has been dropped.
        virtual void recordingLost() = 0;
    };

    // `clock` is read on the reading thread too, so it must be thread-safe (SystemClock is).
    X11RecordHub(const QString& display, const support::Clock& clock, SyntheticEventLedger& ledger);
    ~X11RecordHub();
    X11RecordHub(const X11RecordHub&) = delete;
    X11RecordHub& operator=(const X11RecordHub&) = delete;

    // Adds the subscriber, starting the recording when it is the first; false (and not added)
    // when the recording cannot start. Subscribing again changes nothing and answers true.
    bool subscribe(Subscriber* subscriber);
    // Removes it; the last one stops the recording. Nothing is delivered to it afterwards.
    void unsubscribe(Subscriber* subscriber);
    bool isSubscribed(const Subscriber* subscriber) const;
    bool isRecording() const { return m_session != nullptr; }
    // How often the reading thread has woken up since the recording started: once per batch of
    // events from the server, never while nothing happens.
    quint64 readerWakeUps() const;

    SystemInputTimes systemInputTimes() const;

    // Runs `done` on the main thread with true once every event the server handled before this call
    // has been handed to the subscribers: a marker request sent now on the control connection comes
    // back through the recording after those events. With false at once when no recording runs, and
    // when the recording stops before (nothing more will come).
    void whenCaughtUp(std::function<void(bool caughtUp)> done);

    // A key press the recording saw, from any keyboard, as the core keyboard reported it.
    struct RecordedPress {
        quint8 keycode = 0;
        // The core modifier state just before the press.
        quint16 state = 0;
    };
    // Inside a whenCaughtUp call: the last key presses (at most `limit`) that the server handled
    // before its marker, latest last.
    std::vector<RecordedPress> pressesBeforeCaughtUp(std::size_t limit) const;

    using WakeWrite = ssize_t (*)(int, const void*, size_t);
    static void setWakeWriteForTesting(WakeWrite write);

private:
    struct Session;
    bool start();
    void stop();
    void deliverOnMainThread(quint64 generation, const KeyEvent& event);
    void deliverOnMainThread(quint64 generation, const PointerEvent& event);
    void lostOnMainThread(quint64 generation);
    void caughtUpOnMainThread(quint64 generation, quint64 pressesBefore);
    void runCaughtUpWaiters();
    template <class Call>
    void forEachSubscriber(Call call);

    QString m_display;
    const support::Clock& m_clock;
    SyntheticEventLedger& m_ledger;
    std::unique_ptr<Session> m_session;
    // Receives the reading thread's hand-overs; replaced at every stop so none survives it.
    QObject* m_context = nullptr;
    quint64 m_generation = 0;
    std::vector<Subscriber*> m_subscribers;
    // Waiting for their markers to come back through the recording, in the order sent.
    std::deque<std::function<void(bool)>> m_caughtUpWaiters;
    // The number of presses recorded before the marker of the whenCaughtUp call that runs.
    quint64 m_caughtUpPresses = 0;

    static constexpr qint64 noTime = std::numeric_limits<qint64>::min();
    std::atomic<qint64> m_lastKeyDown{noTime};
    std::atomic<qint64> m_lastLeftDown{noTime};
    std::atomic<qint64> m_lastRightDown{noTime};
};

} // namespace vl::platform
