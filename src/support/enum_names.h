#pragma once

// Text raw values of enumerations. An enumeration E opts in by providing, in its own namespace,
//   constexpr std::array<E, N> allCasesOf(E)            // the cases in declaration order (argument only selects the overload)
//   QString toString(E)                                  // the raw value
// and then gets fromString<E>(text), an exact, case-sensitive match over all cases.
#include <QString>
#include <QStringView>

#include <optional>

namespace vl::support {

template <class E>
constexpr auto allCases()
{
    return allCasesOf(E{});
}

template <class E>
std::optional<E> fromString(QStringView text)
{
    for (E value : allCases<E>()) {
        if (toString(value) == text)
            return value;
    }
    return std::nullopt;
}

} // namespace vl::support
