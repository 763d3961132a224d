#pragma once

// Speech through eSpeak NG in its synchronous mode. Its state is global, so everything it does runs
// on one worker thread; a render writes each 22,050 Hz 16-bit buffer into the WAV file as it
// arrives and fixes the header at the end. mbrola voices are left out (their data is not
// installed).
#include "language/speech_rendering.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <memory>

class QThreadPool;

namespace vl::language {

class EspeakSpeechRenderer final : public QObject, public SpeechRendering {
    Q_OBJECT
public:
    explicit EspeakSpeechRenderer(QObject* parent = nullptr);
    ~EspeakSpeechRenderer() override;

    std::vector<TranslationSpeechVoiceDescriptor> voices() override;
    std::shared_ptr<SpeechRenderJob> render(const QString& text, const QString& voiceIdentifier, const QString& path,
                                            Completion completion) override;

private:
    // One worker for every renderer of the process: eSpeak's state is global.
    std::shared_ptr<QThreadPool> m_worker;
    std::optional<std::vector<TranslationSpeechVoiceDescriptor>> m_voices;
    // eSpeak's name of each voice identifier (a voice is chosen by name).
    QHash<QString, QByteArray> m_names;
};

} // namespace vl::language
