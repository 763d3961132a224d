#include "common/await_task.h"
#include "platform/media/linux/libav_media_system.h"
#include "platform/speech/linux/pocketsphinx_recognizer.h"
#include "recording/engine/media/media_probe.h"
#include "recording/engine/transcript/recording_transcriber.h"
#include "recording/engine/transcript/sample_recording_speech.h"

#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vl::recording::RecordingAudioSource;
using vl::recording::RecordingSpeechOpening;
using vl::recording::RecordingTrackPlan;
using vl::recording::RecordingTranscriber;
using vl::recording::RecordingTranscriptGap;
using vl::recording::RecordingTranscriptLine;
using vl::recording::RecordingTranscriptionCancelled;
using vl::recording::RecordingVideo;
using vl::speech::RecordingSpeechSession;
using vl::speech::RecordingSpeechTranscript;
using vl::speech::RecordingTranscriptFailure;

// A session that hears "hello" over any sound, counting its transcriptions and closing.
class TranscriberFakeSession final : public RecordingSpeechSession {
public:
    int* transcriptions;
    int* closes;
    TranscriberFakeSession(int* transcriptions, int* closes) : transcriptions(transcriptions), closes(closes) {}
    QCoro::Task<RecordingSpeechTranscript> transcribe(std::shared_ptr<const std::vector<float>>, qint64,
                                                      std::function<void(double)> progress) override
    {
        ++*transcriptions;
        if (progress)
            progress(1.0);
        co_return RecordingSpeechTranscript{QStringLiteral("en"), {{" hello ", 0.5, 1.0, 0, {}}}};
    }
    QCoro::Task<void> close() override
    {
        ++*closes;
        co_return;
    }
};

// Opens sessions when the test releases them (or fails them), so callers can queue up.
class TranscriberFakeSpeech final : public vl::speech::RecordingSpeechRecognizing {
public:
    int opens = 0;
    int transcriptions = 0;
    int closes = 0;
    bool fails = false;
    bool immediate = true;
    QList<std::function<void()>> pending;

    QCoro::Task<std::shared_ptr<RecordingSpeechSession>> openSession() override
    {
        ++opens;
        if (!immediate) {
            bool released = false;
            pending.append([&released] { released = true; });
            const QDeadlineTimer deadline(30000);
            while (!released && !deadline.hasExpired())
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        }
        if (fails)
            throw RecordingTranscriptFailure::speechModelMissing();
        co_return std::make_shared<TranscriberFakeSession>(&transcriptions, &closes);
    }

    void releaseOne()
    {
        if (!pending.isEmpty())
            pending.takeFirst()();
    }
};

// Tracks by index: each a second of silence or of sound.
class TranscriberFakeAudio final : public vl::recording::RecordingAudioTrackReading {
public:
    QList<bool> loudTracks;
    mutable int reads = 0;
    std::vector<float> samples(const QString&, int track, const vl::support::CancellationToken&) const override
    {
        ++reads;
        if (track >= loudTracks.size())
            throw RecordingTranscriptFailure::audioUnreadable();
        return std::vector<float>(16000, loudTracks[track] ? 0.2f : 0.0f);
    }
    int audioTrackCount(const QString&) const override { return int(loudTracks.size()); }
};

template <class T>
bool transcriberWaitUntil(T condition)
{
    const QDeadlineTimer deadline(30000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

TEST(RecordingTrackPlan, CandidatesTable)
{
    using Candidate = RecordingTrackPlan::Candidate;
    const auto mic = RecordingAudioSource::microphone;
    const auto sys = RecordingAudioSource::systemAudio;
    struct Case {
        QList<RecordingAudioSource> labels;
        int count;
        QList<Candidate> candidates;
        bool disagree;
    };
    const Case cases[] = {
        {{mic}, 1, {{0, mic}}, false},
        {{sys, mic}, 2, {{1, mic}, {0, sys}}, false},
        {{mic}, 2, {{0, std::nullopt}}, true},
        {{}, 0, {}, false},
        {{mic}, 0, {}, true},
        {{sys}, 1, {{0, sys}}, false},
    };
    for (const Case& c : cases) {
        const RecordingTrackPlan plan(c.labels, c.count);
        EXPECT_EQ(plan.candidates, c.candidates);
        EXPECT_EQ(plan.labelsDisagree, c.disagree);
    }
}

TEST(RecordingTranscriber, SilentMicrophoneAndTalkingSystemAudio)
{
    auto speech = std::make_shared<TranscriberFakeSpeech>();
    auto audio = std::make_shared<TranscriberFakeAudio>();
    audio->loudTracks = {false, true};
    RecordingTranscriber transcriber(speech, audio);
    const auto transcript = vl::test::awaitTask(transcriber.transcript(
        RecordingVideo{"m.mov", {}, 0, 0, {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}, 1.0}));
    EXPECT_EQ(transcript.source, RecordingAudioSource::systemAudio);
    EXPECT_EQ(transcript.language, "en");
    ASSERT_EQ(transcript.lines.size(), 1);
    EXPECT_EQ(transcript.lines[0].content, RecordingTranscriptLine::Content(RecordingTranscriptLine::Speech{"hello"}));
    EXPECT_EQ(audio->reads, 2);
    EXPECT_EQ(speech->transcriptions, 1);
    EXPECT_EQ(speech->closes, 1);
}

TEST(RecordingTranscriber, WholeRecordingConditionsTable)
{
    const auto mic = RecordingAudioSource::microphone;
    const auto sys = RecordingAudioSource::systemAudio;
    struct Case {
        const char* name;
        QList<RecordingAudioSource> labels;
        QList<bool> tracks;
        QList<RecordingTranscriptGap> gaps;
        int opens;
    };
    const Case cases[] = {
        {"no audio", {}, {}, {RecordingTranscriptGap::noAudio}, 0},
        {"labels without tracks", {mic}, {}, {RecordingTranscriptGap::trackLabelsDisagree, RecordingTranscriptGap::noAudio}, 0},
        {"both silent", {mic, sys}, {false, false}, {RecordingTranscriptGap::noSpeech}, 0},
        {"labels disagree", {mic}, {false, false}, {RecordingTranscriptGap::trackLabelsDisagree, RecordingTranscriptGap::noSpeech}, 0},
    };
    for (const Case& c : cases) {
        auto speech = std::make_shared<TranscriberFakeSpeech>();
        speech->fails = true; // silent takes need no model
        auto audio = std::make_shared<TranscriberFakeAudio>();
        audio->loudTracks = c.tracks;
        RecordingTranscriber transcriber(speech, audio);
        const auto transcript =
            vl::test::awaitTask(transcriber.transcript(RecordingVideo{"m.mov", {}, 0, 0, c.labels, 4.0}));
        QList<RecordingTranscriptGap> gaps;
        for (const auto& line : transcript.lines) {
            ASSERT_FALSE(line.isSpeech()) << c.name;
            gaps.append(std::get<RecordingTranscriptGap>(line.content));
            EXPECT_EQ(line.start, 0) << c.name;
            EXPECT_EQ(line.end, 4.0) << c.name;
        }
        EXPECT_EQ(gaps, c.gaps) << c.name;
        EXPECT_EQ(speech->opens, c.opens) << c.name;
        EXPECT_FALSE(transcript.source) << c.name;
    }
}

TEST(RecordingTranscriber, MissingModelAndUnreadableAudioFail)
{
    auto speech = std::make_shared<TranscriberFakeSpeech>();
    speech->fails = true;
    auto audio = std::make_shared<TranscriberFakeAudio>();
    audio->loudTracks = {true};
    RecordingTranscriber transcriber(speech, audio);
    const RecordingVideo video{"m.mov", {}, 0, 0, {RecordingAudioSource::microphone}, 1.0};
    EXPECT_THROW(vl::test::awaitTask(transcriber.transcript(video)), RecordingTranscriptFailure);
    vl::support::CancellationSource cancel;
    cancel.cancel();
    EXPECT_THROW(vl::test::awaitTask(transcriber.transcript(video, {}, cancel.token())), RecordingTranscriptionCancelled);
}

TEST(RecordingSpeechOpening, TwoCallersGetASessionEachFromTwoAttempts)
{
    auto speech = std::make_shared<TranscriberFakeSpeech>();
    speech->immediate = false;
    auto opening = std::make_shared<RecordingSpeechOpening>(speech);
    std::shared_ptr<RecordingSpeechSession> first, second;
    auto a = [&]() -> QCoro::Task<void> { first = co_await opening->open(); }();
    auto b = [&]() -> QCoro::Task<void> { second = co_await opening->open(); }();
    ASSERT_TRUE(transcriberWaitUntil([&] { return speech->pending.size() == 1; }));
    EXPECT_EQ(opening->attempts(), 1);
    speech->releaseOne();
    ASSERT_TRUE(transcriberWaitUntil([&] { return first != nullptr; }));
    EXPECT_FALSE(second);
    ASSERT_TRUE(transcriberWaitUntil([&] { return speech->pending.size() == 1; }));
    speech->releaseOne();
    ASSERT_TRUE(transcriberWaitUntil([&] { return second != nullptr; }));
    EXPECT_NE(first, second);
    EXPECT_EQ(opening->attempts(), 2);
}

TEST(RecordingSpeechOpening, AFailedAttemptFailsEveryWaiterAndTheNextStartsAfresh)
{
    auto speech = std::make_shared<TranscriberFakeSpeech>();
    speech->immediate = false;
    speech->fails = true;
    auto opening = std::make_shared<RecordingSpeechOpening>(speech);
    int failures = 0;
    auto call = [&]() -> QCoro::Task<void> {
        try {
            co_await opening->open();
        } catch (const RecordingTranscriptFailure&) {
            ++failures;
        }
    };
    auto a = call();
    auto b = call();
    ASSERT_TRUE(transcriberWaitUntil([&] { return speech->pending.size() == 1; }));
    speech->releaseOne();
    ASSERT_TRUE(transcriberWaitUntil([&] { return failures == 2; }));
    EXPECT_EQ(opening->attempts(), 1);
    auto c = call();
    ASSERT_TRUE(transcriberWaitUntil([&] { return speech->pending.size() == 1; }));
    EXPECT_EQ(opening->attempts(), 2);
    speech->releaseOne();
    ASSERT_TRUE(transcriberWaitUntil([&] { return failures == 3; }));
}

TEST(RecordingSpeechOpening, ACancelledWaiterLeavesItsSessionClosed)
{
    auto speech = std::make_shared<TranscriberFakeSpeech>();
    speech->immediate = false;
    auto opening = std::make_shared<RecordingSpeechOpening>(speech);
    vl::support::CancellationSource source;
    bool cancelled = false;
    auto a = [&]() -> QCoro::Task<void> {
        try {
            co_await opening->open(source.token());
        } catch (const RecordingTranscriptionCancelled&) {
            cancelled = true;
        }
    }();
    ASSERT_TRUE(transcriberWaitUntil([&] { return speech->pending.size() == 1; }));
    source.cancel();
    ASSERT_TRUE(transcriberWaitUntil([&] { return cancelled; }));
    speech->releaseOne();
    ASSERT_TRUE(transcriberWaitUntil([&] { return speech->closes == 1; }));
    EXPECT_EQ(opening->attempts(), 1);

    // Cancelled before asking: no attempt at all.
    vl::support::CancellationSource already;
    already.cancel();
    EXPECT_THROW(vl::test::awaitTask(opening->open(already.token())), RecordingTranscriptionCancelled);
    EXPECT_EQ(opening->attempts(), 1);
}

TEST(RecordingSpeechOpening, TheInertRecogniserAlwaysFails)
{
    auto opening = std::make_shared<RecordingSpeechOpening>(std::make_shared<vl::speech::InertRecordingSpeech>());
    EXPECT_THROW(vl::test::awaitTask(opening->open()), RecordingTranscriptFailure);
    EXPECT_THROW(vl::test::awaitTask(opening->open()), RecordingTranscriptFailure);
}

TEST(FallbackRecordingSpeech, UsesTheFallbackWhenThePreferredEngineIsMissing)
{
    auto fallback = std::make_shared<TranscriberFakeSpeech>();
    vl::recording::FallbackRecordingSpeech speech(std::make_shared<vl::speech::InertRecordingSpeech>(), fallback);
    EXPECT_TRUE(vl::test::awaitTask(speech.openSession()));
    EXPECT_EQ(fallback->opens, 1);
    vl::recording::SampleRecordingSpeech without([] { return nullptr; }, [] { return false; });
    EXPECT_THROW(vl::test::awaitTask(without.openSession()), RecordingTranscriptFailure);
}

TEST(RecordingTranscriber, GoForwardIntoAMicrophoneTrackOnPocketSphinx)
{
    const QString raw = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");
    ASSERT_TRUE(QFile::exists(raw));
    QTemporaryDir dir;
    const QString movie = dir.filePath("video-1.mov");
    QString output;
    // 1.5 s of silence, then the words, as a microphone's AAC track of a movie.
    ASSERT_EQ(vl::recording::test::runFfmpeg({"-hide_banner", "-f", "s16le", "-ar", "16000", "-ac", "1", "-i", raw, "-af",
                                              "adelay=1500,apad=pad_dur=0.5", "-ar", "48000", "-c:a", "aac", "-b:a",
                                              "128k", movie},
                                             &output),
              0)
        << output.toStdString();
    auto media = std::make_shared<vl::platform::LibavMediaSystem>();
    auto audio = std::shared_ptr<const vl::recording::RecordingTrackAudioReader>(
        new vl::recording::RecordingTrackAudioReader(*media), [media](const vl::recording::RecordingTrackAudioReader* r) { delete r; });
    auto speech = std::make_shared<vl::recording::SampleRecordingSpeech>(
        []() -> std::unique_ptr<vl::platform::SampleSpeechRecognizing> {
            return std::make_unique<vl::platform::PocketSphinxRecognizer>();
        });
    RecordingTranscriber transcriber(speech, audio);
    double lastProgress = 0;
    const auto transcript = vl::test::awaitTask(transcriber.transcript(
        RecordingVideo{movie, {}, 0, 0, {RecordingAudioSource::microphone}, 4.8}, [&](double p) { lastProgress = p; }));
    EXPECT_EQ(transcript.language, "en");
    EXPECT_EQ(transcript.source, RecordingAudioSource::microphone);
    QStringList words;
    for (const auto& line : transcript.lines) {
        ASSERT_TRUE(line.isSpeech());
        words.append(std::get<RecordingTranscriptLine::Speech>(line.content).text);
    }
    EXPECT_EQ(words.join(' '), "go forward ten meters");
    ASSERT_FALSE(transcript.lines.isEmpty());
    EXPECT_NEAR(transcript.lines.first().start, 1.97, 0.25);
    EXPECT_EQ(lastProgress, 1.0);
}

} // namespace
