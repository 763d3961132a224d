#pragma once

// How a CapabilityShortcut is written and read as JSON: as its raw value.
#include "core/capability_shortcut.h"
#include "support/coding.h"

template <>
struct vl::support::Coding<vl::core::CapabilityShortcut> {
    static vl::core::CapabilityShortcut decode(const Decoder& d);
    static QJsonValue encode(vl::core::CapabilityShortcut value) { return toString(value); }
};
