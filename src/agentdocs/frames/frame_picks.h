#pragma once

// Which moments of a recording an agent document shows as frames, and from which display:
// chapter starts, speech that points at the screen, screen changes and clicks, kept apart by a gap
// that grows with the recording's length, filled every 15 s while the screen keeps changing, one
// frame per display that changed, thinned least important kind first until they fit a budget.
#include "agentdocs/frame_reading.h"
#include "agentdocs/recording_transcript.h"
#include "recording/engine/scan/screen_scan.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vl::agentdocs {

struct Pick {
    qint64 milliseconds = 0;
    FrameImportance importance = FrameImportance::timer;
    // 1-based position among the readable displays; none when not tied to one.
    std::optional<qint64> display;
    friend bool operator==(const Pick&, const Pick&) = default;
};

// By importance, then time (stably), each kept unless a kept one lies closer than `spacing`.
// The result is in time order.
QList<Pick> spacedPicks(const QList<Pick>& picks, qint64 spacing);
// Drops up to `count` picks of the least important kind present, the rest of that kind kept
// evenly spread over `length` ms. `picks` is in time order and stays so.
void thinLeastImportant(QList<Pick>& picks, qint64 count, qint64 length);
// n indices into ascending `times`, nearest the middles of n equal slices of `length`.
QList<qsizetype> evenlySpread(const QList<qint64>& times, qsizetype n, qint64 length);
// "this", "here" and "button".
const QSet<QString>& pointingWords();

struct ChosenFrame {
    qint64 milliseconds = 0;
    // 1-based position among the readable displays.
    int position = 1;
    FrameImportance importance = FrameImportance::timer;
    friend bool operator==(const ChosenFrame&, const ChosenFrame&) = default;
};

class AgentDocumentFrames {
public:
    struct Inputs {
        // Per readable display position (index 0 is position 1).
        QList<QList<recording::ScreenScan::Sample>> samples;
        QList<QList<qint64>> changes;
        QList<qint64> ends;
        double threshold = recording::ScreenScan::defaultThreshold;
        QList<qint64> asks;
        QList<int> chapters;
        QList<RecordingTranscriptLine> lines;
        QList<QList<int>> clicks;
    };
    struct Choice {
        QList<ChosenFrame> frames;
        int budget = 20;
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    static qint64 gap(qint64 length);
    static int budget(qint64 length);
    static Choice choose(const Inputs& inputs);
    // Frames whose position names a readable display, with that display's number.
    static QList<PickedFrame> pickedFrames(const QList<ChosenFrame>& frames, const QList<int>& readableDisplayNumbers);

    // The steps of `choose`, open for tests.
    static QList<Pick> candidates(const Inputs& inputs, qint64 length);
    static QList<Pick> addTimerPicks(const QList<Pick>& picks, const Inputs& inputs, qint64 length);
    static QList<ChosenFrame> framesOfPicks(const QList<Pick>& picks, const Inputs& inputs);
    static bool changedBetween(const Inputs& inputs, int position, qint64 from, qint64 to);
};

} // namespace vl::agentdocs
