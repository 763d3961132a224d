#pragma once

// Reading the text of an image, one observation per line of text. Backends: the tesseract
// recogniser (vl_platform_linux) and SimulatedTextRecognizer (tests). A recogniser keeps no state
// between calls that a caller could see and may be called from several threads at once; it runs
// synchronously on the calling thread, so callers keep it off the main thread.
#include "platform/vision/text_observation.h"

#include <QImage>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace vl::platform {

enum class TextRecognitionLevel { fast, accurate };

struct TextRecognitionOptions {
    TextRecognitionLevel level = TextRecognitionLevel::accurate;
    // Let the recogniser pick among the languages it has; otherwise `languages` (or the
    // backend's default when empty) are used as given.
    bool automaticallyDetectsLanguage = false;
    // Language codes of the recogniser ("eng", "deu").
    QStringList languages;
    friend bool operator==(const TextRecognitionOptions&, const TextRecognitionOptions&) = default;
};

// The recogniser could not run (no language data, an image it cannot take).
class TextRecognitionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    // The observations in the recogniser's reading order. Throws TextRecognitionError.
    virtual std::vector<TextObservation> recognize(const QImage& image, const TextRecognitionOptions& options) const = 0;
};

} // namespace vl::platform
