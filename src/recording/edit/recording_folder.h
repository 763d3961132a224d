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
    // Seconds, to the end of its longest track (picture or sound).
    double duration = 0;
    QSize size;
    int audioTracks = 0;
};
using RecordingMovieProbe = std::function<std::optional<RecordingMovieFacts>(const QString& file)>;
// The probe over the media layer: duration, picture size and audio tracks of a decodable movie.
RecordingMovieProbe movieProbe(std::shared_ptr<platform::EditTranscoding> transcoder);

// Makes the mixdown of a movie (throws on failure, leaving nothing at `mixdown`).
using RecordingMixdownMaker =
    std::function<void(const QString& movie, const QString& mixdown, const std::function<bool()>& isCancelled)>;

struct RecordingScanOptions {
    // Describes the movies of a take without "meta.json"; without it such takes are left out.
    RecordingMovieProbe probe;
    // The time the scan started (the start of a take folder whose name tells none).
    QDateTime now;
    // Makes a mixdown again where a take lacks one; without it missing mixdowns stay missing.
    RecordingMixdownMaker mixDown;
    // Asked between takes and during a mixdown: the program is going.
    std::function<bool()> isCancelled;
};

struct RecordingFolder {
    QString folder;
    RecordingStructure structure;
    QString resolvedPath;

    // A take folder's name (the recorder's rule).
    static bool isTakeName(QStringView name);
    // When the take in a folder so named started (its name counts Unix seconds); none for "0".
    static std::optional<QDateTime> startOfTake(const QString& takeFolder);

    static QList<RecordingFolder> scan(const QString& folder, const RecordingScanOptions& options = {});
    static QList<RecordingFolder> takeFolders(const QStringList& folders, const RecordingScanOptions& options = {});
    static QList<RecordingFolder> unindexed(const QList<RecordingFolder>& found, const QStringList& listedFolders);
    static QStringList screenshotFiles(const QString& folder);

    // Writes a "meta.json" for a take folder that has none, from its movies ("video-N.mov" and
    // the mixdowns that decode), marked "interrupted". Returns the structure it wrote, or none
    // when a running take holds the folder (TakeFolderClaim), no movie of the folder plays or the
    // file cannot be written.
    static std::optional<RecordingStructure> rebuildMetadata(const QString& takeFolder, const RecordingScanOptions& options);

    // Makes a take folder that no running take holds whole again after the program ended during
    // the take or its stop (a kill, a quit, a full disk): "meta.json" rebuilt when missing; a
    // mixdown it names that does not decode is dropped, and one missing where a movie carries two
    // sounds or more is made again. Needs the probe. Returns the folders whose "meta.json" changed.
    static QList<RecordingFolder> repairTakes(const QStringList& folders, const RecordingScanOptions& options);
    static std::optional<RecordingStructure> repair(const QString& takeFolder, const RecordingScanOptions& options);
};

} // namespace vl::recording
