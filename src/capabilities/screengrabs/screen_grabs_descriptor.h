#pragma once

// The declaration of the ScreenGrabs capability (screenshots and screen recordings): its tab,
// page, eight shortcuts, recording preferences and the editor's critical operation.
#include "core/capability_descriptor.h"

namespace vl::screengrabs {

// Built once on first use; every call returns a copy of the same value.
vl::core::CapabilityDescriptor screenGrabsDescriptor();

// What quitting during a take does: the take is stopped and kept, as Stop keeps it.
inline QString screenRecordingQuitOutcome()
{
    return QStringLiteral("Quitting now will stop it and keep what was recorded.");
}

} // namespace vl::screengrabs
