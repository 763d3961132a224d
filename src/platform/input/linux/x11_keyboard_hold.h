#pragma once

// The keyboard hold over X11: an XInput 2 grab of each of the server's own keyboard devices (every
// slave keyboard but XTest's). A slave device grabbed through XInput 2 floats while the grab lasts:
// its keys come to this connection instead of going through the core keyboard to the focused
// window, while keys posted through XTest (the program's Delete presses and paste chord) still go
// through the core keyboard to the application. The recording of the core keyboard does not see the
// held keys either: they reach the program's monitors when they are given back.
//
// Given back through XTest, each key press as a press and a release with the modifiers it was typed
// with, which the hold presses and lets go of around it through XTest as needed: the core keyboard
// never holds an XTest key afterwards, and no modifier the user holds is pressed again (see the key
// poster). Modifier keys by themselves are not given back; a key let go of without having been
// pressed while held needs nothing either.
//
// The core keyboard keeps what was down when the grab began: a key the user lets go of during the
// hold would stay down for every application. Its release is passed on through XTest as it comes:
// an XTest press of a key the core keyboard already holds is dropped by the server, the release
// that follows lets it go.
//
// The kept keys go back once the application in front has handled what was sent to it before
// (the paste that the keys must follow): an application that fetches the clipboard in a loop of
// its own may handle keys that come meanwhile first (Chromium's address bar does). It is asked
// with the window manager's ping (_NET_WM_PING) of its active window, twice in a row, since an
// answer to the first may still come from inside such a loop. A window that takes no pings
// (xterm) gets the keys at once; one that says it takes them but did not answer the first time
// (Qt 6.4's) gets them after `firstAnswerDeadline` and at once from then on; one that answered
// before is waited for up to `answerDeadline`.
//
// Main thread only: the connection's events are read from the event loop.
#include "platform/input/keyboard_hold.h"
#include "platform/input/linux/x11_connection.h"

#include <QElapsedTimer>
#include <QTimer>

#include <bitset>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace vl::platform {

class X11RecordHub;

class X11KeyboardHold final : public KeyboardHold {
public:
    // How long the keyboard stays held after the kept keys went back at most, while the user
    // types on or holds keys pressed during the hold down.
    static constexpr std::chrono::milliseconds releaseDeadline{5000};
    // The keyboard is let go once no key came for this long (and none pressed during the hold is
    // down): a key typed as the grabs end comes to the hold and is given back after the
    // application may already have had the next one, so the end waits for a pause in typing.
    static constexpr std::chrono::milliseconds quietPeriod{150};
    // How long the kept keys wait at most for the application in front to answer.
    static constexpr std::chrono::milliseconds answerDeadline{1000};
    static constexpr std::chrono::milliseconds firstAnswerDeadline{400};
    // How long keys are kept at most before release() (or another hold()): past it something went
    // wrong, and the keys go back (and whoever waits to catch up is told it did not).
    static constexpr std::chrono::milliseconds holdDeadline{5000};

    // `hub`: the recording of the backend's monitors, which says when they have caught up.
    X11KeyboardHold(const QString& display, std::shared_ptr<X11RecordHub> hub);
    // Gives back what is still kept and lets the keyboard go.
    ~X11KeyboardHold() override;
    X11KeyboardHold(const X11KeyboardHold&) = delete;
    X11KeyboardHold& operator=(const X11KeyboardHold&) = delete;

    bool hold(std::function<void(bool)> caughtUp) override;
    bool typeAgainFirst(int count) override;
    void release() override;

private:
    enum class Phase { idle, holding, awaitingFront, givingBack };
    // A key press of the user's, with the modifiers held on its keyboard then.
    struct KeptPress {
        std::uint8_t keycode = 0;
        std::uint32_t modifiers = 0;
    };

    // What the server says once: the XInput opcode (0 without XInput 2), the modifier mapping.
    bool prepare();
    bool grabKeyboards();
    void ungrabKeyboards();
    void readEvents();
    void readSoon();
    void handleKey(std::uint8_t keycode, bool down, std::uint32_t modifiers);
    // Posts the kept presses (and the ones given) through XTest, in order; waits for the server.
    void giveBack(const std::vector<KeptPress>& presses);
    void passRelease(std::uint8_t keycode);
    // Pings the active window; false when it takes no pings.
    bool pingFront();
    void frontAnswered();
    void stopPinging();
    void giveBackKept();
    void giveUpHolding();
    std::uint32_t atom(const char* name);
    void finishWhenQuiet();
    void finish();
    void tellCatchingUpItWillNot();

    QString m_display;
    // Opened at the first hold.
    std::unique_ptr<X11Connection> m_connection;
    std::shared_ptr<X11RecordHub> m_hub;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_deadline;
    QTimer m_quiet;
    QTimer m_frontDeadline;
    QTimer m_holdDeadline;
    // Holds waiting for the recording to catch up, by number.
    std::deque<std::pair<quint64, std::function<void(bool)>>> m_catchingUp;
    quint64 m_catchUps = 0;
    // Since release() was asked for.
    QElapsedTimer m_releasedAt;
    // The window pinged and the value its answer must carry; the pings still to send after it.
    std::uint32_t m_pingedWindow = 0;
    std::uint32_t m_pingToken = 0;
    int m_pingsLeft = 0;
    std::uint32_t m_protocolsAtom = 0;
    std::uint32_t m_pingAtom = 0;
    std::uint32_t m_activeWindowAtom = 0;
    // Windows that answered pings, and windows that said they take them but never answered (the
    // latest few of each).
    std::deque<std::uint32_t> m_answering;
    std::deque<std::uint32_t> m_silent;
    Phase m_phase = Phase::idle;
    // Set while the keyboard is let go (keys that came meanwhile are given back).
    bool m_finishing = false;
    std::vector<std::uint16_t> m_devices;
    std::deque<KeptPress> m_kept;
    // Keys the core keyboard held when the hold began, not let go of since.
    std::bitset<256> m_downAtStart;
    // Keys pressed while the keyboard was held and not let go of yet.
    std::bitset<256> m_pressedWhileHeld;
    // Keys that are modifiers (Shift, Control, Mod1, Mod3, Mod4, Mod5): given back only as the
    // state of the keys pressed with them.
    std::bitset<256> m_modifierKeys;
    // Every key of the modifier mapping (also Caps Lock and Num Lock): none of them types.
    std::bitset<256> m_mappedModifierKeys;
    // The presses the recording saw before the hold caught up, latest last.
    std::vector<KeptPress> m_pressesBefore;
    // Whether this hold still exists, for the recording's late calls.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
    // The key that sets each modifier bit (0: none).
    std::uint8_t m_modifierKeycode[8] = {};
    std::optional<bool> m_prepared;
    std::uint8_t m_inputOpcode = 0;
};

} // namespace vl::platform
