#pragma once

// The on-device recogniser over pocketsphinx and the installed acoustic models (en-US from
// pocketsphinx-en-us). A recording is read as 16 kHz mono and fed in 0.1 s blocks on a worker:
// the running hypothesis is a partial result, each utterance the voice detector ends is a timed
// result, and the end of the file gives the final one. Word times come from the segments (10 ms
// frames counted from the start of the file; fillers and silences are not words). The decoder
// (about 100 MB, a second to load) stays loaded between recordings and goes after 300 s unused;
// prepare() loads it ahead of a recognition.
#include "platform/audio/audio_file_reader.h"
#include "platform/speech/sample_speech_recognizing.h"
#include "platform/speech/speech_recognizer.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vl::platform {

class PocketSphinxRecognizer final : public SpeechRecognizer, public SampleSpeechRecognizing {
public:
    // The folder of the models: <root>/<locale folder> ("en-us" holds "en-us/", "en-us.lm.bin",
    // "cmudict-en-us.dict").
    explicit PocketSphinxRecognizer(QString modelRoot = QStringLiteral("/usr/share/pocketsphinx/model"),
                                    std::chrono::seconds idleUnload = std::chrono::seconds(300),
                                    const AudioFileReading* reader = nullptr);
    ~PocketSphinxRecognizer() override;

    QStringList supportedLocales() const override;
    bool supportsOnDeviceRecognition(const QString& locale) const override;
    std::unique_ptr<RecognitionTask> recognize(const QString& locale, const QString& audioFile, Handler handler) override;
    void prepare(const QString& locale) override;

    // Blocking, on the worker: recognises 16 kHz mono int16 samples and reports as recognize()
    // does. Public for the benchmark.
    void recogniseSamples(const QString& locale, const std::vector<qint16>& samples, const Handler& handler,
                          const std::function<bool()>& cancelled) override;
    bool isDecoderLoaded() const;

private:
    struct Decoder;
    void post(std::function<void()> job);
    void work();
    Decoder* decoderFor(const QString& locale);
    QString localeFolder(const QString& locale) const;

    QString m_modelRoot;
    std::chrono::seconds m_idleUnload;
    const AudioFileReading* m_reader;
    std::unique_ptr<Decoder> m_decoder; // worker only
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    bool m_loaded = false;
    std::thread m_worker;
};

} // namespace vl::platform
