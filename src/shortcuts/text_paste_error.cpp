#include "shortcuts/text_paste_error.h"

#include "support/enum_names.h"

namespace vl::shortcuts {

QString toString(TextPasteError error)
{
    switch (error) {
    case TextPasteError::unavailable:
        return QStringLiteral("unavailable");
    case TextPasteError::accessibilityRequired:
        return QStringLiteral("accessibilityRequired");
    case TextPasteError::pasteboardWriteFailed:
        return QStringLiteral("pasteboardWriteFailed");
    case TextPasteError::keystrokeUnavailable:
        return QStringLiteral("keystrokeUnavailable");
    }
    return {};
}

std::optional<TextPasteError> textPasteErrorFromString(QStringView rawValue)
{
    return support::fromString<TextPasteError>(rawValue);
}

TextPasteFailure::TextPasteFailure(TextPasteError error)
    : m_error(error)
    , m_what("text paste failed: " + toString(error).toStdString())
{
}

} // namespace vl::shortcuts
