#include "platform/speech/speech_recognizer.h"

namespace vl::platform {

namespace {

class SimulatedTask final : public RecognitionTask {
public:
    explicit SimulatedTask(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    void cancel() override { *m_cancelled = true; }

private:
    std::shared_ptr<bool> m_cancelled;
};

} // namespace

std::unique_ptr<RecognitionTask> SimulatedSpeechRecognizer::recognize(const QString& locale, const QString& audioFile,
                                                                      Handler handler)
{
    auto cancelled = std::make_shared<bool>(false);
    requests.append({locale, audioFile, std::move(handler), cancelled});
    return std::make_unique<SimulatedTask>(cancelled);
}

void SimulatedSpeechRecognizer::deliver(std::optional<RecognitionResult> result, std::optional<QString> error)
{
    if (requests.isEmpty() || *requests.last().cancelled)
        return;
    requests.last().handler(std::move(result), std::move(error));
}

} // namespace vl::platform
