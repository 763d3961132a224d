#pragma once

// How a QuickSearchTab is written and read as JSON: as its raw value.
#include "core/quick_search_tab.h"
#include "support/coding.h"

template <>
struct vl::support::Coding<vl::core::QuickSearchTab> {
    static vl::core::QuickSearchTab decode(const Decoder& d) { return {d.string()}; }
    static QJsonValue encode(const vl::core::QuickSearchTab& tab) { return tab.rawValue; }
};
