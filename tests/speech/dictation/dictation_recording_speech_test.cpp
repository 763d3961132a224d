#include "speech/dictation/dictation_recording_speech.h"

#include "foundation/file_manager.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation_error.h"
#include "speech/parked.h"
#include "speech/speech_test_support.h"
#include "speech/whisper/scripted_whisper_library.h"
#include "speech/whisper/whisper_cpp_model.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::speech;
using vl::speech::test::dictationCodeOf;
using vl::speech::test::failureOf;
using vl::speech::test::ScriptedSegment;
using vl::speech::test::ScriptedWhisperLibrary;
using vl::speech::test::valueOf;

namespace {

class RecordingSpeechFakeDownloader final : public DictationModelDownloading {
public:
    QList<Parked<QString>> runs;
    std::function<void(double)> progress;
    QCoro::Task<QString> download(QString, QString, std::function<void(double)> report, vl::support::CancellationToken) override
    {
        progress = std::move(report);
        Parked<QString> parked;
        runs.append(parked);
        co_return co_await parked;
    }
};

struct RecordingSpeechRig {
    QTemporaryDir root;
    std::shared_ptr<RecordingSpeechFakeDownloader> downloader = std::make_shared<RecordingSpeechFakeDownloader>();
    DictationModelManager models{root.filePath("models"), vl::foundation::FileManager::standard(), downloader};
    ScriptedWhisperLibrary library;
    WhisperCppLiveRuntimes live;

    RecordingSpeechRig()
    {
        live.skipExitTeardown = [] {};
    }
    ~RecordingSpeechRig() { live.releaseAllForQuit(); }

    // A model folder as a finished download leaves it (the file is sparse), with or without the
    // location file naming it.
    QString install(const QByteArray& magic = "lmgg", bool recordLocation = true)
    {
        const QString folder = root.filePath("models/whisperCppTurbo/" + largeV3TurboIdentifier);
        QDir().mkpath(folder);
        QFile model(folder + "/" + largeV3TurboFileName);
        model.open(QIODevice::WriteOnly);
        model.write(magic);
        model.resize(largeV3TurboByteCount);
        model.close();
        if (recordLocation) {
            QFile location(root.filePath("models/whisperCppTurbo/model-location.txt"));
            location.open(QIODevice::WriteOnly);
            location.write((folder + "\n").toUtf8());
        }
        return folder;
    }
    DictationRecordingSpeech speech() { return DictationRecordingSpeech(models, DictationRecordingSpeech::whisperLoader(&library, live)); }
};

std::shared_ptr<const std::vector<float>> recordingSamples(size_t count)
{
    return std::make_shared<const std::vector<float>>(count, 0.2f);
}

RecordingTranscriptFailure::Kind failureKindOf(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const RecordingTranscriptFailure& failure) {
        return failure.kind();
    } catch (...) {
        ADD_FAILURE() << "not a recording transcript failure";
        return RecordingTranscriptFailure::Kind::audioUnreadable;
    }
}

} // namespace

TEST(DictationRecordingSpeechTest, TimedTranscriptsAreCopiedExactly)
{
    const WhisperCppTimedSegment first{" Hello there.", 0.0, 1.52, 0.01f,
                                       {{" Hello", 0.0, 0.48, -0.25f}, {" there", 0.48, 1.2, -0.5f}, {".", 1.2, 1.52, -1.75f}}};
    const WhisperCppTimedSegment second{"  (silence)  ", 1.52, 31.07, 0.97f,
                                        {{" (", 1.52, 2.0, -3.0f}, {"silence", 2.0, 30.0, -0.125f}, {")  ", 30.0, 31.07, -2.5f}}};
    struct Case {
        const char* name;
        WhisperCppTimedTranscript timed;
        RecordingSpeechTranscript expected;
    };
    const QList<Case> cases{
        {"two segments of three tokens, numbers and white space unchanged, high no-speech kept",
         {QStringLiteral("en"), {first, second}},
         {QStringLiteral("en"),
          {{" Hello there.", 0.0, 1.52, 0.01f, {{" Hello", 0.0, 0.48, -0.25f}, {" there", 0.48, 1.2, -0.5f}, {".", 1.2, 1.52, -1.75f}}},
           {"  (silence)  ", 1.52, 31.07, 0.97f,
            {{" (", 1.52, 2.0, -3.0f}, {"silence", 2.0, 30.0, -0.125f}, {")  ", 30.0, 31.07, -2.5f}}}}}},
        {"no language stays none", {std::nullopt, {second}},
         {std::nullopt, {{"  (silence)  ", 1.52, 31.07, 0.97f, {{" (", 1.52, 2.0, -3.0f}, {"silence", 2.0, 30.0, -0.125f}, {")  ", 30.0, 31.07, -2.5f}}}}}},
        {"no segments", {QStringLiteral("de"), {}}, {QStringLiteral("de"), {}}},
        {"a segment without tokens", {QStringLiteral("fr"), {{"", 2.5, 2.5, 0.5f, {}}}}, {QStringLiteral("fr"), {{"", 2.5, 2.5, 0.5f, {}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = DictationRecordingSpeech::recordingSegments(c.timed);
        EXPECT_EQ(result, c.expected);
        ASSERT_EQ(result.segments.size(), c.expected.segments.size());
        for (qsizetype i = 0; i < result.segments.size(); ++i)
            EXPECT_EQ(result.segments[i].tokens.size(), c.expected.segments[i].tokens.size());
    }
}

TEST(DictationRecordingSpeechTest, OpensItsOwnUtilityRuntimeTranscribesAndCloses)
{
    RecordingSpeechRig rig;
    const QString folder = rig.install();
    rig.library.languageId = 0;
    rig.library.detectedId = 0;
    rig.library.progressReports = {10, 60, 100};
    ScriptedSegment go{" go forward", 12, 150, 0.02f, {}, {" go", " forward", "[_EOT_]"}};
    go.tokens = {{3, 12, 40, -0.5f}, {4, 40, 150, -0.25f}, {50257, 150, 150, 0}};
    rig.library.segments = {go};

    auto speech = rig.speech();
    const auto session = valueOf(speech.openSession());
    ASSERT_TRUE(session);
    EXPECT_EQ(rig.library.opens, 1);
    EXPECT_EQ(rig.live.count(), 1) << "a runtime of its own, registered for quitting";
    const auto runtime = std::dynamic_pointer_cast<WhisperCppRuntime>(
        std::static_pointer_cast<DictationRecordingSpeechSession>(session)->transcriber);
    ASSERT_TRUE(runtime);
    EXPECT_EQ(runtime->qualityOfService(), WhisperCppRuntime::QualityOfService::utility);

    QList<double> progress;
    const auto samples = recordingSamples(32000);
    const auto result = valueOf(session->transcribe(samples, 16000, [&](double fraction) { progress << fraction; }));
    EXPECT_EQ(result, (RecordingSpeechTranscript{QStringLiteral("en"),
                                                 {{" go forward", 0.12, 1.5, 0.02f, {{" go", 0.12, 0.4, -0.5f}, {" forward", 0.4, 1.5, -0.25f}}}}}));
    EXPECT_EQ(rig.library.melSamples, samples->data() + 16000) << "the language is detected from languageDetectionStart";
    EXPECT_EQ(rig.library.melLength, 16000);
    EXPECT_FALSE(progress.isEmpty()) << "the progress action is passed through";

    valueOf(session->close());
    EXPECT_EQ(rig.library.frees, 1);
    EXPECT_EQ(rig.live.count(), 0);
    EXPECT_TRUE(isCancellation(failureOf(session->transcribe(samples, 0, {})))) << "nothing is transcribed after close";
    EXPECT_EQ(rig.library.fulls, 1);
}

TEST(DictationRecordingSpeechTest, CloseWaitsBehindARunningTranscription)
{
    RecordingSpeechRig rig;
    rig.install();
    rig.library.abortPolls = 5;
    rig.library.pauseBetweenPolls = std::chrono::milliseconds(20);
    rig.library.segments = {ScriptedSegment{" later", 0, 100, 0.1f, {}, {}}};
    auto speech = rig.speech();
    const auto session = valueOf(speech.openSession());
    auto transcription = session->transcribe(recordingSamples(16000), 0, {});
    valueOf(session->close());
    EXPECT_EQ(rig.library.frees, 1);
    const auto result = valueOf(std::move(transcription));
    ASSERT_EQ(result.segments.size(), 1) << "the transcription already queued ran to its end before the unload";
    EXPECT_EQ(result.segments[0].text, " later");
    EXPECT_FALSE(rig.library.sawAbort);
}

TEST(DictationRecordingSpeechTest, OpeningFailuresPassThrough)
{
    struct Case {
        const char* name;
        bool install;
        QByteArray magic;
        bool withLibrary;
        std::function<void(const std::exception_ptr&)> check;
        int opens;
    };
    const QList<Case> cases{
        {"no model installed", false, "lmgg", true,
         [](const std::exception_ptr& e) { EXPECT_EQ(failureKindOf(e), RecordingTranscriptFailure::Kind::speechModelMissing); }, 0},
        {"a model that cannot be opened", true, "GGUF", true, [](const std::exception_ptr& e) { EXPECT_EQ(dictationCodeOf(e), 7); }, 0},
        {"a build without whisper.cpp", true, "lmgg", false, [](const std::exception_ptr& e) { EXPECT_EQ(dictationCodeOf(e), 7); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSpeechRig rig;
        if (c.install)
            rig.install(c.magic);
        DictationRecordingSpeech speech(rig.models, DictationRecordingSpeech::whisperLoader(c.withLibrary ? &rig.library : nullptr, rig.live));
        const auto error = failureOf(speech.openSession());
        ASSERT_TRUE(error);
        c.check(error);
        EXPECT_EQ(rig.library.opens, c.opens);
        EXPECT_EQ(rig.live.count(), 0);
    }

    RecordingSpeechRig rig;
    rig.install();
    DictationRecordingSpeech quitting(rig.models, [](QString) -> QCoro::Task<std::shared_ptr<WhisperCppTimedTranscribing>> {
        throw CancellationError();
        co_return std::shared_ptr<WhisperCppTimedTranscribing>();
    });
    EXPECT_TRUE(isCancellation(failureOf(quitting.openSession()))) << "the cancellation of a quit passes unchanged";

    const auto missingFile = failureOf(DictationRecordingSpeech::whisperLoader(&rig.library, rig.live)(rig.root.filePath("empty")));
    try {
        std::rethrow_exception(missingFile);
    } catch (const FileFrameworkError& error) {
        EXPECT_EQ(error.code(), FileFrameworkError::noSuchFile);
    } catch (...) {
        ADD_FAILURE() << "a folder without the model file gives no-such-file";
    }
}

TEST(DictationRecordingSpeechTest, WhisperFailuresPassThroughTranscribe)
{
    RecordingSpeechRig rig;
    rig.install();
    rig.library.fullResult = -3;
    auto speech = rig.speech();
    const auto session = valueOf(speech.openSession());
    EXPECT_EQ(dictationCodeOf(failureOf(session->transcribe(recordingSamples(1600), 0, {}))), 8);
    valueOf(session->close());
}

TEST(DictationRecordingSpeechTest, AgentStateFollowsTheManager)
{
    using S = AgentSpeechModelState;
    struct Case {
        const char* name;
        std::function<void(RecordingSpeechRig&)> arrange;
        S state;
        bool installed;
    };
    const QList<Case> cases{
        {"states never set", [](RecordingSpeechRig&) {}, S::notInstalled(), false},
        {"refreshed without a model", [](RecordingSpeechRig& r) { r.models.refreshInstallationStates(); }, S::notInstalled(), false},
        {"refreshed with a model",
         [](RecordingSpeechRig& r) {
             r.install();
             r.models.refreshInstallationStates();
         },
         S::installed(), true},
        {"a model on disk the states have not seen yet: installed reads the location", [](RecordingSpeechRig& r) { r.install(); },
         S::notInstalled(), true},
        {"first download at 40 %",
         [](RecordingSpeechRig& r) {
             auto started = r.models.download(DictationTranscriptionEngine::whisperCppTurbo);
             r.models.reportProgress(DictationTranscriptionEngine::whisperCppTurbo, 0.4);
         },
         S::downloading(0.4), false},
        {"a failed download",
         [](RecordingSpeechRig& r) {
             auto started = r.models.download(DictationTranscriptionEngine::whisperCppTurbo);
             r.downloader->runs[0].fail(std::make_exception_ptr(NetworkError(-1009, "offline")));
         },
         S::failed(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSpeechRig rig;
        DictationAgentSpeechModel agent(rig.models);
        c.arrange(rig);
        EXPECT_EQ(agent.state(), c.state);
        EXPECT_EQ(agent.isInstalled(), c.installed);
        EXPECT_EQ(agent.isDownloading(), c.state.kind == S::Kind::downloading);
    }
}

TEST(DictationRecordingSpeechTest, AgentDownloadReturnsWhenItEndsAndWaitersFollowTheState)
{
    RecordingSpeechRig rig;
    DictationAgentSpeechModel agent(rig.models);
    int changes = 0;
    QObject::connect(&agent, &AgentSpeechModel::stateChanged, [&] { ++changes; });
    valueOf(agent.untilDownloadEnds()); // not downloading: at once

    bool downloaded = false;
    bool waited = false;
    auto download = [](DictationAgentSpeechModel& a, bool& done) -> QCoro::Task<void> {
        co_await a.download();
        done = true;
    }(agent, downloaded);
    auto wait = [](DictationAgentSpeechModel& a, bool& done) -> QCoro::Task<void> {
        co_await a.untilDownloadEnds();
        done = true;
    }(agent, waited);
    ASSERT_EQ(rig.downloader->runs.size(), 1);
    EXPECT_TRUE(agent.isDownloading());
    rig.models.reportProgress(DictationTranscriptionEngine::whisperCppTurbo, 0.4);
    EXPECT_EQ(agent.state(), AgentSpeechModelState::downloading(0.4));
    EXPECT_FALSE(waited) << "a progress change is still a download";
    EXPECT_FALSE(downloaded);

    const QString folder = rig.install("lmgg", false);
    rig.downloader->runs[0].resume(folder);
    valueOf(std::move(download));
    valueOf(std::move(wait));
    EXPECT_TRUE(downloaded);
    EXPECT_TRUE(waited);
    EXPECT_EQ(agent.state(), AgentSpeechModelState::installed());
    EXPECT_TRUE(agent.isInstalled());
    EXPECT_GE(changes, 3);

    // A second download of a failing source returns normally; the outcome is only in the state.
    rig.models.deleteModel(DictationTranscriptionEngine::whisperCppTurbo);
    auto again = agent.download();
    ASSERT_EQ(rig.downloader->runs.size(), 2);
    rig.downloader->runs[1].fail(std::make_exception_ptr(NetworkError(-1001, "timed out")));
    valueOf(std::move(again));
    EXPECT_EQ(agent.state(), AgentSpeechModelState::failed());
    EXPECT_FALSE(agent.isInstalled());
}

TEST(DictationRecordingSpeechTest, InertTwins)
{
    InertRecordingSpeech inert;
    EXPECT_EQ(failureKindOf(failureOf(inert.openSession())), RecordingTranscriptFailure::Kind::speechModelMissing);

    InstalledAgentSpeechModel installed;
    EXPECT_EQ(installed.state(), AgentSpeechModelState::installed());
    EXPECT_TRUE(installed.isInstalled());
    EXPECT_FALSE(installed.isDownloading());
    valueOf(installed.download());
    valueOf(installed.untilDownloadEnds());
    EXPECT_EQ(installed.state(), AgentSpeechModelState::installed());
}
