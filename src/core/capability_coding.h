#pragma once

// How a Capability is written and read as JSON: as its raw value.
#include "core/capability.h"
#include "support/coding.h"

template <>
struct vl::support::Coding<vl::core::Capability> {
    static vl::core::Capability decode(const Decoder& d);
    static QJsonValue encode(vl::core::Capability value) { return toString(value); }
};
