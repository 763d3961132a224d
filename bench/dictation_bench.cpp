// Dictation's speed targets: pocketsphinx on the test recording with its decoder loaded (real-time
// factor, one core), the stop of a dictation to the text handed to the paster (simulated
// microphone and paster, the real recogniser and files), 60 s of 48 kHz stereo to 16 kHz mono,
// the reload of 1,000 recordings, and the SHA-256 verification of a downloaded model.
#include "foundation/file_manager.h"
#include "platform/audio/linux/libav_audio_file_reader.h"
#include "platform/audio/wav_file_writer.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/speech/linux/pocketsphinx_recognizer.h"
#include "platform/workspace/simulated_workspace.h"
#include "shortcuts/text_pasting.h"
#include "speech/dictation/apple_speech_completed_audio_transcriber.h"
#include "speech/dictation/dictation_history_service.h"
#include "speech/dictation/dictation_service.h"
#include "speech/whisper/whisper_cpp_model_downloader.h"
#include "support/qt_scheduler.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cmath>

using namespace vl;

namespace {

QCoreApplication& dictationBenchApplication()
{
    static int argc = 1;
    static char name[] = "dictation_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

QByteArray goForward()
{
    QFile raw(QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw"));
    raw.open(QIODevice::ReadOnly);
    return raw.readAll();
}

void BM_PocketSphinxRealTimeFactor(benchmark::State& state)
{
    dictationBenchApplication();
    const QByteArray raw = goForward();
    std::vector<qint16> samples(size_t(raw.size() / 2));
    std::memcpy(samples.data(), raw.constData(), samples.size() * 2);
    const double seconds = double(samples.size()) / 16000.0;
    platform::LibavAudioFileReader reader;
    platform::PocketSphinxRecognizer recognizer(QStringLiteral("/usr/share/pocketsphinx/model"), std::chrono::seconds(300), &reader);
    QElapsedTimer load;
    load.start();
    recognizer.recogniseSamples("en-US", {}, [](auto, auto) {}, [] { return false; });
    state.counters["load_s"] = double(load.elapsed()) / 1000.0;
    QString text;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        recognizer.recogniseSamples("en-US", samples, [&](std::optional<platform::RecognitionResult> result, auto) {
            if (result && result->isFinal)
                text = result->text;
        }, [] { return false; });
        total += double(timer.nsecsElapsed()) / 1e9;
    }
    state.counters["rtf"] = total / double(state.iterations()) / seconds;
    state.SetLabel(text.toStdString());
}
BENCHMARK(BM_PocketSphinxRealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(10);

class BenchPaster final : public shortcuts::TextPasting {
public:
    QString pasted;
    void paste(const QString& text, bool) override { pasted = text; }
    void pressPaste() override {}
    void deleteBackward(int) override {}
};

void BM_StopToPaste(benchmark::State& state)
{
    dictationBenchApplication();
    platform::LibavAudioFileReader::install();
    const QByteArray raw = goForward();
    QTemporaryDir folder;
    support::QtScheduler scheduler;
    platform::SimulatedAudioCapture microphone;
    microphone.format = {16000, 1, platform::AudioSampleType::int16};
    platform::SimulatedWorkspace workspace;
    workspace.launch({42, "Editor", "org.example.Editor", "editor", "/usr/bin/editor", "Editor", "editor"});
    workspace.openWindow({7, 42, "Editor", "editor", "notes"});
    BenchPaster paster;
    platform::PocketSphinxRecognizer recognizer;
    recognizer.prepare("en-US");
    speech::AppleSpeechCompletedAudioTranscriber transcriber(recognizer, scheduler);
    speech::DictationHistoryService history(foundation::FileManager::standard(), folder.filePath("recordings"), "1.0");
    speech::DictationService service(speech::DictationService::Dependencies{
        history, transcriber, paster, microphone, workspace, scheduler, true, [] { return true; }, [] { return true; },
        [] { return true; }, [] { return true; }, [](const QString&) { return true; }, [] { return QStringLiteral("en-US"); },
        "en-US", speech::DictationDurationLimit::fiveMinutes, folder.filePath("last-dictation.txt")});
    for (auto _ : state) {
        paster.pasted.clear();
        service.startDictationRecording();
        for (qsizetype at = 0; at < raw.size(); at += 2048)
            microphone.deliver(raw.mid(at, 2048));
        QElapsedTimer timer;
        timer.start();
        bool done = false;
        auto finishing = service.finishDictation();
        while (paster.pasted.isEmpty() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        while (service.phase().kind != speech::DictationPhase::Kind::idle && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        done = paster.pasted == QStringLiteral("go forward ten meters");
        if (!done)
            state.SkipWithError("the text did not reach the paster");
    }
}
BENCHMARK(BM_StopToPaste)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_ResampleSixtySecondsOfStereo(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("stereo.wav");
    const int rate = 48000;
    QByteArray data(rate * 60 * 4, '\0');
    for (int frame = 0; frame < rate * 60; ++frame) {
        const auto value = qint16(std::lround(12000 * std::sin(2 * M_PI * 440.0 * frame / rate)));
        qToLittleEndian<qint16>(value, data.data() + frame * 4);
        qToLittleEndian<qint16>(value, data.data() + frame * 4 + 2);
    }
    {
        platform::WavFileWriter writer(path, {double(rate), 2, platform::AudioSampleType::int16});
        writer.append(data);
    }
    platform::LibavAudioFileReader reader;
    size_t count = 0;
    for (auto _ : state)
        count = reader.summedMonoSamples(path, 16000).size();
    state.counters["samples"] = double(count);
}
BENCHMARK(BM_ResampleSixtySecondsOfStereo)->Unit(benchmark::kMillisecond);

void BM_ReloadThousandRecordings(benchmark::State& state)
{
    dictationBenchApplication();
    QTemporaryDir folder;
    const QString recordings = folder.filePath("recordings");
    {
        speech::DictationHistoryService history(foundation::FileManager::standard(), recordings, "1.0");
        for (int i = 0; i < 1000; ++i) {
            const auto pending = history.beginRecording(QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC), "en-US");
            platform::WavFileWriter(pending.audioURL, {16000, 1, platform::AudioSampleType::int16}).append(QByteArray(3200, '\1'));
            history.finishRecording(pending, "text of the recording", "en-US", 0.1, std::nullopt, 0.2);
        }
    }
    speech::DictationHistoryService history(foundation::FileManager::standard(), recordings, "1.0");
    for (auto _ : state)
        history.reload();
    state.counters["entries"] = double(history.entries().size());
}
BENCHMARK(BM_ReloadThousandRecordings)->Unit(benchmark::kMillisecond);

void BM_VerifyModelDigest(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("model.bin");
    QByteArray block(8 << 20, '\0');
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(i * 31);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int i = 0; i < 32; ++i) {
        file.write(block);
        hash.addData(block);
    }
    file.close();
    const speech::WhisperCppModel model{"m", "model.bin", {}, qint64(block.size()) * 32, QString::fromLatin1(hash.result().toHex())};
    for (auto _ : state)
        speech::WhisperCppModelDownloader::verify(path, model, {});
    state.SetBytesProcessed(state.iterations() * model.byteCount);
}
BENCHMARK(BM_VerifyModelDigest)->Unit(benchmark::kMillisecond);

} // namespace
