#pragma once

// Decides from a window-control trace whether the click did what its button says, and names the
// action and its shortcut as a coaching event.
#include "shortcuts/coaching_event.h"
#include "shortcuts/window_control_trace.h"

#include <QDateTime>

#include <optional>

namespace vl::shortcuts {

class WindowControlActionDetector {
public:
    // None unless the trace is of schema 1, the window was there before the click and the
    // shortcut is known, and the window's state confirms the action:
    // - close: the window is gone ("Close Window");
    // - minimise: it was not minimised (known), is still there and is minimised now ("Minimize
    //   Window");
    // - full screen: Google Chrome only; the window is there, its size changed and its known
    //   full-screen state flipped ("Enter Full Screen" or "Exit Full Screen").
    // The event has a fresh identifier, `occurredAt`, live-accessibility provenance with the
    // trace's evidence, and is unread.
    std::optional<CoachingEvent> detect(const WindowControlTrace& trace, const QString& applicationName,
                                        const QDateTime& occurredAt = QDateTime::currentDateTimeUtc()) const;
};

} // namespace vl::shortcuts
