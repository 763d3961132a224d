#pragma once

// The whisper.cpp engine for finished dictations: decodes the recording to 16 kHz mono (channels
// summed, loud audio brought down to a peak of 1), maps the requested language to a whisper.cpp
// code, runs plain transcription on its runtime and returns the trimmed text. Main thread.
#include "platform/audio/audio_file_reader.h"
#include "speech/completed_audio_transcribing.h"
#include "speech/whisper/whisper_cpp_runtime.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace vl::speech {

class WhisperCppCompletedAudioTranscriber final : public TranscriptionProviding,
                                                  public UnloadableCompletedAudioTranscribing {
public:
    using LoadSamples = std::function<QCoro::Task<std::vector<float>>(QString)>;

    WhisperCppCompletedAudioTranscriber(std::shared_ptr<WhisperCppTranscribing> runtime, LoadSamples loadSamples = {});
    ~WhisperCppCompletedAudioTranscriber() override;

    // Opens a runtime for the model file (user-initiated) and warms it with one second of silence.
    static QCoro::Task<std::shared_ptr<WhisperCppCompletedAudioTranscriber>> load(QString modelFile,
                                                                                  WhisperCppLibrary& library);

    QString partialTranscript() const override { return m_partialTranscript; }
    QCoro::Task<TranscriptionResult> transcribe(QString audioURL, QString language, double recordedDuration) override;
    void prepare(const QString&) override {}
    void cancel() override;
    MainJob<void> unload() override;

    // "auto" or "" stay "auto"; "en-US" becomes "en"; an identifier without a language is "auto".
    static QString whisperLanguageCode(const QString& requested);
    // The decoder: channels summed, resampled to 16 kHz, brought to a peak of 1 when louder.
    static std::vector<float> decodeSamples(const QString& audioURL, const platform::AudioFileReading& reader);
    static void normalisePeak(std::vector<float>& samples);

private:
    std::shared_ptr<WhisperCppTranscribing> m_runtime;
    LoadSamples m_loadSamples;
    std::shared_ptr<WhisperCppAbortFlag> m_activeCall;
    QString m_partialTranscript;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vl::speech
