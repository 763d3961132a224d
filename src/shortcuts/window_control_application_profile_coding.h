#pragma once

// How a WindowControlApplicationProfile is written and read as JSON: as its raw value.
#include "shortcuts/window_control_application_profile.h"
#include "support/coding.h"

template <>
struct vl::support::Coding<vl::shortcuts::WindowControlApplicationProfile> {
    static vl::shortcuts::WindowControlApplicationProfile decode(const Decoder& d);
    static QJsonValue encode(vl::shortcuts::WindowControlApplicationProfile value) { return toString(value); }
};
