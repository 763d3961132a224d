#include "agentdocs/frames/frame_picks.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace vl::agentdocs {
namespace {

using Importance = FrameImportance;
using Sample = recording::ScreenScan::Sample;

Pick pick(qint64 ms, Importance importance, std::optional<qint64> display = std::nullopt)
{
    return {ms, importance, display};
}

// A print of its own for each picture: two different pictures differ in most cells.
recording::ScreenFeaturePrint print(quint32 picture)
{
    recording::ScreenFeaturePrint print;
    QRandomGenerator random(picture + 1);
    for (int i = 0; i < recording::ScreenFeaturePrint::columns * recording::ScreenFeaturePrint::rows; ++i)
        print.cells.append(float(random.generateDouble()));
    return print;
}

// Samples every 500 ms up to `end`, a new picture from each of `changes` on.
QList<Sample> samples(qint64 end, const QList<qint64>& changes)
{
    QList<Sample> list;
    quint32 picture = 0;
    for (qint64 t = 0; t < end; t += 500) {
        if (changes.contains(t))
            ++picture;
        list.append({t, print(picture)});
    }
    return list;
}

AgentDocumentFrames::Inputs oneDisplay(qint64 end, const QList<qint64>& changes = {})
{
    AgentDocumentFrames::Inputs inputs;
    inputs.samples = {samples(end, changes)};
    inputs.changes = {changes};
    inputs.ends = {end};
    inputs.clicks = {{}};
    return inputs;
}

TEST(FramePicksTest, SpacingKeepsTheMostImportantApart)
{
    const QList<Pick> kept = spacedPicks({pick(0, Importance::timer), pick(500, Importance::askOrChapter),
                                          pick(1200, Importance::pointingOrChange), pick(2000, Importance::askOrChapter)},
                                         1000);
    EXPECT_EQ(kept, (QList<Pick>{pick(500, Importance::askOrChapter), pick(2000, Importance::askOrChapter)}));
    // Two displays at one time: only the first survives.
    EXPECT_EQ(spacedPicks({pick(3000, Importance::pointingOrChange, 1), pick(3000, Importance::pointingOrChange, 2)}, 1000),
              (QList<Pick>{pick(3000, Importance::pointingOrChange, 1)}));
}

TEST(FramePicksTest, EvenSpreadAndThinningDropTheLeastImportantFirst)
{
    EXPECT_EQ(evenlySpread({0, 10000, 20000, 30000, 40000}, 2, 40000), (QList<qsizetype>{1, 3}));
    EXPECT_EQ(evenlySpread({5, 6, 7}, 3, 100), (QList<qsizetype>{0, 1, 2}));
    EXPECT_TRUE(evenlySpread({5, 6, 7}, 0, 100).isEmpty());

    QList<Pick> picks{pick(0, Importance::timer),     pick(1000, Importance::askOrChapter), pick(2000, Importance::timer),
                      pick(4000, Importance::timer),  pick(6000, Importance::timer),        pick(8000, Importance::timer),
                      pick(9000, Importance::askOrChapter)};
    thinLeastImportant(picks, 2, 10000);
    EXPECT_EQ(picks, (QList<Pick>{pick(1000, Importance::askOrChapter), pick(2000, Importance::timer), pick(4000, Importance::timer),
                                  pick(8000, Importance::timer), pick(9000, Importance::askOrChapter)}));
    // Every timer goes before any change pick, and those before chapters.
    QList<Pick> mixed{pick(0, Importance::askOrChapter), pick(100, Importance::pointingOrChange), pick(200, Importance::timer)};
    thinLeastImportant(mixed, 5, 1000);
    EXPECT_EQ(mixed, (QList<Pick>{pick(0, Importance::askOrChapter), pick(100, Importance::pointingOrChange)}));
    thinLeastImportant(mixed, 5, 1000);
    EXPECT_EQ(mixed, (QList<Pick>{pick(0, Importance::askOrChapter)}));
    QList<Pick> empty;
    thinLeastImportant(empty, 1, 1000);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(FramePicksTest, GapAndBudgetGrowWithTheLength)
{
    struct Case {
        qint64 length;
        qint64 gap;
        int budget;
    };
    const std::vector<Case> cases = {
        {3000, 1000, 20},    {3999, 1000, 20},     {4000, 1000, 20},     {10000, 2500, 20},   {251999, 8000, 20},
        {252000, 8000, 21},  {600000, 8000, 50},   {1451999, 8000, 120}, {1452000, 8000, 120}, {1800000, 8000, 120},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AgentDocumentFrames::gap(c.length), c.gap) << c.length;
        EXPECT_EQ(AgentDocumentFrames::budget(c.length), c.budget) << c.length;
    }
}

TEST(FramePicksTest, SpeechPointsAtTheScreenWithWholeWordsOnly)
{
    struct Case {
        const char* text;
        bool points;
    };
    const std::vector<Case> cases = {
        {"look at this button", true}, {"the thistle is there", false}, {"put it HERE", true}, {"button-like", true},
        {"thisbutton", false}, {"here", true}, {"", false}, {"x_here_9", true}, {"heres", false},
        // Beyond ASCII: the whole line is lower-cased and letters are Unicode's.
        {"voilà, here", true}, {"THİS", false}, {"éthis", false}, {"— Button —", true},
    };
    for (const Case& c : cases) {
        AgentDocumentFrames::Inputs inputs = oneDisplay(60000);
        inputs.lines = {RecordingTranscriptLine::speech(5.0, 6.0, QString::fromUtf8(c.text))};
        const QList<Pick> candidates = AgentDocumentFrames::candidates(inputs, 60000);
        EXPECT_EQ(candidates == QList<Pick>{pick(5000, Importance::pointingOrChange)}, c.points) << c.text;
    }
}

TEST(FramePicksTest, ChapterStartsAndChangesBecomePicksWhenFarEnoughApart)
{
    AgentDocumentFrames::Inputs shortOne = oneDisplay(3500, {2000});
    shortOne.chapters = {0};
    const auto shortChoice = AgentDocumentFrames::choose(shortOne);
    EXPECT_EQ(shortChoice.budget, 20);
    EXPECT_EQ(shortChoice.frames, (QList<ChosenFrame>{{0, 1, Importance::askOrChapter}, {2000, 1, Importance::pointingOrChange}}));

    AgentDocumentFrames::Inputs longOne = oneDisplay(600000, {62000});
    longOne.chapters = {60000};
    const QList<Pick> picks = spacedPicks(AgentDocumentFrames::candidates(longOne, 600000), 8000);
    EXPECT_EQ(picks, (QList<Pick>{pick(60000, Importance::askOrChapter)}));
}

TEST(FramePicksTest, AClickAtAChangeLosesTheTieToTheChange)
{
    AgentDocumentFrames::Inputs inputs = oneDisplay(10000, {4000});
    inputs.clicks = {{4000, 12000}};
    const QList<Pick> picks = spacedPicks(AgentDocumentFrames::candidates(inputs, 10000), AgentDocumentFrames::gap(10000));
    EXPECT_EQ(picks, (QList<Pick>{pick(4000, Importance::pointingOrChange)})) << "the click after the end is dropped";
}

TEST(FramePicksTest, TimerPicksFollowAChangingScreenOnly)
{
    AgentDocumentFrames::Inputs still = oneDisplay(60000);
    EXPECT_EQ(AgentDocumentFrames::choose(still).frames, (QList<ChosenFrame>{{0, 1, Importance::timer}}));

    AgentDocumentFrames::Inputs changing = oneDisplay(60000, {20000, 35000});
    const QList<Pick> picks = AgentDocumentFrames::addTimerPicks({}, changing, 60000);
    // 15 s sees no change since 0; 30 s sees the change at 20 s; 45 s the one at 35 s.
    EXPECT_EQ(picks, (QList<Pick>{pick(0, Importance::timer), pick(30000, Importance::timer), pick(45000, Importance::timer)}));
}

TEST(FramePicksTest, TwoChangingDisplaysGiveTwoFramesAndThinHalfAsMuch)
{
    AgentDocumentFrames::Inputs inputs;
    QList<qint64> changes;
    for (qint64 t = 2000; t < 120000; t += 4000)
        changes.append(t);
    inputs.samples = {samples(120000, changes), samples(120000, changes)};
    inputs.changes = {changes, changes};
    inputs.ends = {120000, 120000};
    inputs.clicks = {{}, {}};
    const auto frames = AgentDocumentFrames::framesOfPicks({pick(2000, Importance::pointingOrChange)}, inputs);
    EXPECT_EQ(frames, (QList<ChosenFrame>{{2000, 1, Importance::pointingOrChange}, {2000, 2, Importance::pointingOrChange}}));
    const auto choice = AgentDocumentFrames::choose(inputs);
    EXPECT_EQ(choice.budget, 20);
    // 15 picks give 30 frames; one round drops (30 - 20) / 2 picks.
    EXPECT_EQ(choice.frames.size(), 20);
    for (qsizetype i = 0; i + 1 < choice.frames.size(); i += 2) {
        EXPECT_EQ(choice.frames.at(i).milliseconds, choice.frames.at(i + 1).milliseconds);
        EXPECT_EQ(choice.frames.at(i + 1).position, 2);
    }

    const QList<PickedFrame> picked = AgentDocumentFrames::pickedFrames(
        {{1000, 1, Importance::timer}, {1000, 2, Importance::timer}, {1000, 3, Importance::timer}}, {1, 3});
    EXPECT_EQ(picked, (QList<PickedFrame>{{1000, 1, Importance::timer}, {1000, 3, Importance::timer}}));
}

TEST(FramePicksTest, NoVideoTimeGivesNoFrames)
{
    AgentDocumentFrames::Inputs inputs = oneDisplay(0);
    inputs.chapters = {0};
    EXPECT_EQ(AgentDocumentFrames::choose(inputs), (AgentDocumentFrames::Choice{{}, 20}));
    EXPECT_EQ(AgentDocumentFrames::choose({}), (AgentDocumentFrames::Choice{{}, 20}));
}

} // namespace
} // namespace vl::agentdocs
