#pragma once

// Keeps the keys the user types from every application for a moment, and gives them back in the
// order typed: what a program that types into another application (keyword expansion) needs so
// that the user's next keys land after its own and none meets its Delete presses.
//
// Keys the program posts itself (KeyPoster) still reach the application while the keyboard is held;
// keys other programs post (xdotool) are not held. Main thread only.
#include <functional>

namespace vl::platform {

class KeyboardHold {
public:
    virtual ~KeyboardHold() = default;

    // From now on the keys the user presses reach no application and are kept. `caughtUp` runs on
    // the main thread with true once every key that reached an application before has been handed
    // to the backend's monitors, with false when the monitors stopped first. Asked again while
    // holding or giving back, the keys are kept again from then on and `caughtUp` follows the keys
    // given back so far. False, and `caughtUp` never runs, when the keys cannot be held (the
    // keyboard is grabbed by another program).
    virtual bool hold(std::function<void(bool caughtUp)> caughtUp) = 0;

    // Once caught up and before release: the last `count` key presses that reached an application
    // before the keys were held (each one that typed a character or was a Delete) are typed again
    // first when the keys are given back, for a caller that erased what they typed. False, and
    // nothing changes, when those presses are not known.
    virtual bool typeAgainFirst(int count) = 0;

    // Gives the kept keys back once the application in front has handled what was sent to it
    // before, in the order typed and with the modifiers they were typed with, as keys of the user
    // (they reach the program's monitors like typed keys); keys typed meanwhile follow as they
    // come. Lets the keyboard go after a pause in typing with no key pressed while it was held
    // still down (a few seconds at most). Keys held down when the hold began and let go during it
    // are let go for the applications too, in time; none stays down.
    virtual void release() = 0;
};

} // namespace vl::platform
