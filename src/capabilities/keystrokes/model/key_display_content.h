#pragma once

// What the presenter draws: the effective configuration, the entries and clicks on screen now,
// the display under the pointer at the last shown key press, and whether the windows stay up.
#include "capabilities/keystrokes/model/key_display_configuration.h"
#include "capabilities/keystrokes/model/key_display_screen.h"
#include "capabilities/keystrokes/model/keystroke_timeline.h"

#include <optional>
#include <set>
#include <vector>

namespace vl::keystrokes {

struct KeyDisplayContent {
    KeyDisplayConfiguration configuration;
    // Oldest first.
    std::vector<KeystrokeTimeline::Entry> entries;
    std::vector<KeystrokeTimeline::Click> clicks;
    std::optional<DisplayID> pointerDisplay;
    bool keepsWindowsOnScreen = false;

    friend bool operator==(const KeyDisplayContent&, const KeyDisplayContent&) = default;

    // The displays among `screens` to draw on. Windows kept on screen: the configured displays
    // (all when none are configured). Otherwise: with entries, the configured displays or else the
    // display under the pointer; plus the display each click happened on when it is configured
    // (or none are). Clicks alone bring up only their own displays; nothing on screen, nothing
    // targeted.
    std::set<DisplayID> targetDisplays(const std::vector<KeyDisplayScreen>& screens) const;
};

} // namespace vl::keystrokes
