#pragma once

// Why text could not be put into the front application. Carries no user-facing text: each caller
// chooses its own notice.
#include <QHashFunctions>
#include <QString>

#include <array>
#include <exception>
#include <optional>
#include <string>

namespace vl::shortcuts {

enum class TextPasteError {
    unavailable,           // pasting is off (the inert paster)
    accessibilityRequired, // the desktop does not let the program type into other applications
    pasteboardWriteFailed, // the clipboard did not take the text
    keystrokeUnavailable,  // the paste or delete keys could not be posted
};

constexpr std::array<TextPasteError, 4> allCasesOf(TextPasteError)
{
    return {TextPasteError::unavailable, TextPasteError::accessibilityRequired, TextPasteError::pasteboardWriteFailed,
            TextPasteError::keystrokeUnavailable};
}
QString toString(TextPasteError error);
std::optional<TextPasteError> textPasteErrorFromString(QStringView rawValue);

inline size_t qHash(TextPasteError error, size_t seed = 0)
{
    return ::qHash(static_cast<int>(error), seed);
}

// What the paster's operations throw.
class TextPasteFailure : public std::exception {
public:
    explicit TextPasteFailure(TextPasteError error);
    TextPasteError error() const { return m_error; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    TextPasteError m_error;
    std::string m_what;
};

} // namespace vl::shortcuts
