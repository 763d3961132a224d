#pragma once

// Where stored shortcut maps that cannot be read are reported. Reporting is all that happens: the
// stored data stays as it is until the next save replaces it.
#include "support/enum_names.h"

#include <QString>

#include <array>
#include <exception>

namespace vl::shortcuts {

// The map being decoded.
enum class ShortcutDecodeStage { capabilityShortcuts, windowShortcuts, screencastFold };

constexpr std::array<ShortcutDecodeStage, 3> allCasesOf(ShortcutDecodeStage)
{
    using S = ShortcutDecodeStage;
    return {S::capabilityShortcuts, S::windowShortcuts, S::screencastFold};
}
QString toString(ShortcutDecodeStage stage);

// Why it could not be read.
enum class ShortcutDecodeCategory { notData, dataCorrupted, keyNotFound, typeMismatch, valueNotFound, other };

constexpr std::array<ShortcutDecodeCategory, 6> allCasesOf(ShortcutDecodeCategory)
{
    using C = ShortcutDecodeCategory;
    return {C::notData, C::dataCorrupted, C::keyNotFound, C::typeMismatch, C::valueNotFound, C::other};
}
QString toString(ShortcutDecodeCategory category);

// The category of an error thrown while decoding: the decoding error's own category, "other"
// for anything else.
ShortcutDecodeCategory decodeCategory(const std::exception& error);

class ShortcutDecodeReporting {
public:
    virtual ~ShortcutDecodeReporting() = default;
    virtual void report(ShortcutDecodeStage stage, ShortcutDecodeCategory category) = 0;
};

} // namespace vl::shortcuts
