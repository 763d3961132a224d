#include "shortcuts/shortcut_decode_reporting.h"

#include "support/coding.h"

namespace vl::shortcuts {

QString toString(ShortcutDecodeStage stage)
{
    switch (stage) {
    case ShortcutDecodeStage::capabilityShortcuts: return QStringLiteral("capabilityShortcuts");
    case ShortcutDecodeStage::windowShortcuts: return QStringLiteral("windowShortcuts");
    case ShortcutDecodeStage::screencastFold: return QStringLiteral("screencastFold");
    }
    return {};
}

QString toString(ShortcutDecodeCategory category)
{
    switch (category) {
    case ShortcutDecodeCategory::notData: return QStringLiteral("notData");
    case ShortcutDecodeCategory::dataCorrupted: return QStringLiteral("dataCorrupted");
    case ShortcutDecodeCategory::keyNotFound: return QStringLiteral("keyNotFound");
    case ShortcutDecodeCategory::typeMismatch: return QStringLiteral("typeMismatch");
    case ShortcutDecodeCategory::valueNotFound: return QStringLiteral("valueNotFound");
    case ShortcutDecodeCategory::other: return QStringLiteral("other");
    }
    return {};
}

ShortcutDecodeCategory decodeCategory(const std::exception& error)
{
    const auto* decoding = dynamic_cast<const support::DecodingError*>(&error);
    if (!decoding)
        return ShortcutDecodeCategory::other;
    using C = support::DecodingError::Category;
    switch (decoding->category()) {
    case C::dataCorrupted: return ShortcutDecodeCategory::dataCorrupted;
    case C::keyNotFound: return ShortcutDecodeCategory::keyNotFound;
    case C::typeMismatch: return ShortcutDecodeCategory::typeMismatch;
    case C::valueNotFound: return ShortcutDecodeCategory::valueNotFound;
    }
    return ShortcutDecodeCategory::other;
}

} // namespace vl::shortcuts
