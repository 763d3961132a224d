#pragma once

// The two ways to listen to the keyboard monitor: every key-down as a KeyPress, or what each
// key-down typed as a TypedKey. A monitor calls its listeners on the main thread; listeners may
// be set or replaced at any time (the accessors give the handler to read, assign or modify).
#include "foundation/key_press.h"
#include "foundation/typed_key.h"

#include <functional>

namespace vl::foundation {

class KeyPressMonitoring {
public:
    using PressHandler = std::function<void(const KeyPress&)>;

    virtual ~KeyPressMonitoring() = default;
    virtual PressHandler& onPress() = 0;
    // Stops any running monitoring, then starts anew; true when events will come.
    virtual bool start() = 0;
    virtual void stop() = 0;
};

class KeyTypingMonitoring {
public:
    using KeyHandler = std::function<void(const TypedKey&)>;

    virtual ~KeyTypingMonitoring() = default;
    virtual KeyHandler& onKey() = 0;
    virtual bool start() = 0;
    virtual void stop() = 0;
    // Whether the desktop saw a key-down, or a left or right click, more than 10 ms after the
    // last key-down the monitor delivered: keys may have gone by unseen.
    virtual bool isMissingKeys() const = 0;
};

} // namespace vl::foundation
