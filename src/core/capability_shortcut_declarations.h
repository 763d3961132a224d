#pragma once

// What the capabilities declare about each global shortcut (owner, title, default binding,
// detail line), looked up in the catalogue. Defined only for identifiers a registered capability
// declares; any other lookup stops the process.
#include "core/capability.h"
#include "core/capability_shortcut.h"
#include "core/shortcut_binding.h"

#include <QString>

#include <optional>

namespace vl::core {

// The capability whose descriptor declares the shortcut.
Capability capability(CapabilityShortcut shortcut);
QString title(CapabilityShortcut shortcut);
// Empty for a shortcut that stays unassigned until the user records one.
std::optional<ShortcutBinding> defaultBinding(CapabilityShortcut shortcut);
bool hasNoDetail(CapabilityShortcut shortcut);
// False only for a recording shortcut on a system that cannot record.
bool isAvailable(CapabilityShortcut shortcut, int macOSMajorVersion);
// The recording requirement for a recording shortcut on a system that cannot record (whatever
// its own detail); otherwise the declared detail.
std::optional<QString> detail(CapabilityShortcut shortcut, int macOSMajorVersion);

} // namespace vl::core
