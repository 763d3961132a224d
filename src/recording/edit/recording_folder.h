#pragma once
// Take folders found on disk: which children of a recordings folder are takes, what their
// "meta.json" says, which of them the index does not list yet, and the screenshots that old
// screenshot take folders hold. A take that was killed before its "meta.json" was written is
// described again from its movies, so that a crash never hides a recording.
#include "recording/edit/recording_index_file.h"

#include <QDateTime>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace vl::platform {
class EditTranscoding;
}

namespace vl::recording {

// What a movie file says about itself; none when it cannot be decoded.
struct RecordingMovieFacts {
    double duration = 0;
    QSize size;
    int audioTracks = 0;
};
using RecordingMovieProbe = std::function<std::optional<RecordingMovieFacts>(const QString& file)>;
// The probe over the media layer: duration, picture size and audio tracks of a decodable movie.
RecordingMovieProbe movieProbe(std::shared_ptr<platform::EditTranscoding> transcoder);

struct RecordingScanOptions {
    // Describes the movies of a take without "meta.json"; without it such takes are left out.
    RecordingMovieProbe probe;
    // The time the scan started; a take whose files changed within `quietSeconds` before it may
    // still be recording and is left alone.
    QDateTime now;
    qint64 quietSeconds = 60;
};

struct RecordingFolder {
    QString folder;
    RecordingStructure structure;
    QString resolvedPath;

    // A take folder's name (the recorder's rule).
    static bool isTakeName(QStringView name);

    static QList<RecordingFolder> scan(const QString& folder, const RecordingScanOptions& options = {});
    static QList<RecordingFolder> takeFolders(const QStringList& folders, const RecordingScanOptions& options = {});
    static QList<RecordingFolder> unindexed(const QList<RecordingFolder>& found, const QStringList& listedFolders);
    static QStringList screenshotFiles(const QString& folder);

    // Writes a "meta.json" for a take folder that has none, from its movies ("video-N.mov" and
    // their mixdowns), marked "interrupted". Returns the structure it wrote, or none when no movie
    // of the folder plays or the file cannot be written.
    static std::optional<RecordingStructure> rebuildMetadata(const QString& takeFolder, const RecordingScanOptions& options);
};

} // namespace vl::recording
