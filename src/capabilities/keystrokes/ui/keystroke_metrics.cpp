#include "capabilities/keystrokes/ui/keystroke_metrics.h"

#include <algorithm>
#include <cmath>

namespace vl::keystrokes {

KeystrokeMetrics KeystrokeMetrics::forSize(OverlaySize size)
{
    switch (size) {
    case OverlaySize::small:
        return {36, 17, 12, 20, 28};
    case OverlaySize::medium:
        return {48, 22, 14, 28, 36};
    case OverlaySize::large:
        return {64, 30, 17, 38, 48};
    }
    return {};
}

KeystrokeMetrics KeystrokeMetrics::older() const
{
    return {keycap * 0.75, font * 0.75, nameFont * 0.85, bezelFont * 0.75, ring};
}

double KeystrokeMetrics::keycapDepth() const
{
    return std::max(2.0, std::round(keycap * 0.08));
}

} // namespace vl::keystrokes
