#pragma once

// One screen as the keystroke display sees it: its display number and its full and usable
// rectangles in desktop coordinates (origin at the top left of the primary screen, as Qt and X11
// give them; the display's own coordinates throughout, so clicks need no turning over).
#include "capabilities/keystrokes/model/key_display_configuration.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

class QScreen;

namespace vl::keystrokes {

struct KeyDisplayScreen {
    DisplayID display = 0;
    QRectF frame;
    QRectF visibleFrame;

    friend bool operator==(const KeyDisplayScreen&, const KeyDisplayScreen&) = default;

    // A screen's number: stable for as long as its output keeps its name (the X11 output name,
    // "HDMI-1"), so the same monitor keeps its number across restarts and screen changes.
    // Never 0 for a named screen.
    static DisplayID displayID(const QScreen& screen);
    // The current screens in the order the desktop lists them (the primary screen first).
    // Main thread only.
    static std::vector<KeyDisplayScreen> all();
    // The display of the first screen whose frame contains the pointer; none when none does.
    static std::optional<DisplayID> displayUnderPointer();
    // The display of the first of `screens` whose frame contains `point`.
    static std::optional<DisplayID> displayAt(const std::vector<KeyDisplayScreen>& screens, QPointF point);
};

} // namespace vl::keystrokes
