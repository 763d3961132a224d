#pragma once

// Lists of identifiers kept in the user defaults (enabled and known capabilities, known capability
// shortcuts, hidden tabs) are written sorted ascending by plain text comparison, so the stored
// form does not depend on the order in which a set yields its members.
#include <QString>
#include <QStringList>

#include <algorithm>

namespace vl::foundation {

template <class Range, class ToText>
QStringList sortedIdentifiers(const Range& values, ToText toText)
{
    QStringList identifiers;
    for (const auto& value : values)
        identifiers.append(toText(value));
    // QString's operator< compares UTF-16 code units: plain text order, no locale.
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

} // namespace vl::foundation
