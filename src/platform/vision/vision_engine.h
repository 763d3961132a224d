#pragma once

// The vision engine module: text recognition in images (tesseract and leptonica on Linux),
// opened the first time a recognition needs it (see EngineModules).
#include "platform/vision/text_recognizer.h"

#include <memory>

namespace vl::platform {

struct VisionEngine {
    static constexpr const char* moduleName = "vision";
    // The recogniser over the installed language data, with its default languages.
    std::unique_ptr<TextRecognizer> (*makeTextRecognizer)();
};

// The module's recogniser, made on first use; without the module a recognition throws
// TextRecognitionError.
std::shared_ptr<const TextRecognizer> makeOnDeviceTextRecognizer();

} // namespace vl::platform
