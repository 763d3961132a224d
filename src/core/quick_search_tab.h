#pragma once

// Identifier of a tab of the Quick Search panel. Any raw value is possible; which tabs exist
// is what the capabilities register.
#include "support/coding.h"

#include <QHash>
#include <QString>

namespace vl::core {

struct QuickSearchTab {
    QString rawValue;

    const QString& id() const { return rawValue; }
    // The tab the Quick Search capability registers as its own.
    static QuickSearchTab search() { return QuickSearchTab{QStringLiteral("search")}; }

    friend bool operator==(const QuickSearchTab&, const QuickSearchTab&) = default;
    friend bool operator<(const QuickSearchTab& a, const QuickSearchTab& b) { return a.rawValue < b.rawValue; }
};

inline size_t qHash(const QuickSearchTab& tab, size_t seed = 0)
{
    return ::qHash(tab.rawValue, seed);
}

} // namespace vl::core

template <>
struct vl::support::Coding<vl::core::QuickSearchTab> {
    static vl::core::QuickSearchTab decode(const Decoder& d) { return {d.string()}; }
    static QJsonValue encode(const vl::core::QuickSearchTab& tab) { return tab.rawValue; }
};
