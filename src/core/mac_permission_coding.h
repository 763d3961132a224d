#pragma once

// How a MacPermission is written and read as JSON: as its raw value.
#include "core/mac_permission.h"
#include "support/coding.h"

template <>
struct vl::support::Coding<vl::core::MacPermission> {
    static vl::core::MacPermission decode(const Decoder& d);
    static QJsonValue encode(vl::core::MacPermission value) { return toString(value); }
};
