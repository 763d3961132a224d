#pragma once

// A user's hand on the X server's own keyboard device: keys pressed and released through XTest
// as events of that device (XTestFakeDeviceKeyEvent's request), not of XTest's own keyboard, which
// the program's synthetic keys and xdotool share. A key the hand holds is what a user holds while
// the program types: the server sees it down on the real keyboard.
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vl::test {

class KeyboardHand {
public:
    // On the display of the environment (DISPLAY).
    KeyboardHand();
    // Lets go of whatever it still holds.
    ~KeyboardHand();
    KeyboardHand(const KeyboardHand&) = delete;
    KeyboardHand& operator=(const KeyboardHand&) = delete;

    // The server's keyboard device was found and XTest reaches it; why not, otherwise.
    bool isReady() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // Presses or releases the key of the keysym (X keysym value) on the device; whether the
    // server took it.
    bool press(std::uint32_t keysym);
    bool release(std::uint32_t keysym);
    // Taps a shortcut as a hand does: the keys of `chord` (xdotool's names joined by '+', such as
    // "ctrl+comma", "super+space" or "alt+F4") pressed in order and let go of last first. Whether
    // the server took every key; what was pressed is let go of in any case.
    bool tap(const QString& chord);
    // Types the text key by key as a hand does: a capital letter is its letter's key with Shift
    // held, every other character the key that types it unshifted (letters, digits, space and the
    // punctuation of the US layout's unshifted keys). Whether the server took every key; it stops
    // at a character no unshifted key types.
    bool type(const QString& text);
    // With true, every other client's requests wait (a grab of the server on the hand's own
    // connection) until it is called with false: the keys the hand types meanwhile reach the
    // applications before a program that watches them can act on any of them, as with a typist
    // faster than a loaded program. Whether the server took it.
    bool keepOthersWaiting(bool waiting);

private:
    bool send(std::uint32_t keysym, bool down);

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    std::uint8_t m_device = 0;
    std::uint8_t m_firstEvent = 0;
    std::vector<xcb_keycode_t> m_held;
    bool m_othersWaiting = false;
    QString m_error;
};

// The keycodes the server holds down now (on any device).
std::vector<int> keysDownOnTheServer();

} // namespace vl::test
