#include "foundation/clamped_milliseconds.h"

#include <cmath>
#include <limits>

namespace vl::foundation {

int clampedMilliseconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    // Compared as a double before the conversion, which would be undefined out of range.
    const double rounded = std::round(seconds * 1000.0);
    if (rounded <= 0.0)
        return 0;
    constexpr int maximum = std::numeric_limits<int>::max();
    if (rounded >= static_cast<double>(maximum))
        return maximum;
    return static_cast<int>(rounded);
}

} // namespace vl::foundation
