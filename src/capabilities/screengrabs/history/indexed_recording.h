#pragma once

// A recording as the recordings index lists it, the shape the recordings library hands to
// ScreenGrabs (its take folder, start, length, the movie of each display and its poster frame).
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vl::screengrabs {

struct IndexedRecording {
    struct Video {
        QString file;                   // a name inside the folder
        std::optional<QString> mixdown; // the movie with every sound mixed, when there is one
        friend bool operator==(const Video&, const Video&) = default;
    };

    QUuid id;
    QString folder;
    QDateTime startedAt;
    double duration = 0; // seconds
    int displayCount = 0;
    QString target;
    std::vector<Video> videos;
    QString posterFrame;
    bool isMissing = false;

    // Per video, the mixdown when there is one, else the movie.
    QStringList playbackFiles() const;
    // Per video, the movie followed by its mixdown when there is one.
    QStringList videoAndMixdownFiles() const;

    friend bool operator==(const IndexedRecording&, const IndexedRecording&) = default;
};

} // namespace vl::screengrabs
