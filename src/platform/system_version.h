#pragma once

// The running system as far as plugin requirements care. Linux has no macOS version; it reports
// 15 so that nothing of this release is gated. Tests override it.
namespace vl::platform {

int macOSMajorVersion();
// Replaces the reported version for the rest of the process (tests only; call before first use
// of anything that caches it).
void overrideMacOSMajorVersion(int version);

} // namespace vl::platform
