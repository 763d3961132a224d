#pragma once

// The five sizes, in pixels, from which every part of the key display is drawn: the key cap's
// height and least width, the key label, the action name (and repeat badge), the bezel text and
// the click ring's diameter. One row per display size; older lines are drawn smaller.
#include "capabilities/keystrokes/ui/overlay_content.h"

namespace vl::keystrokes {

struct KeystrokeMetrics {
    double keycap = 48;
    double font = 22;
    double nameFont = 14;
    double bezelFont = 28;
    double ring = 36;

    friend bool operator==(const KeystrokeMetrics&, const KeystrokeMetrics&) = default;

    // small 36/17/12/20/28, medium 48/22/14/28/36, large 64/30/17/38/48.
    static KeystrokeMetrics forSize(OverlaySize size);
    // The metrics of a line that is not the newest: caps, labels and bezel text at 0.75, the name
    // at 0.85, the ring unchanged.
    KeystrokeMetrics older() const;
    // The height of the cap's visible lower side: k x 0.08 rounded half away from zero, at least 2.
    double keycapDepth() const;
};

} // namespace vl::keystrokes
