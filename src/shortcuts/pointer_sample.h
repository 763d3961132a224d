#pragma once

// One left-button event of the pointer as the shortcut coach follows it: press, release, drag,
// or the cancellation the detector makes when the event stream was interrupted.
//
// Kept with the window-control monitor, its first user below the coach capability, until the
// coach's own pointer pipeline takes it over.
#include "platform/input/input_modifiers.h"

#include <QPointF>

namespace vl::shortcuts {

struct PointerSample {
    enum class Phase { down, up, dragged, cancelled };

    Phase phase = Phase::down;
    // Global desktop coordinates, origin at the top left of the primary display.
    QPointF location;
    // The modifier keys held, caps lock included.
    platform::InputModifiers modifiers;
    // Seconds on a monotonic clock (the desktop's uptime).
    double timestamp = 0;

    // Whether any modifier is held. Caps lock counts: the sample is not a plain click then either.
    bool carriesModifiers() const { return modifiers.toInt() != 0; }

    friend bool operator==(const PointerSample&, const PointerSample&) = default;
};

} // namespace vl::shortcuts
