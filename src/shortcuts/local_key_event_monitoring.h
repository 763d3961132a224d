#pragma once

// A monitor of the key events that reach the application's own windows, before any window
// handles them. A handler returns true to swallow the event and false to let it through.
// Handlers run on the main thread.
#include "shortcuts/recorder_key_event.h"

#include <functional>
#include <optional>

namespace vl::shortcuts {

class LocalKeyEventMonitoring {
public:
    using Handler = std::function<bool(const RecorderKeyEvent&)>;
    using Token = quint64;

    virtual ~LocalKeyEventMonitoring() = default;

    // None when no monitor could be installed.
    virtual std::optional<Token> addMonitor(Handler handler) = 0;
    virtual void removeMonitor(Token token) = 0;
};

} // namespace vl::shortcuts
