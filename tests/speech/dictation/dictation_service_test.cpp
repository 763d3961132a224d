#include "speech/dictation/dictation_service.h"

#include "foundation/file_manager.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/workspace/simulated_workspace.h"
#include "shortcuts/clipboard_restorer.h"
#include "shortcuts/text_pasting.h"
#include "speech/dictation_error.h"
#include "speech/parked.h"
#include "speech/speech_test_support.h"
#include "support/log.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace vl::speech;
using vl::speech::test::valueOf;

namespace {

class ServiceFakeTranscriber final : public CompletedAudioTranscribing {
public:
    QList<Parked<TranscriptionResult>> calls;
    QStringList prepared;
    QStringList audio;
    int cancels = 0;
    QString partial;
    QString partialTranscript() const override { return partial; }
    QCoro::Task<TranscriptionResult> transcribe(QString audioURL, QString, double) override
    {
        audio << audioURL;
        Parked<TranscriptionResult> parked;
        calls.append(parked);
        TranscriptionResult result = co_await parked;
        co_return result;
    }
    void prepare(const QString& language) override { prepared << language; }
    void cancel() override
    {
        ++cancels;
        for (auto& call : calls)
            call.fail(std::make_exception_ptr(CancellationError()));
    }
};

class ServiceFakePaster final : public vl::shortcuts::TextPasting {
public:
    vl::platform::Pasteboard& pasteboard;
    std::optional<vl::shortcuts::TextPasteError> failure;
    QStringList pasted;
    explicit ServiceFakePaster(vl::platform::Pasteboard& board) : pasteboard(board) {}
    void paste(const QString& text, bool) override
    {
        pasteboard.write(vl::platform::PasteboardItem::text(text));
        if (failure)
            throw vl::shortcuts::TextPasteFailure(*failure);
        pasted << text;
    }
    void pressPaste() override {}
    void deleteBackward(int) override {}
};

struct ServiceRig {
    QTemporaryDir root;
    vl::support::ManualScheduler scheduler;
    vl::platform::SimulatedAudioCapture microphone;
    vl::platform::SimulatedWorkspace workspace;
    vl::platform::SimulatedPasteboard pasteboard;
    ServiceFakePaster paster{pasteboard};
    vl::shortcuts::ClipboardRestorer restorer{pasteboard, scheduler};
    ServiceFakeTranscriber transcriber;
    std::unique_ptr<DictationHistoryService> history;
    std::unique_ptr<DictationService> service;
    QList<DictationPhase> phases;
    bool accessibility = true;

    explicit ServiceRig(bool allowsSystemAccess = true)
    {
        microphone.format = {16000, 1, vl::platform::AudioSampleType::int16};
        workspace.launch({42, "Editor", "org.example.Editor", "editor", "/usr/bin/editor", "Editor", "editor"});
        workspace.openWindow({7, 42, "Editor", "editor", "notes"});
        history = std::make_unique<DictationHistoryService>(vl::foundation::FileManager::standard(), root.filePath("recordings"), "1.0");
        service = std::make_unique<DictationService>(DictationService::Dependencies{
            *history, transcriber, paster, microphone, workspace, scheduler, allowsSystemAccess,
            [this] { return accessibility; }, [] { return true; }, [] { return true; }, [] { return true; },
            [](const QString& locale) { return locale == "en-US"; }, [] { return QStringLiteral("en-US"); }, "auto",
            DictationDurationLimit::fiveMinutes, root.filePath("dictation/last-dictation.txt")});
        service->setClipboardRestorer(&restorer);
        service->onPhaseChange = [this](const DictationPhase& phase) { phases << phase; };
    }
    QStringList folders() const { return QDir(root.filePath("recordings")).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
    void speak(int buffers = 3)
    {
        for (int i = 0; i < buffers; ++i)
            microphone.deliver(QByteArray(2048, '\x10'));
    }
    QString recovery() const
    {
        QFile file(root.filePath("dictation/last-dictation.txt"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
};

using K = DictationPhase::Kind;

QList<K> kindsOf(const QList<DictationPhase>& phases)
{
    QList<K> kinds;
    for (const auto& phase : phases)
        kinds << phase.kind;
    return kinds;
}

} // namespace

TEST(DictationServiceTest, ADictationIsRecordedTranscribedKeptAndPasted)
{
    ServiceRig rig;
    rig.pasteboard.copyFromOtherApplication(vl::platform::PasteboardItem::text("user clipboard"));
    rig.service->startDictationRecording();
    ASSERT_EQ(rig.service->phase().kind, K::recording);
    EXPECT_EQ(rig.service->destination(), (DictationInsertionTarget{42, QString("org.example.Editor")}));
    EXPECT_EQ(rig.transcriber.prepared, QStringList{"auto"});
    EXPECT_EQ(rig.microphone.tapFrames, 1024);
    rig.speak(3);
    rig.service->startDictationRecording(); // ignored while recording
    auto finishing = rig.service->finishDictation();
    EXPECT_EQ(rig.service->phase().kind, K::transcribing);
    ASSERT_EQ(rig.transcriber.calls.size(), 1);
    const QString audio = rig.transcriber.audio.first();
    QFile wav(audio);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray header = wav.read(44);
    EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 40), 3u * 2048) << "sizes written when the tap was released";
    rig.transcriber.calls[0].resume({" hello world ", "auto"});
    EXPECT_EQ(rig.service->phase().kind, K::inserting);
    EXPECT_EQ(rig.recovery(), " hello world ") << "the transcript as returned";
    ASSERT_EQ(rig.history->entries().size(), 1);
    EXPECT_EQ(rig.history->entries().first().metadata.result, "hello world");
    EXPECT_EQ(rig.history->entries().first().metadata.languageSelected, "en-US") << "auto is stored as the locale it meant";
    rig.scheduler.advance(std::chrono::milliseconds(160));
    valueOf(std::move(finishing));
    EXPECT_EQ(rig.paster.pasted, QStringList{" hello world "});
    EXPECT_EQ(kindsOf(rig.phases), (QList<K>{K::recording, K::transcribing, K::inserting, K::idle}));
    rig.scheduler.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(rig.pasteboard.string(), "user clipboard") << "the earlier clipboard comes back";
    EXPECT_EQ(rig.service->recoveredTranscript(), " hello world ");
}

TEST(DictationServiceTest, StartRefusalsLeaveNothingBehind)
{
    {
        ServiceRig rig(false);
        rig.service->startDictationRecording();
        EXPECT_EQ(rig.service->phase(), DictationPhase::failed("Audio capture is unavailable in this session."));
        EXPECT_TRUE(rig.folders().isEmpty());
    }
    {
        ServiceRig rig;
        rig.microphone.format.sampleRate = 0;
        rig.service->startDictationRecording();
        EXPECT_EQ(rig.service->lastError(), "The microphone has no usable audio format.");
        EXPECT_TRUE(rig.folders().isEmpty());
    }
    {
        ServiceRig rig;
        rig.microphone.startFails = true;
        vl::support::ScopedLogCapture log;
        rig.service->startDictationRecording();
        EXPECT_EQ(rig.service->phase(), DictationPhase::failed("The microphone could not start."));
        EXPECT_TRUE(rig.folders().isEmpty()) << "the new folder is discarded";
        EXPECT_TRUE(log.sink().messages("dictation").isEmpty());
        EXPECT_EQ(rig.phases.size(), 1);
        rig.microphone.startFails = false;
        rig.service->startDictationRecording();
        EXPECT_EQ(rig.service->phase().kind, K::recording) << "a start after a failure is allowed";
        EXPECT_FALSE(rig.service->lastError().has_value());
    }
}

TEST(DictationServiceTest, CancelWinsOverALateResult)
{
    ServiceRig rig;
    rig.service->cancelDictation();
    EXPECT_TRUE(rig.phases.isEmpty()) << "cancel while idle does nothing";
    rig.service->startDictationRecording();
    rig.speak();
    auto finishing = rig.service->finishDictation();
    ASSERT_EQ(rig.folders().size(), 1);
    auto late = rig.transcriber.calls[0];
    rig.service->cancelDictation();
    valueOf(std::move(finishing));
    late.resume({"too late", "en-US"});
    EXPECT_EQ(rig.service->phase().kind, K::idle);
    EXPECT_TRUE(rig.folders().isEmpty());
    EXPECT_FALSE(QFile::exists(rig.root.filePath("dictation/last-dictation.txt")));
    EXPECT_TRUE(rig.history->entries().isEmpty());
}

TEST(DictationServiceTest, FailuresKeepTheRecordingAndSayWhy)
{
    {
        ServiceRig rig;
        rig.service->startDictationRecording();
        rig.speak();
        auto finishing = rig.service->finishDictation();
        rig.transcriber.calls[0].resume({" \n ", "en-US"});
        valueOf(std::move(finishing));
        EXPECT_EQ(rig.recovery(), " \n ");
        EXPECT_EQ(rig.service->phase(), DictationPhase::failed(DictationService::failedTranscriptionMessage));
        ASSERT_EQ(rig.history->entries().size(), 1);
        EXPECT_EQ(rig.history->entries().first().metadata.state, DictationRecordingState::failed);
        EXPECT_TRUE(rig.history->entries().first().canRetryTranscription());
    }
    {
        ServiceRig rig;
        rig.accessibility = false;
        vl::support::ScopedLogCapture log;
        rig.service->startDictationRecording();
        rig.speak();
        auto finishing = rig.service->finishDictation();
        rig.transcriber.calls[0].resume({"text", "en-US"});
        valueOf(std::move(finishing));
        EXPECT_EQ(rig.service->phase(),
                  DictationPhase::failed("Dictation needs Accessibility access to paste. Your transcript was preserved."));
        EXPECT_EQ(rig.history->entries().first().metadata.state, DictationRecordingState::completed);
        EXPECT_EQ(rig.service->recoveredTranscript(), "text");
        EXPECT_EQ(log.sink().messages("dictation").filter("failed stage=dictation-stop").size(), 1);
    }
    {
        ServiceRig rig;
        rig.service->startDictationRecording();
        auto finishing = rig.service->finishDictation();
        rig.workspace.quit(42);
        rig.transcriber.calls[0].resume({"text", "en-US"});
        valueOf(std::move(finishing));
        EXPECT_EQ(rig.service->lastError(), "The destination app is no longer available. Your transcript was preserved.");
        EXPECT_TRUE(rig.paster.pasted.isEmpty());
    }
}

TEST(DictationServiceTest, TheDurationLimitFinishesARecordingAsAStopWould)
{
    ServiceRig rig;
    rig.service->startDictationRecording();
    rig.scheduler.advance(std::chrono::seconds(299));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.service->phase().kind, K::recording);
    rig.scheduler.advance(std::chrono::seconds(1));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.service->phase().kind, K::transcribing);
    rig.service->cancelDictation();

    rig.service->setDurationLimit(DictationDurationLimit::unlimited);
    rig.service->startDictationRecording();
    EXPECT_FALSE(rig.service->hasDurationTimer());
    rig.service->cancelDictation();
}

TEST(DictationServiceTest, WithNoLimitARecordingStillEndsBeforeTheFileOutgrowsRiff)
{
    ServiceRig rig;
    rig.service.reset();
    rig.service = std::make_unique<DictationService>(DictationService::Dependencies{
        *rig.history, rig.transcriber, rig.paster, rig.microphone, rig.workspace, rig.scheduler, true, [] { return true; },
        [] { return true; }, [] { return true; }, [] { return true; }, [](const QString&) { return true; },
        [] { return QStringLiteral("en-US"); }, "en-US", DictationDurationLimit::unlimited,
        rig.root.filePath("dictation/last-dictation.txt"), 3 * 2048});
    rig.service->startDictationRecording();
    EXPECT_FALSE(rig.service->hasDurationTimer());
    rig.speak(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.service->phase().kind, K::transcribing) << "finished as at a limit";
    ASSERT_EQ(rig.transcriber.audio.size(), 1);
    QFile wav(rig.transcriber.audio.first());
    EXPECT_EQ(wav.size(), 44 + 3 * 2048) << "nothing written past the limit";
    EXPECT_EQ(rig.service->failedAudioWrites(), 0);
    rig.service->cancelDictation();
}

TEST(DictationServiceTest, TheInputLevelFollowsTheFirstChannel)
{
    using vl::platform::AudioBuffer;
    using vl::platform::AudioSampleType;
    const vl::platform::AudioFormat mono16{16000, 1, AudioSampleType::int16};
    QByteArray full(2048, '\0');
    for (int i = 0; i < 1024; ++i)
        qToLittleEndian<qint16>(i % 2 ? 32767 : -32768, full.data() + 2 * i);
    QByteArray quarter(2048, '\0');
    for (int i = 0; i < 1024; ++i)
        qToLittleEndian<qint16>(qint16(32768 * 0.056234), quarter.data() + 2 * i); // -25 dBFS
    EXPECT_EQ(DictationService::inputLevel(AudioBuffer{mono16, QByteArray(2048, '\0')}), 0.0f);
    EXPECT_NEAR(DictationService::inputLevel(AudioBuffer{mono16, full}), 1.0f, 1e-4);
    EXPECT_NEAR(DictationService::inputLevel(AudioBuffer{mono16, quarter}), 0.5f, 1e-3);
    EXPECT_EQ(DictationService::inputLevel(AudioBuffer{mono16, {}}), 0.0f);
}

TEST(DictationServiceTest, LostBuffersFailTheRecordAndAreCountedOnce)
{
    struct Case {
        const char* name;
        QList<int> failing; // indexes of the delivered buffers whose write fails
        int delivered;
    };
    const QList<Case> cases{
        {"one buffer of four lost", {1}, 4},
        {"three buffers of four lost", {0, 2, 3}, 4},
        {"every buffer lost", {0, 1}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceRig rig;
        auto writes = std::make_shared<int>(0);
        const QList<int> failing = c.failing;
        rig.service.reset();
        rig.service = std::make_unique<DictationService>(DictationService::Dependencies{
            *rig.history, rig.transcriber, rig.paster, rig.microphone, rig.workspace, rig.scheduler, true,
            [] { return true; }, [] { return true; }, [] { return true; }, [] { return true; },
            [](const QString&) { return true; }, [] { return QStringLiteral("en-US"); }, "en-US",
            DictationDurationLimit::fiveMinutes, rig.root.filePath("dictation/last-dictation.txt"),
            vl::platform::WavFileWriter::maximumDataBytes,
            [writes, failing](vl::platform::WavFileWriter& writer, const QByteArray& bytes) {
                if (failing.contains((*writes)++))
                    throw vl::platform::WavFileError(ENOSPC);
                writer.append(bytes);
            }});
        vl::support::ScopedLogCapture log;
        rig.service->startDictationRecording();
        ASSERT_EQ(rig.service->phase().kind, K::recording);
        rig.speak(c.delivered);
        valueOf(rig.service->finishDictation());

        const int lost = int(c.failing.size());
        EXPECT_EQ(log.sink().messages("dictation").filter("failed stage=dictation-audio-write").size(), 1);
        EXPECT_EQ(log.sink().messages("dictation").filter(QStringLiteral("failed stage=dictation-audio-write count=%1").arg(lost)).size(), 1);
        EXPECT_TRUE(rig.transcriber.calls.isEmpty()) << "a recording with holes is not transcribed";
        EXPECT_EQ(rig.service->phase().kind, K::failed);
        EXPECT_EQ(rig.service->lastError(), DictationService::audioLossMessage);
        ASSERT_EQ(rig.history->entries().size(), 1);
        const auto& entry = rig.history->entries().first();
        EXPECT_EQ(entry.metadata.state, DictationRecordingState::failed);
        ASSERT_TRUE(entry.audioURL.has_value()) << "the audio is kept";
        QFile wav(*entry.audioURL);
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
        const QByteArray bytes = wav.readAll();
        const qint64 kept = qint64(c.delivered - lost) * 2048;
        EXPECT_EQ(bytes.size(), 44 + kept) << "only the buffers written are in the file";
        EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(kept)) << "the sizes describe what was kept";
    }
}
