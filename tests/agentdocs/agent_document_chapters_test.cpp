#include "agentdocs/agent_document_chapters.h"

#include <gtest/gtest.h>

namespace vl::agentdocs {
namespace {

using Spoken = AgentDocumentChapters::Spoken;

RecordingTranscriptLine said(int fromMs, int toMs)
{
    return RecordingTranscriptLine::speech(fromMs / 1000.0, toMs / 1000.0, QStringLiteral("words"));
}

// Stretches of the given lengths separated by the given pauses, from 0.
QList<RecordingTranscriptLine> talk(int stretchLength, const QList<int>& pauses)
{
    QList<RecordingTranscriptLine> lines;
    int at = 0;
    for (qsizetype i = 0; i <= pauses.size(); ++i) {
        lines.append(said(at, at + stretchLength));
        at += stretchLength + (i < pauses.size() ? pauses[i] : 0);
    }
    return lines;
}

TEST(AgentDocumentChaptersTest, StartsFollowSpeechPausesAndScreenChanges)
{
    struct Case {
        const char* name;
        QList<RecordingTranscriptLine> lines;
        int length;
        int displays;
        QList<QList<int>> changes;
        QList<int> expected;
    };
    const std::vector<Case> cases = {
        {"nothing at all", {}, 0, 1, {}, {0}},
        {"negative length", {}, -5, 1, {{10}}, {0}},
        {"no speech, changes picked apart", {}, 100000, 1, {{80000, 20000, 40000, 65000}}, {0, 40000}},
        {"gap lines only", {RecordingTranscriptLine::gap(0, 100, RecordingTranscriptGap::noSpeech)}, 100000, 1,
         {{40000}}, {0, 40000}},
        {"speech early starts the first chapter", {said(5000, 20000)}, 30000, 1, {}, {5000}},
        {"late speech keeps 0", {said(45000, 60000)}, 60000, 1, {}, {0, 45000}},
        {"short groups join the first",
         {said(0, 1000), said(6000, 7000), said(20000, 21000)}, 21000, 1, {{3000}}, {0}},
        {"short pauses make one group", talk(2000, {7000, 7000, 7000}), 35000, 1, {}, {0}},
        {"change in a 4 s pause opens a group",
         talk(1000, {500, 500, 5000, 500, 500}), 9000, 1, {{5000}}, {0, 9000}},
        {"change outside the pause", talk(1000, {500, 500, 5000, 500, 500}), 9000, 1, {{3000}}, {0}},
        {"10 s pause opens a group without a change",
         talk(1000, {500, 500, 10000, 500, 500}), 20000, 1, {}, {0, 14000}},
        {"9.999 s pause without a change", talk(1000, {500, 500, 9999, 500, 500}), 20000, 1, {}, {0}},
        {"change at the pause's end counts", talk(1000, {500, 500, 5000, 500, 500}), 9000, 1, {{9000}}, {0, 9000}},
        {"3.999 s pause with a change", talk(1000, {500, 500, 3999, 500, 500}), 9000, 1, {{5000}}, {0}},
        {"change at a silence's edge is no candidate", {said(0, 40000), said(80000, 81000)}, 81000, 1, {{40000}}, {0}},
        {"change just inside a silence", {said(0, 40000), said(80000, 81000)}, 81000, 1, {{40001}}, {0, 40001}},
        {"trailing silence", {said(0, 1000), said(2000, 3000), said(4000, 5000)}, 200000, 1, {{20000, 50000, 160000, 180000}},
         {0, 50000, 160000}},
        {"only the first display's changes with one display", {}, 100000, 1, {{}, {50000}}, {0}},
        {"every readable display's changes", {}, 100000, 2, {{}, {50000}}, {0, 50000}},
        {"a missing change list counts as empty", {}, 100000, 3, {{50000}}, {0, 50000}},
        {"duplicates across displays", {}, 100000, 2, {{50000}, {50000}}, {0, 50000}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentDocumentChapters::starts(c.lines, c.length, c.displays, c.changes), c.expected) << c.name;
}

TEST(AgentDocumentChaptersTest, LongTalkIsCutAtItsLongestPauseAgainAndAgain)
{
    // Six stretches of 100 s; the longest pause (9 s) lies between the third and fourth.
    const QList<RecordingTranscriptLine> once = talk(100000, {5000, 6000, 9000, 5000, 5000});
    EXPECT_EQ(AgentDocumentChapters::starts(once, 530000, 1, {}), QList<int>({0, 320000}));

    // Twelve: the first cut (9 s, before the ninth) leaves a left part over 600 s, cut again at 8 s.
    const QList<int> pauses = {5000, 5000, 8000, 5000, 5000, 5000, 5000, 9000, 5000, 5000, 5000};
    const QList<RecordingTranscriptLine> twice = talk(100000, pauses);
    const int fourth = 3 * 100000 + 5000 + 5000 + 8000;
    const int ninth = 8 * 100000 + 5000 * 6 + 8000 + 9000;
    EXPECT_EQ(AgentDocumentChapters::starts(twice, 1300000, 1, {}), QList<int>({0, fourth, ninth}));

    // Equal longest pauses: the cut goes at the earlier one.
    const QList<Spoken> tie = {{0, 300000}, {307000, 400000}, {407000, 700000}};
    const QList<AgentDocumentChapters::Group> cut = AgentDocumentChapters::split({tie});
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0], AgentDocumentChapters::Group({tie[0]}));
    EXPECT_EQ(cut[1].front(), tie[1]);
}

TEST(AgentDocumentChaptersTest, StepsGroupAbsorbAndPick)
{
    const QList<Spoken> two = {{0, 1000}, {5000, 6000}};
    EXPECT_EQ(AgentDocumentChapters::group(two, {}).size(), 1);
    EXPECT_EQ(AgentDocumentChapters::group(two, {5000}).size(), 2);
    EXPECT_EQ(AgentDocumentChapters::group(two, {1000}).size(), 2);
    EXPECT_EQ(AgentDocumentChapters::group(two, {6000}).size(), 1);

    // The first group stays whatever its size; later short ones join what came before.
    const QList<AgentDocumentChapters::Group> groups = {{{0, 1}}, {{10, 11}, {12, 13}, {14, 15}}, {{20, 21}}};
    const QList<AgentDocumentChapters::Group> absorbed = AgentDocumentChapters::absorbShort(groups);
    ASSERT_EQ(absorbed.size(), 2);
    EXPECT_EQ(absorbed[0].size(), 1);
    EXPECT_EQ(absorbed[1].size(), 4);

    EXPECT_EQ(AgentDocumentChapters::picks(std::nullopt, {10000, 20000, 40000}, 100000), QList<int>({10000, 40000}));
    EXPECT_EQ(AgentDocumentChapters::picks(0, {30000, 70000, 70001}, 100000), QList<int>({30000, 70000}));
}

} // namespace
} // namespace vl::agentdocs
