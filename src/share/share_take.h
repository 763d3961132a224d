#pragma once

// A take folder as sharing reads it: its length, its displays with their movies and input files,
// and the display a share shows. Read from the take's meta.json; nothing else of the folder.
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vl::share {

struct ShareTakeDisplay {
    // 1-based, in the order of the take's movies.
    int number = 1;
    QString file;
    std::optional<QString> mixdown;
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::optional<QString> input;
    bool hasAudio = false;
    friend bool operator==(const ShareTakeDisplay&, const ShareTakeDisplay&) = default;
};

struct ShareTake {
    QDateTime startedAt;
    qint64 durationMs = 0;
    std::vector<ShareTakeDisplay> displays;
    // The display the review chose, when it chose one that exists.
    std::optional<int> mainDisplay;

    // The display a share shows: the main display, else the first; none without displays.
    std::optional<ShareTakeDisplay> shareDisplay() const;

    // None when meta.json is missing or cannot be read.
    static std::optional<ShareTake> read(const QString& takeFolder);
};

// One side of the shared video: the long side kept to 2560, each side even and at least 2.
int shareVideoSide(int side, int longest);

} // namespace vl::share
