#include "speech/whisper/whisper_cpp_completed_audio_transcriber.h"
#include "speech/whisper/whisper_cpp_runtime.h"

#include "speech/dictation_error.h"
#include "speech/speech_test_support.h"
#include "speech/whisper/scripted_whisper_library.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::speech;
using vl::speech::test::dictationCodeOf;
using vl::speech::test::failureOf;
using vl::speech::test::ScriptedSegment;
using vl::speech::test::ScriptedWhisperLibrary;
using vl::speech::test::valueOf;

namespace {

struct RuntimeRig {
    QTemporaryDir folder;
    ScriptedWhisperLibrary library;
    WhisperCppLiveRuntimes live;
    int skips = 0;

    RuntimeRig()
    {
        live.skipExitTeardown = [this] { ++skips; };
    }
    QString modelFile(const QByteArray& head = "lmggmodel")
    {
        const QString path = folder.filePath("model.bin");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(head);
        return path;
    }
    std::shared_ptr<WhisperCppRuntime> load()
    {
        return valueOf(WhisperCppRuntime::load(modelFile(), WhisperCppRuntime::QualityOfService::userInitiated, library, live));
    }
};

std::shared_ptr<const std::vector<float>> runtimeSamples(size_t count, float value = 0.1f)
{
    return std::make_shared<const std::vector<float>>(count, value);
}

} // namespace

TEST(WhisperCppRuntimeTest, LoadingChecksTheMagicAndRecordsAFailedOpen)
{
    RuntimeRig rig;
    EXPECT_EQ(dictationCodeOf(failureOf(WhisperCppRuntime::load(rig.modelFile("lmg"), WhisperCppRuntime::QualityOfService::utility,
                                                                 rig.library, rig.live))),
              7);
    EXPECT_FALSE(rig.live.aLoadFailed());
    EXPECT_EQ(rig.library.opens, 0);
    rig.library.openFails = true;
    EXPECT_EQ(dictationCodeOf(failureOf(WhisperCppRuntime::load(rig.modelFile(), WhisperCppRuntime::QualityOfService::utility,
                                                                 rig.library, rig.live))),
              7);
    EXPECT_TRUE(rig.live.aLoadFailed());
    EXPECT_EQ(rig.live.count(), 0);

    rig.library.openFails = false;
    const auto runtime = rig.load();
    EXPECT_TRUE(runtime->hasContext());
    EXPECT_EQ(rig.live.count(), 1);
    valueOf(runtime->unloadOnQueue());
    valueOf(runtime->unloadOnQueue());
    EXPECT_EQ(rig.library.frees, 1) << "a second unload frees nothing";
    EXPECT_EQ(rig.live.count(), 0);
    EXPECT_TRUE(isCancellation(failureOf(runtime->transcribe(runtimeSamples(10), "en", std::make_shared<WhisperCppAbortFlag>()))));

    rig.live.releaseAllForQuit();
    EXPECT_EQ(rig.skips, 1) << "an open failed earlier in the process";
    EXPECT_TRUE(isCancellation(failureOf(WhisperCppRuntime::load(rig.modelFile(), WhisperCppRuntime::QualityOfService::utility,
                                                                  rig.library, rig.live))));
    EXPECT_EQ(rig.live.count(), 0);
}

TEST(WhisperCppRuntimeTest, PlainTranscriptionJoinsSegmentsAndMapsCodes)
{
    RuntimeRig rig;
    const auto runtime = rig.load();
    rig.library.segments = {{" Hello", 0, 100, 0, {}, {}}, {" world.", 100, 200, 0, {}, {}}};
    const auto transcript = valueOf(runtime->transcribe(runtimeSamples(16000), "de", std::make_shared<WhisperCppAbortFlag>()));
    EXPECT_EQ(transcript, (WhisperCppTranscript{" Hello world.", QString("en")}));
    const auto& params = rig.library.lastParams;
    EXPECT_EQ(params.strategy, WhisperCppFullParams::Strategy::greedy);
    EXPECT_TRUE(params.noTimestamps);
    EXPECT_FALSE(params.printProgress || params.printRealtime || params.printSpecial || params.printTimestamps);
    EXPECT_EQ(params.language, "de");
    EXPECT_EQ(params.nMaxTextCtx, 16384) << "library default kept";
    EXPECT_EQ(params.progressCallback, nullptr);

    const int before = rig.library.fulls;
    EXPECT_EQ(valueOf(runtime->transcribe(runtimeSamples(0), "en", std::make_shared<WhisperCppAbortFlag>())), WhisperCppTranscript{});
    EXPECT_EQ(rig.library.fulls, before) << "no samples: whisper.cpp is not called";

    rig.library.fullResult = -3;
    const auto failed = failureOf(runtime->transcribe(runtimeSamples(10), "en", std::make_shared<WhisperCppAbortFlag>()));
    EXPECT_EQ(dictationCodeOf(failed), 8);
    try {
        std::rethrow_exception(failed);
    } catch (const DictationError& error) {
        EXPECT_EQ(error.localizedDescription(), "Transcription failed (whisper.cpp -3).");
    }
    auto flag = std::make_shared<WhisperCppAbortFlag>();
    rig.library.abortPolls = 50;
    rig.library.pauseBetweenPolls = std::chrono::milliseconds(2);
    auto running = runtime->transcribe(runtimeSamples(10), "en", flag);
    flag->set();
    EXPECT_TRUE(isCancellation(failureOf(std::move(running)))) << "a set flag wins over the code";
    EXPECT_EQ(WhisperCppRuntime::threadCount(2), 2);
    EXPECT_EQ(WhisperCppRuntime::threadCount(10), 4);
    EXPECT_EQ(WhisperCppRuntime::threadCount(0), 1);
}

TEST(WhisperCppRuntimeTest, TimedTranscriptionDetectsOnAWindowAndReadsTokens)
{
    RuntimeRig rig;
    const auto runtime = rig.load();
    rig.library.progressReports = {25, 100};
    rig.library.segments = {
        {" Bonjour", 150, 290, 0.25f, {{50258, 150, 150, 0}, {11, 150, 200, -0.5f}, {12, 200, 290, -0.25f}}, {"<|fr|>", " Bon", "jour"}},
        {"[_TT_]", 290, 300, 0.9f, {{50364, 290, 300, 0}}, {"<|0.00|>"}},
    };
    const auto samples = runtimeSamples(600000);
    QList<double> progress;
    const auto transcript = valueOf(runtime->transcribeTimed(samples, -5, [&](double f) { progress << f; },
                                                             std::make_shared<WhisperCppAbortFlag>()));
    EXPECT_EQ(rig.library.melSamples, samples->data()) << "a negative start is sample 0";
    EXPECT_EQ(rig.library.melLength, 480000);
    EXPECT_EQ(rig.library.lastParams.language, "fr") << "the detected code";
    EXPECT_EQ(rig.library.lastParams.strategy, WhisperCppFullParams::Strategy::beamSearch);
    EXPECT_EQ(rig.library.lastParams.beamSize, 5);
    EXPECT_EQ(rig.library.lastParams.greedyBestOf, 5);
    EXPECT_EQ(rig.library.lastParams.nMaxTextCtx, 0);
    EXPECT_EQ(rig.library.lastParams.maxLen, 90);
    EXPECT_TRUE(rig.library.lastParams.tokenTimestamps && rig.library.lastParams.splitOnWord);
    EXPECT_FALSE(rig.library.lastParams.noTimestamps);
    EXPECT_EQ(progress, (QList<double>{0.25, 1.0}));
    ASSERT_EQ(transcript.segments.size(), 2);
    EXPECT_EQ(transcript.language, "en");
    EXPECT_EQ(transcript.segments[0].start, 1.5);
    EXPECT_EQ(transcript.segments[0].tokens,
              (QList<WhisperCppTimedToken>{{" Bon", 1.5, 2.0, -0.5f}, {"jour", 2.0, 2.9, -0.25f}}));
    EXPECT_TRUE(transcript.segments[1].tokens.isEmpty()) << "special tokens only";
    EXPECT_EQ(transcript.segments[1].text, "[_TT_]");

    valueOf(runtime->transcribeTimed(samples, 590000, {}, std::make_shared<WhisperCppAbortFlag>()));
    EXPECT_EQ(rig.library.melSamples, samples->data() + 590000);
    EXPECT_EQ(rig.library.melLength, 10000) << "the window ends at the last sample";
    valueOf(runtime->transcribeTimed(samples, 700000, {}, std::make_shared<WhisperCppAbortFlag>()));
    EXPECT_EQ(rig.library.melLength, 1) << "beyond the end: the last sample only";
    rig.library.melResult = -1;
    valueOf(runtime->transcribeTimed(samples, 0, {}, std::make_shared<WhisperCppAbortFlag>()));
    EXPECT_EQ(rig.library.lastParams.language, "auto");
}

TEST(WhisperCppRuntimeTest, AFlagIsSetThroughAnyOfItsSources)
{
    auto a = std::make_shared<WhisperCppAbortFlag>();
    auto b = std::make_shared<WhisperCppAbortFlag>();
    const WhisperCppAbortFlag combined({a, b});
    EXPECT_FALSE(combined.isSet());
    b->set();
    EXPECT_TRUE(combined.isSet());
    EXPECT_FALSE(a->isSet());
    EXPECT_FALSE(whisperCppAbortCallback(nullptr));
}

TEST(WhisperCppRuntimeTest, QuitReleasesEveryRuntimeAndSkipsTeardownOnlyWhenLate)
{
    {
        RuntimeRig rig;
        rig.live.releaseAllForQuit();
        EXPECT_EQ(rig.skips, 0) << "nothing registered";
    }
    {
        RuntimeRig rig;
        rig.load();
        rig.load();
        rig.live.releaseAllForQuit();
        EXPECT_EQ(rig.library.frees, 2);
        EXPECT_EQ(rig.skips, 0);
    }
    {
        RuntimeRig rig;
        const auto runtime = rig.load();
        rig.library.abortPolls = 1000;
        rig.library.pauseBetweenPolls = std::chrono::milliseconds(1);
        auto running = runtime->transcribe(runtimeSamples(10), "en", std::make_shared<WhisperCppAbortFlag>());
        rig.library.freeTakes = std::chrono::milliseconds(700);
        rig.live.releaseAllForQuit();
        EXPECT_EQ(rig.skips, 1) << "the free passed the budget";
        EXPECT_TRUE(isCancellation(failureOf(std::move(running))));
        // The late free goes on after the quit gave up on it, on the runtime's queue, and then
        // unregisters from `live`: the rig (library and live runtimes) stays until it has ended.
        runtime->queue().sync([] {});
        EXPECT_EQ(rig.library.frees, 1);
    }
}

// The child of the next test: releases a runtime whose free takes `VL_WHISPER_QUIT_FREE_MS`, then
// exits normally; a static object's destructor writes the marker file unless the exit skipped it.
TEST(WhisperCppQuitChild, ReleasesThenExits)
{
    const QByteArray marker = qgetenv("VL_WHISPER_QUIT_MARKER");
    if (marker.isEmpty())
        GTEST_SKIP() << "runs as the child of QuitThatOverrunsItsBudgetSkipsStaticDestructors";
    struct MarkerWriter {
        QByteArray path;
        ~MarkerWriter()
        {
            QFile file(QString::fromLocal8Bit(path));
            file.open(QIODevice::WriteOnly);
            file.write("destroyed");
        }
    };
    static MarkerWriter writer{marker};
    static ScriptedWhisperLibrary library;
    library.freeTakes = std::chrono::milliseconds(qEnvironmentVariableIntValue("VL_WHISPER_QUIT_FREE_MS"));
    static QTemporaryDir folder;
    const QString model = folder.filePath("model.bin");
    QFile file(model);
    file.open(QIODevice::WriteOnly);
    file.write("lmgg");
    file.close();
    auto& live = WhisperCppLiveRuntimes::shared();
    const auto runtime = valueOf(WhisperCppRuntime::load(model, WhisperCppRuntime::QualityOfService::userInitiated, library, live));
    live.releaseAllForQuit();
}

TEST(WhisperCppRuntimeTest, QuitThatOverrunsItsBudgetSkipsStaticDestructors)
{
    for (const auto& [freeMs, destroyed] : {std::pair{900, false}, std::pair{0, true}}) {
        QTemporaryDir folder;
        const QString marker = folder.filePath("marker");
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VL_WHISPER_QUIT_MARKER", marker);
        environment.insert("VL_WHISPER_QUIT_FREE_MS", QString::number(freeMs));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=WhisperCppQuitChild.*"});
        ASSERT_TRUE(child.waitForFinished(30000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        EXPECT_EQ(QFile::exists(marker), destroyed) << "free took " << freeMs << " ms";
    }
}

TEST(WhisperCppCompletedAudioTranscriberTest, MapsLanguagesTrimsAndRefusesSilence)
{
    RuntimeRig rig;
    const auto runtime = rig.load();
    std::vector<float> decoded(16000, 0.2f);
    WhisperCppCompletedAudioTranscriber transcriber(runtime, [&decoded](QString) -> QCoro::Task<std::vector<float>> {
        co_return std::vector<float>(decoded);
    });
    rig.library.segments = {{"  Hello there \n", 0, 100, 0, {}, {}}};
    EXPECT_EQ(valueOf(transcriber.transcribe("/a.wav", "en-US", 1)), (TranscriptionResult{"Hello there", "en-US"}));
    EXPECT_EQ(rig.library.lastParams.language, "en");
    EXPECT_EQ(transcriber.partialTranscript(), "Hello there");
    rig.library.languageId = 2;
    EXPECT_EQ(valueOf(transcriber.transcribe("/a.wav", "auto", 1)).language, "de");
    rig.library.languageId = -1;
    EXPECT_EQ(valueOf(transcriber.transcribe("/a.wav", "", 1)).language, "");

    rig.library.segments = {{" \n ", 0, 100, 0, {}, {}}};
    EXPECT_EQ(dictationCodeOf(failureOf(transcriber.transcribe("/a.wav", "auto", 1))), 1);
    EXPECT_EQ(transcriber.partialTranscript(), "");
    decoded.clear();
    EXPECT_EQ(dictationCodeOf(failureOf(transcriber.transcribe("/a.wav", "auto", 1))), 1);

    EXPECT_EQ(WhisperCppCompletedAudioTranscriber::whisperLanguageCode("auto"), "auto");
    EXPECT_EQ(WhisperCppCompletedAudioTranscriber::whisperLanguageCode("zh-Hant-TW"), "zh");
    EXPECT_EQ(WhisperCppCompletedAudioTranscriber::whisperLanguageCode(""), "auto");
    std::vector<float> loud{0.8f, -1.6f, 0.4f};
    WhisperCppCompletedAudioTranscriber::normalisePeak(loud);
    EXPECT_EQ(loud, (std::vector<float>{0.8f * 0.625f, -1.0f, 0.4f * 0.625f}));
    std::vector<float> quiet{0.5f, -0.25f};
    WhisperCppCompletedAudioTranscriber::normalisePeak(quiet);
    EXPECT_EQ(quiet, (std::vector<float>{0.5f, -0.25f}));
}

TEST(WhisperCppCompletedAudioTranscriberTest, UnloadDuringATranscriptionCancelsItThenFrees)
{
    RuntimeRig rig;
    const auto runtime = rig.load();
    WhisperCppCompletedAudioTranscriber transcriber(runtime, [](QString) -> QCoro::Task<std::vector<float>> {
        co_return std::vector<float>(1000, 0.1f);
    });
    rig.library.abortPolls = 2000;
    rig.library.pauseBetweenPolls = std::chrono::milliseconds(1);
    auto running = transcriber.transcribe("/a.wav", "auto", 1);
    const auto unloading = transcriber.unload();
    EXPECT_TRUE(isCancellation(failureOf(std::move(running))));
    QCoro::waitFor([](MainJob<void> job) -> QCoro::Task<void> { co_await job; }(unloading));
    EXPECT_EQ(rig.library.frees, 1);
    EXPECT_TRUE(isCancellation(failureOf(transcriber.transcribe("/a.wav", "auto", 1)))) << "no context any more";
    transcriber.cancel(); // nothing running: nothing happens
}
