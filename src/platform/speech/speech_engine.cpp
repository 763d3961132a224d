#include "platform/speech/speech_engine.h"

#include "platform/engines/engine_modules.h"
#include "platform/engines/on_first_use.h"

namespace vl::platform {

namespace {

class ModuleSpeechRecognizer final : public SpeechRecognizer {
public:
    explicit ModuleSpeechRecognizer(const AudioFileReading* reader)
        : m_recognizer([reader]() -> std::unique_ptr<SpeechRecognizer> {
              const auto* engine = EngineModules::get<SpeechEngine>();
              return engine ? engine->makeRecognizer(reader) : nullptr;
          })
    {
    }

    QStringList supportedLocales() const override
    {
        SpeechRecognizer* recognizer = m_recognizer.get();
        return recognizer ? recognizer->supportedLocales() : QStringList();
    }
    bool supportsOnDeviceRecognition(const QString& locale) const override
    {
        SpeechRecognizer* recognizer = m_recognizer.get();
        return recognizer && recognizer->supportsOnDeviceRecognition(locale);
    }
    std::unique_ptr<RecognitionTask> recognize(const QString& locale, const QString& audioFile, Handler handler) override
    {
        if (SpeechRecognizer* recognizer = m_recognizer.get())
            return recognizer->recognize(locale, audioFile, std::move(handler));
        handler(std::nullopt, QStringLiteral("The speech recogniser could not be loaded."));
        return nullptr;
    }
    void prepare(const QString& locale) override
    {
        if (SpeechRecognizer* recognizer = m_recognizer.get())
            recognizer->prepare(locale);
    }

private:
    OnFirstUse<SpeechRecognizer> m_recognizer;
};

} // namespace

std::unique_ptr<SpeechRecognizer> makeOnDeviceSpeechRecognizer(const AudioFileReading* reader)
{
    return std::make_unique<ModuleSpeechRecognizer>(reader);
}

std::unique_ptr<SampleSpeechRecognizing> makeOnDeviceSampleRecognizer()
{
    const auto* engine = EngineModules::get<SpeechEngine>();
    return engine && engine->makeSampleRecognizer ? engine->makeSampleRecognizer() : nullptr;
}

} // namespace vl::platform
