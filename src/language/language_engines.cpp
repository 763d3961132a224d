#include "language/language_engines.h"

#include "platform/engines/engine_modules.h"
#include "platform/engines/on_first_use.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vl::language {

namespace {

class ModuleSpeechRenderer final : public SpeechRendering {
public:
    std::vector<TranslationSpeechVoiceDescriptor> voices() override
    {
        SpeechRendering* renderer = m_renderer.get();
        return renderer ? renderer->voices() : std::vector<TranslationSpeechVoiceDescriptor>{};
    }
    std::shared_ptr<SpeechRenderJob> render(const QString& text, const QString& voiceIdentifier, const QString& path,
                                            Completion completion) override
    {
        if (SpeechRendering* renderer = m_renderer.get())
            return renderer->render(text, voiceIdentifier, path, std::move(completion));
        QMetaObject::invokeMethod(
            qApp,
            [completion = std::move(completion)] {
                completion(SpeechRenderOutcome{.duration = std::nullopt,
                                               .cancelled = false,
                                               .error = QStringLiteral("the speech synthesiser could not be loaded")});
            },
            Qt::QueuedConnection);
        return std::make_shared<SpeechRenderJob>();
    }

private:
    platform::OnFirstUse<SpeechRendering> m_renderer{[]() -> std::unique_ptr<SpeechRendering> {
        const auto* engine = platform::EngineModules::get<VoiceEngine>();
        return engine ? engine->makeRenderer() : nullptr;
    }};
};

} // namespace

std::unique_ptr<SpeechRendering> makeSystemSpeechRenderer()
{
    return std::make_unique<ModuleSpeechRenderer>();
}

} // namespace vl::language
