#pragma once

// A list that decodes a JSON array element by element: it keeps every element that decodes and
// counts the ones it had to skip, so one damaged record does not cost the whole file. The JSON
// file store reads the count to decide whether a partly readable file must be kept as a copy.
#include "support/coding.h"

#include <QJsonArray>

#include <concepts>
#include <exception>
#include <vector>

namespace vl::foundation {

// A decoded value that may have dropped parts of its file: `skippedElements` says how many.
// Only types that declare the tag take the store's partial path; a field of that name alone
// does not make a type partly decoded.
template <class T>
concept PartlyDecoded = requires(const T& value) {
    typename T::PartlyDecodedTag;
    { value.skippedElements } -> std::convertible_to<qint64>;
};

template <class Element>
struct LenientList {
    using PartlyDecodedTag = void;

    // The elements that decoded, in file order.
    std::vector<Element> elements;
    // How many array entries could not be decoded; a list built to be saved has 0. Never written.
    qint64 skippedElements = 0;

    // Two lists are equal when their elements are; what was skipped takes no part.
    friend bool operator==(const LenientList& a, const LenientList& b) { return a.elements == b.elements; }

    // A JSON value that is not an array fails with the decoder's own type mismatch; an array of
    // which no entry decodes fails as corrupted data ("No element decodes"). Any other damage is
    // absorbed and counted.
    static LenientList decode(const support::Decoder& decoder)
    {
        const std::vector<support::Decoder> entries = decoder.elements();
        LenientList list;
        list.elements.reserve(entries.size());
        for (const support::Decoder& entry : entries) {
            try {
                list.elements.push_back(entry.decode<Element>());
            } catch (const std::exception&) {
                // A bad entry is dropped on its own; the next array position is read as usual.
            }
        }
        list.skippedElements = qint64(entries.size()) - qint64(list.elements.size());
        if (list.elements.empty() && !entries.empty())
            decoder.failCorrupted(QStringLiteral("No element decodes"));
        return list;
    }

    QJsonValue toJson() const { return support::encode(elements); }
};

// How many elements a decoded value dropped: its count when it is partly decoded, else 0.
template <class T>
qint64 skippedElementsOf(const T& value)
{
    if constexpr (PartlyDecoded<T>)
        return qint64(value.skippedElements);
    else
        return 0;
}

} // namespace vl::foundation
