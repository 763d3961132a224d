#include "recording/engine/transcript/recording_transcript.h"

#include <gtest/gtest.h>

namespace {

using vl::recording::RecordingLineTiming;
using vl::recording::RecordingTranscriptGap;
using vl::recording::RecordingTranscriptLine;
using vl::speech::RecordingSpeechSegment;
using vl::speech::RecordingSpeechToken;
using Range = RecordingLineTiming::Range;

// Loud (0.1) between the given second ranges, silent elsewhere, over `seconds`.
std::vector<float> transcriptSamples(double seconds, const QList<Range>& loud)
{
    std::vector<float> samples(std::size_t(seconds * 16000), 0.0f);
    for (const auto& [from, to] : loud) {
        for (std::size_t i = std::size_t(from * 16000); i < std::size_t(to * 16000) && i < samples.size(); ++i)
            samples[i] = (i % 2) ? 0.1f : -0.1f;
    }
    return samples;
}

RecordingSpeechSegment transcriptSegment(QString text, double start, double end, float noSpeech = 0,
                                         QList<RecordingSpeechToken> tokens = {})
{
    return {text, start, end, noSpeech, tokens};
}

TEST(RecordingTranscript, WhichSegmentsAreSpeech)
{
    const QList<RecordingSpeechToken> sure{{"a", 0, 1, -0.5f}, {"b", 1, 2, -1.5f}};
    const QList<RecordingSpeechToken> unsure{{"a", 0, 1, -0.5f}, {"b", 1, 2, -1.6f}};
    struct Case {
        const char* name;
        RecordingSpeechSegment segment;
        bool speech;
    };
    const Case cases[] = {
        {"blank", transcriptSegment(" \n ", 0, 1), false},
        {"a word", transcriptSegment(" hello\n", 0, 1), true},
        {"no-speech 0.6", transcriptSegment("hi", 0, 1, 0.6f), true},
        {"no-speech 0.61 confident", transcriptSegment("hi", 0, 1, 0.61f, sure), true},
        {"no-speech 0.61 doubtful", transcriptSegment("hi", 0, 1, 0.61f, unsure), false},
        {"no-speech 0.61 without tokens", transcriptSegment("hi", 0, 1, 0.61f), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingLineTiming::isSpeech(c.segment), c.speech) << c.name;
    const auto lines = RecordingTranscriptLine::lines({transcriptSegment(" \n hello \n", 0, 1)}, {});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], RecordingTranscriptLine::speech(0, 1, "hello"));
}

TEST(RecordingTranscript, VoicedRunsMergeBelowTheGap)
{
    EXPECT_TRUE(RecordingLineTiming::voicedRuns({}, 1.0).isEmpty());
    EXPECT_TRUE(RecordingLineTiming::voicedRuns(transcriptSamples(2, {}), 1.0).isEmpty());
    const auto joined = RecordingLineTiming::voicedRuns(transcriptSamples(4, {{0.0, 0.02}, {1.0, 1.02}}), 1.0);
    ASSERT_EQ(joined.size(), 1);
    EXPECT_DOUBLE_EQ(joined[0].second, 1.02);
    const auto apart = RecordingLineTiming::voicedRuns(transcriptSamples(4, {{0.0, 0.02}, {1.02, 1.04}}), 1.0);
    EXPECT_EQ(apart.size(), 2);
    // A last frame of fewer samples counts by its own length.
    std::vector<float> tail(330, 0.0f);
    for (std::size_t i = 320; i < 330; ++i)
        tail[i] = 0.5f;
    const auto last = RecordingLineTiming::voicedRuns(tail, 1.0);
    ASSERT_EQ(last.size(), 1);
    EXPECT_DOUBLE_EQ(last[0].first, 0.02);
    EXPECT_DOUBLE_EQ(last[0].second, 330.0 / 16000);
}

TEST(RecordingTranscript, OverlongLeadingTokensMoveTheWindow)
{
    const QList<RecordingSpeechToken> tokens{{"uh", 0, 1.5f, 0}, {"um", 1.5, 2.7, 0}, {"yes", 2.7, 3.0, 0}};
    const RecordingLineTiming timing(tokens, 0, 3.0, {});
    EXPECT_DOUBLE_EQ(timing.window.first, 2.7);
    EXPECT_DOUBLE_EQ(timing.window.second, 3.0);
    const RecordingLineTiming allLong({{"a", 0, 2, 0}, {"b", 2, 3.5, 0}}, 0, 3.0, {});
    EXPECT_DOUBLE_EQ(allLong.window.first, 3.0);
}

TEST(RecordingTranscript, WordsHoldALetterOrANumber)
{
    const RecordingLineTiming timing({{".", 0, 0.1, 0}, {"?", 0.1, 0.2, 0}, {" 3rd", 0.2, 0.3, 0}, {" go", 0.3, 0.4, 0}},
                                     0, 1, {});
    ASSERT_EQ(timing.words.size(), 2);
    EXPECT_EQ(timing.words[0].text, " 3rd");
}

TEST(RecordingTranscript, LinesWithoutLoudFramesSpanTheirWindows)
{
    const auto lines = RecordingTranscriptLine::lines(
        {transcriptSegment("one", 0.5, 1.5), transcriptSegment("two", 2, 3)}, transcriptSamples(4, {}));
    EXPECT_EQ(lines, (QList<RecordingTranscriptLine>{RecordingTranscriptLine::speech(0.5, 1.5, "one"),
                                                     RecordingTranscriptLine::speech(2, 3, "two")}));
    EXPECT_TRUE(RecordingTranscriptLine::lines({}, transcriptSamples(1, {{0, 1}})).isEmpty());
}

TEST(RecordingTranscript, TheLastLineRunsToTheEndOfItsVoice)
{
    const QList<RecordingSpeechToken> tokens{{"go", 1.0, 1.3, 0}, {"on", 1.3, 1.6, 0}};
    const auto lines =
        RecordingTranscriptLine::lines({transcriptSegment("go on", 1.0, 1.8, 0, tokens)}, transcriptSamples(4, {{1.0, 2.5}}));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_DOUBLE_EQ(lines[0].start, 1.0);
    EXPECT_DOUBLE_EQ(lines[0].end, 2.5);
}

TEST(RecordingTranscript, CollapsingRepeatsTable)
{
    auto speech = [](double s, double e, const char* text) { return RecordingTranscriptLine::speech(s, e, text); };
    const auto gapLine = [](double s, double e) {
        return RecordingTranscriptLine::gap(s, e, RecordingTranscriptGap::repeatedLine);
    };
    struct Case {
        const char* name;
        QList<RecordingTranscriptLine> in;
        QList<RecordingTranscriptLine> out;
    };
    const Case cases[] = {
        {"two stay", {speech(0, 1, "ok"), speech(1, 2, "ok")}, {speech(0, 1, "ok"), speech(1, 2, "ok")}},
        {"three collapse", {speech(0, 1, "Yes."), speech(1, 2, "yes"), speech(2, 3, "YES!")},
         {speech(0, 1, "Yes."), gapLine(1, 3)}},
        {"four collapse",
         {speech(0, 1, "a"), speech(1, 2, "a"), speech(2, 3, "a"), speech(3, 4, "a"), speech(4, 5, "b")},
         {speech(0, 1, "a"), gapLine(1, 4), speech(4, 5, "b")}},
        {"a gap separates",
         {speech(0, 1, "a"), speech(1, 2, "a"), RecordingTranscriptLine::gap(2, 3, RecordingTranscriptGap::noSpeech),
          speech(3, 4, "a")},
         {speech(0, 1, "a"), speech(1, 2, "a"), RecordingTranscriptLine::gap(2, 3, RecordingTranscriptGap::noSpeech),
          speech(3, 4, "a")}},
        {"punctuation only is one key", {speech(0, 1, "..."), speech(1, 2, "?"), speech(2, 3, "!")},
         {speech(0, 1, "..."), gapLine(1, 3)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingTranscriptLine::collapsingRepeats(c.in), c.out) << c.name;
    EXPECT_EQ(RecordingTranscriptLine::repeatKey("Okay, thanks!"), RecordingTranscriptLine::repeatKey("okay thanks"));
}

TEST(RecordingTranscript, GapNames)
{
    for (auto gap : {RecordingTranscriptGap::repeatedLine, RecordingTranscriptGap::trackLabelsDisagree,
                     RecordingTranscriptGap::noAudio, RecordingTranscriptGap::noSpeech})
        EXPECT_EQ(vl::recording::transcriptGapFromString(vl::recording::toString(gap)), gap);
    EXPECT_FALSE(vl::recording::transcriptGapFromString(u"silence"));
}

} // namespace
