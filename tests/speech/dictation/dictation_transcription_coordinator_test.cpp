#include "speech/dictation/dictation_transcription_coordinator.h"

#include "foundation/file_manager.h"
#include "speech/dictation/dictation_model_manager.h"
#include "speech/dictation_error.h"
#include "speech/whisper/whisper_cpp_model.h"
#include "speech/speech_test_support.h"
#include "support/manual_scheduler.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vl::speech;
using vl::speech::test::failureOf;
using vl::speech::test::valueOf;

namespace {

class CoordinatorFakeEngine : public virtual CompletedAudioTranscribing {
public:
    TranscriptionResult result{"hello", "en-US"};
    QString partial;
    QStringList languages;
    int cancels = 0;
    QString partialTranscript() const override { return partial; }
    QCoro::Task<TranscriptionResult> transcribe(QString, QString language, double) override
    {
        languages << language;
        co_return TranscriptionResult(result); // a copy: co_return moves from lvalues
    }
    void prepare(const QString&) override {}
    void cancel() override { ++cancels; }
};

class CoordinatorFakeWhisper final : public CoordinatorFakeEngine, public UnloadableCompletedAudioTranscribing {
public:
    int unloads = 0;
    MainJob<void> unload() override
    {
        ++unloads;
        return MainJob<void>::start([](vl::support::CancellationToken) -> QCoro::Task<void> { co_return; });
    }
};

using Loaded = std::shared_ptr<UnloadableCompletedAudioTranscribing>;

struct CoordinatorRig {
    QTemporaryDir root;
    vl::support::ManualScheduler scheduler;
    DictationModelManager models{root.filePath("models"), vl::foundation::FileManager::standard(), nullptr};
    DictationTranscriptionEngine engine = DictationTranscriptionEngine::whisperCppTurbo;
    std::shared_ptr<CoordinatorFakeEngine> apple = std::make_shared<CoordinatorFakeEngine>();
    bool authorized = true;
    QList<Parked<Loaded>> loads;
    QStringList loadedFolders;
    std::unique_ptr<DictationTranscriptionCoordinator> coordinator;

    CoordinatorRig()
    {
        coordinator = std::make_unique<DictationTranscriptionCoordinator>(
            [this] { return engine; }, models, apple, [this] { return authorized; },
            [this](QString folder) -> QCoro::Task<Loaded> {
                loadedFolders << folder;
                Parked<Loaded> parked;
                loads.append(parked);
                co_return co_await parked;
            },
            std::make_shared<SchedulerDictationRuntimeIdleScheduler>(scheduler), 300, [] { return QStringLiteral("en-GB"); });
    }

    QString install(const QString& name = largeV3TurboIdentifier)
    {
        const QString folder = root.filePath("models/whisperCppTurbo/" + name);
        QDir().mkpath(folder);
        QFile model(folder + "/" + largeV3TurboFileName);
        model.open(QIODevice::WriteOnly);
        model.write("lmgg");
        model.resize(largeV3TurboByteCount); // sparse
        model.close();
        QFile location(root.filePath("models/whisperCppTurbo/model-location.txt"));
        location.open(QIODevice::WriteOnly);
        location.write((folder + "\n").toUtf8());
        return folder;
    }
};

qint64 dictationCode(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DictationError& e) {
        return e.code();
    } catch (...) {
        return -1;
    }
}

} // namespace

TEST(DictationTranscriptionCoordinatorTest, PrepareAndTwoRequestsShareOneLoad)
{
    CoordinatorRig rig;
    rig.install();
    rig.coordinator->prepare("auto");
    auto first = rig.coordinator->transcribe("/a.wav", "auto", 1);
    auto second = rig.coordinator->transcribe("/b.wav", "auto", 1);
    ASSERT_EQ(rig.loads.size(), 1);
    auto whisper = std::make_shared<CoordinatorFakeWhisper>();
    whisper->result = {" text ", "auto"};
    rig.loads[0].resume(whisper);
    const auto firstResult = valueOf(std::move(first));
    const auto secondResult = valueOf(std::move(second));
    EXPECT_EQ(firstResult, (TranscriptionResult{" text ", "en-GB"}));
    EXPECT_EQ(secondResult.text, " text ");
    EXPECT_EQ(whisper->languages, (QStringList{"auto", "auto"})) << "whisper detects the language itself";
    EXPECT_EQ(rig.coordinator->cachedTranscriber(), whisper);
    EXPECT_TRUE(rig.coordinator->isIdleReleaseArmed());
    EXPECT_EQ(rig.coordinator->partialTranscript(), "");
    rig.scheduler.advance(std::chrono::seconds(299));
    EXPECT_EQ(whisper->unloads, 0);
    rig.scheduler.advance(std::chrono::seconds(1));
    EXPECT_EQ(whisper->unloads, 1);
    EXPECT_FALSE(rig.coordinator->hasCachedWhisper());
}

TEST(DictationTranscriptionCoordinatorTest, ACancelDuringALoadEndsTheRequestAtOnceAndKeepsTheModel)
{
    CoordinatorRig rig;
    rig.install();
    auto request = rig.coordinator->transcribe("/a.wav", "auto", 1);
    ASSERT_EQ(rig.loads.size(), 1);
    rig.coordinator->cancel();
    EXPECT_TRUE(isCancellation(failureOf(std::move(request))));
    auto whisper = std::make_shared<CoordinatorFakeWhisper>();
    rig.loads[0].resume(whisper);
    EXPECT_EQ(rig.coordinator->cachedTranscriber(), whisper);
    EXPECT_TRUE(rig.coordinator->isIdleReleaseArmed());
    rig.scheduler.advance(std::chrono::seconds(300));
    EXPECT_EQ(whisper->unloads, 1);
}

TEST(DictationTranscriptionCoordinatorTest, FourEvictionsGiveErrorNineAndThreeStillLoad)
{
    for (const int evictions : {4, 3}) {
        CoordinatorRig rig;
        rig.install();
        auto request = rig.coordinator->transcribe("/a.wav", "en-US", 1);
        for (int i = 0; i < evictions; ++i) {
            ASSERT_EQ(rig.loads.size(), i + 1);
            rig.coordinator->releaseWhisperRuntime();
            rig.loads[i].resume(std::make_shared<CoordinatorFakeWhisper>());
        }
        if (evictions == 4) {
            EXPECT_EQ(dictationCode(failureOf(std::move(request))), 9);
            EXPECT_EQ(rig.loads.size(), 4);
        } else {
            ASSERT_EQ(rig.loads.size(), 4);
            auto fourth = std::make_shared<CoordinatorFakeWhisper>();
            rig.loads[3].resume(fourth);
            EXPECT_EQ(valueOf(std::move(request)).text, "hello");
            EXPECT_EQ(fourth->languages, QStringList{"en-US"});
        }
    }
}

TEST(DictationTranscriptionCoordinatorTest, TheSystemRecogniserServesWhenWhisperIsNotInUse)
{
    CoordinatorRig rig;
    rig.engine = DictationTranscriptionEngine::whisperCppTurbo;
    EXPECT_EQ(valueOf(rig.coordinator->transcribe("/a.wav", "auto", 1)).text, "hello") << "no model installed";
    EXPECT_EQ(rig.apple->languages, QStringList{"en-GB"}) << "auto becomes the computer's locale";
    EXPECT_TRUE(rig.coordinator->transcribesWithAppleSpeech());

    rig.install();
    EXPECT_FALSE(rig.coordinator->transcribesWithAppleSpeech());
    auto loading = rig.coordinator->transcribe("/a.wav", "auto", 1);
    auto whisper = std::make_shared<CoordinatorFakeWhisper>();
    rig.loads[0].resume(whisper);
    valueOf(std::move(loading));
    rig.engine = DictationTranscriptionEngine::appleSpeech;
    valueOf(rig.coordinator->transcribe("/a.wav", "de-DE", 1));
    EXPECT_EQ(whisper->unloads, 1) << "switching engine releases the model";
    EXPECT_EQ(rig.apple->languages.last(), "de-DE");

    rig.authorized = false;
    const auto first = failureOf(rig.coordinator->transcribe("/a.wav", "auto", 1));
    const auto second = failureOf(rig.coordinator->transcribe("/a.wav", "auto", 1));
    EXPECT_EQ(dictationCode(first), 10);
    EXPECT_TRUE(first == second) << "the same error object every time";
}

TEST(DictationTranscriptionCoordinatorTest, AMovedModelIsReleasedBeforeTheNewLoadAndSpellingsOfOneFolderMatch)
{
    CoordinatorRig rig;
    const QString folder = rig.install();
    rig.coordinator->prepare("auto");
    auto first = std::make_shared<CoordinatorFakeWhisper>();
    rig.loads[0].resume(first);
    QFile location(rig.root.filePath("models/whisperCppTurbo/model-location.txt"));
    location.open(QIODevice::WriteOnly);
    location.write((rig.root.filePath("models/whisperCppTurbo/./x/../") + largeV3TurboIdentifier).toUtf8());
    location.close();
    rig.coordinator->prepare("auto");
    EXPECT_EQ(rig.loads.size(), 1) << "the same folder written differently";

    rig.install("other");
    auto request = rig.coordinator->transcribe("/a.wav", "auto", 1);
    EXPECT_EQ(first->unloads, 1);
    ASSERT_EQ(rig.loads.size(), 2);
    EXPECT_TRUE(rig.loadedFolders.last().endsWith("/other"));
    rig.loads[1].resume(std::make_shared<CoordinatorFakeWhisper>());
    EXPECT_EQ(valueOf(std::move(request)).text, "hello");
    Q_UNUSED(folder);
}

TEST(DictationTranscriptionCoordinatorTest, CancelWithNothingRunningOnlyCounts)
{
    CoordinatorRig rig;
    rig.coordinator->cancel();
    EXPECT_EQ(rig.coordinator->cancellations(), 1);
    EXPECT_FALSE(rig.coordinator->isIdleReleaseArmed());
    EXPECT_TRUE(rig.loads.isEmpty());
}
