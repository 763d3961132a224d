#pragma once

// A duration in seconds as whole milliseconds for the times written into agent documents:
// rounded half away from zero, never negative, at most the 32-bit signed maximum, 0 for a value
// that is not finite.
namespace vl::foundation {

int clampedMilliseconds(double seconds);

} // namespace vl::foundation
