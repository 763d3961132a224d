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

#include <atomic>
#include <cmath>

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
    auto a = vl::test::startTask([&]() -> QCoro::Task<void> { first = co_await opening->open(); });
    auto b = vl::test::startTask([&]() -> QCoro::Task<void> { second = co_await opening->open(); });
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
    auto a = vl::test::startTask([&]() -> QCoro::Task<void> {
        try {
            co_await opening->open(source.token());
        } catch (const RecordingTranscriptionCancelled&) {
            cancelled = true;
        }
    });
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

namespace {

// A long track of silence with one-second bursts every seven seconds, handed over in half-second
// blocks; burst k is played at 0.1 + 0.01 k so a session can tell which one it hears.
class TranscriberLongTrack final : public vl::recording::RecordingAudioTrackReading {
public:
    static constexpr int rate = 16000;
    int seconds = 300;
    mutable std::atomic<long> blocksRead = 0;

    static float valueAt(qint64 index)
    {
        const qint64 second = index / rate;
        if (second % 7 != 3)
            return 0.0f;
        return 0.1f + 0.01f * float(second / 7);
    }
    std::vector<float> samples(const QString&, int, const vl::support::CancellationToken&) const override
    {
        ADD_FAILURE() << "the whole track was asked for";
        return {};
    }
    int audioTrackCount(const QString&) const override { return 1; }
    std::unique_ptr<vl::recording::RecordingTrackBlocks> blocks(const QString&, int) const override
    {
        struct Blocks final : vl::recording::RecordingTrackBlocks {
            const TranscriberLongTrack* track;
            qint64 at = 0;
            std::vector<float> next(const vl::support::CancellationToken&) override
            {
                const qint64 end = std::min<qint64>(at + rate / 2, qint64(track->seconds) * rate);
                std::vector<float> block;
                for (; at < end; ++at)
                    block.push_back(valueAt(at));
                ++track->blocksRead;
                return block;
            }
        };
        auto blocks = std::make_unique<Blocks>();
        blocks->track = this;
        return blocks;
    }
};

// Hears each loud run of a stretch as "burst k", timed on the stretch's own clock.
class TranscriberBurstSession final : public RecordingSpeechSession {
public:
    std::size_t* largest;
    int* transcriptions;
    TranscriberBurstSession(std::size_t* largest, int* transcriptions) : largest(largest), transcriptions(transcriptions) {}
    QCoro::Task<RecordingSpeechTranscript> transcribe(std::shared_ptr<const std::vector<float>> samples, qint64 start,
                                                      std::function<void(double)> progress) override
    {
        ++*transcriptions;
        *largest = std::max(*largest, samples->size());
        EXPECT_GT(std::fabs((*samples)[std::size_t(start)]), 0.05f);
        RecordingSpeechTranscript heard{QStringLiteral("en"), {}};
        std::size_t i = 0;
        while (i < samples->size()) {
            if ((*samples)[i] == 0.0f) {
                ++i;
                continue;
            }
            const float value = (*samples)[i];
            std::size_t j = i;
            while (j < samples->size() && (*samples)[j] == value)
                ++j;
            const int k = int(std::lround((value - 0.1f) / 0.01f));
            const QString text = QStringLiteral("burst %1").arg(k);
            const double a = double(i) / 16000, b = double(j) / 16000;
            heard.segments.append({text, a, b, 0, {{text, a, b, 0}}});
            i = j;
        }
        if (progress)
            progress(1.0);
        co_return heard;
    }
    QCoro::Task<void> close() override { co_return; }
};

class TranscriberBurstSpeech final : public vl::speech::RecordingSpeechRecognizing {
public:
    std::size_t largest = 0;
    int transcriptions = 0;
    QCoro::Task<std::shared_ptr<RecordingSpeechSession>> openSession() override
    {
        co_return std::make_shared<TranscriberBurstSession>(&largest, &transcriptions);
    }
};

TEST(RecordingTranscriber, ALongTrackIsTranscribedInStretchesCutInItsQuietParts)
{
    auto speech = std::make_shared<TranscriberBurstSpeech>();
    auto audio = std::make_shared<TranscriberLongTrack>();
    const qint64 chunk = 16000 * 20;
    RecordingTranscriber transcriber(speech, audio, chunk);
    std::vector<double> progress;
    const auto transcript = vl::test::awaitTask(transcriber.transcript(
        RecordingVideo{"m.mov", {}, 0, 0, {RecordingAudioSource::microphone}, double(audio->seconds)},
        [&](double p) { progress.push_back(p); }));
    // Every burst heard once, whole, at its place on the track's clock.
    const int bursts = (audio->seconds - 3 + 6) / 7;
    ASSERT_EQ(transcript.lines.size(), bursts);
    for (int k = 0; k < bursts; ++k) {
        const auto& line = transcript.lines[k];
        ASSERT_TRUE(line.isSpeech()) << k;
        EXPECT_EQ(std::get<RecordingTranscriptLine::Speech>(line.content).text, QStringLiteral("burst %1").arg(k));
        EXPECT_NEAR(line.start, 7.0 * k + 3, 0.05) << k;
        EXPECT_NEAR(line.end, 7.0 * k + 4, 0.05) << k;
    }
    // Memory held: a stretch at most; many stretches.
    EXPECT_LE(speech->largest, std::size_t(chunk));
    EXPECT_GE(speech->transcriptions, audio->seconds * 16000 / chunk);
    EXPECT_EQ(audio->blocksRead.load(), audio->seconds * 2 + 1);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1.0);
}

TEST(RecordingVoicedRunsBuilder, BlocksOfAnyLengthFindTheRunsOfTheWholeTrack)
{
    std::vector<float> samples(16000 * 6);
    // Loud stretches with gaps under and over the merge gap, and a partial frame at the end.
    for (auto [from, to] : std::vector<std::pair<double, double>>{{0.3, 0.9}, {1.5, 2.0}, {3.2, 3.3}, {5.99, 6.0}})
        for (qint64 i = qint64(from * 16000); i < qint64(to * 16000); ++i)
            samples[std::size_t(i)] = (i % 2 ? 0.2f : -0.2f);
    samples.resize(samples.size() - 77);
    const auto whole = vl::recording::RecordingLineTiming::voicedRuns(samples, vl::recording::RecordingLineTiming::runMergeGap);
    EXPECT_EQ(whole.size(), 3);
    for (std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(320), std::size_t(321), std::size_t(8000)}) {
        vl::recording::RecordingVoicedRunsBuilder builder;
        for (std::size_t at = 0; at < samples.size(); at += block)
            builder.add(samples.data() + at, std::min(block, samples.size() - at));
        EXPECT_EQ(builder.finish(), whole) << block;
    }
}

TEST(RecordingTranscriber, CutPointsTable)
{
    using vl::recording::RecordingTranscriber;
    struct Case {
        const char* name;
        std::vector<std::pair<qint64, qint64>> loud; // frames
        qint64 expected;                             // frame
    };
    // Forty frames, the chunk at 40 and a look back of 20: the middle of the longest quiet run
    // in frames 20...39, else the quietest frame.
    const Case cases[] = {
        {"all quiet", {}, 30},
        {"quiet run 24-33", {{0, 24}, {34, 40}}, 29},
        {"two runs, the longer wins", {{0, 22}, {25, 30}, {38, 40}}, 34},
        {"loud throughout, one frame softer", {{0, 40}}, 27},
    };
    for (const Case& c : cases) {
        std::vector<float> pending(std::size_t(45 * 320), 0.0f);
        for (auto [a, b] : c.loud)
            for (qint64 i = a * 320; i < b * 320; ++i)
                pending[std::size_t(i)] = (i / 320 == 27 && c.loud.size() == 1) ? 0.05f : 0.3f;
        EXPECT_EQ(RecordingTranscriber::cutPoint(pending, 40 * 320, 20 * 320), c.expected * 320) << c.name;
    }
}

} // namespace
