#pragma once

// What a key-down typed, for listeners that follow typing (keyword expansion): characters, a
// backward deletion, or a reset, after which the listener must forget what it has collected
// because the typing can no longer be followed.
#include <QString>

namespace vl::foundation {

struct TypedKey {
    enum class Kind { characters, deleteBackward, reset };

    Kind kind = Kind::reset;
    QString text; // `characters` only

    static TypedKey characters(QString text) { return {Kind::characters, std::move(text)}; }
    static TypedKey deleteBackward() { return {Kind::deleteBackward, {}}; }
    static TypedKey reset() { return {Kind::reset, {}}; }

    friend bool operator==(const TypedKey&, const TypedKey&) = default;
};

} // namespace vl::foundation
