#pragma once

// How a StandardWindowControlKind is written and read as JSON: as its raw value.
#include "shortcuts/standard_window_control_kind.h"
#include "support/coding.h"

template <>
struct vl::support::Coding<vl::shortcuts::StandardWindowControlKind> {
    static vl::shortcuts::StandardWindowControlKind decode(const Decoder& d);
    static QJsonValue encode(vl::shortcuts::StandardWindowControlKind value) { return toString(value); }
};
