#include "platform/vision/vision_engine.h"

#include "platform/engines/engine_modules.h"
#include "platform/engines/on_first_use.h"

namespace vl::platform {

namespace {

class ModuleTextRecognizer final : public TextRecognizer {
public:
    std::vector<TextObservation> recognize(const QImage& image, const TextRecognitionOptions& options) const override
    {
        const TextRecognizer* recognizer = m_recognizer.get();
        if (!recognizer)
            throw TextRecognitionError("the text recogniser could not be loaded");
        return recognizer->recognize(image, options);
    }

private:
    OnFirstUse<TextRecognizer> m_recognizer{[]() -> std::unique_ptr<TextRecognizer> {
        const auto* engine = EngineModules::get<VisionEngine>();
        return engine ? engine->makeTextRecognizer() : nullptr;
    }};
};

} // namespace

std::shared_ptr<const TextRecognizer> makeOnDeviceTextRecognizer()
{
    return std::make_shared<ModuleTextRecognizer>();
}

} // namespace vl::platform
