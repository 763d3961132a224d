#pragma once

// The frames an agent document shows: which moments were picked, and what was read from each.
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace vl::agentdocs {

enum class FrameImportance { askOrChapter, pointingOrChange, timer };

struct PickedFrame {
    int milliseconds = 0;
    int display = 1;
    FrameImportance importance = FrameImportance::timer;
    friend bool operator==(const PickedFrame&, const PickedFrame&) = default;
};

// One line of text read from a frame, with its box in the frame's pixels.
struct FrameTextLine {
    QString text;
    QRectF box;
    friend bool operator==(const FrameTextLine&, const FrameTextLine&) = default;
};

struct FramePixelSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const FramePixelSize&, const FramePixelSize&) = default;
};

// GCC 12 warns that the payload of a disengaged std::optional member may be read uninitialized
// where this type's implicit moves are inlined into a sort or swap: <optional> only moves an
// engaged payload, so nothing is read (a false positive of the compiler on that header). The
// implicit members are placed at the type's name, so the warning is off for that line alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
struct ReadFrame {
#pragma GCC diagnostic pop
    PickedFrame frame;
    // The JPEG's location in the agent folder's frames folder.
    QString image;
    // Absent when the text couldn't be read; empty when the frame showed none.
    std::optional<QList<FrameTextLine>> text;
    std::optional<FramePixelSize> size;
    friend bool operator==(const ReadFrame&, const ReadFrame&) = default;
};

struct FrameReading {
    QList<ReadFrame> frames;
    // Picked frames the video did not yield.
    int skipped = 0;
    friend bool operator==(const FrameReading&, const FrameReading&) = default;
};

} // namespace vl::agentdocs
