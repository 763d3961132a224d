#pragma once

// A menu item's shortcut evidence, kept only when it forms a known keyboard shortcut.
#include "core/keyboard_shortcut_registry.h"

#include <optional>

namespace vl::shortcuts {

struct LiveShortcutObservation {
    core::AXShortcutEvidence evidence;

    // None when the evidence forms no shortcut the registry knows.
    static std::optional<LiveShortcutObservation> from(const core::AXShortcutEvidence& evidence)
    {
        if (!core::KeyboardShortcutRegistry::canonicalShortcut(evidence))
            return std::nullopt;
        return LiveShortcutObservation{evidence};
    }

    friend bool operator==(const LiveShortcutObservation&, const LiveShortcutObservation&) = default;
};

} // namespace vl::shortcuts
