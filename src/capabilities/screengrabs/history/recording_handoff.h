#pragma once

// What ScreenGrabs' history needs of the recording side: a take folder that a recording produced,
// the outcome of its review, and the recordings library that lists takes. The recording engine,
// review and library implement these; until they are in the program the library is absent.
#include <QString>

#include <optional>

namespace vl::screengrabs {

enum class RecordingReviewFailure {
    invalidRepository,
    recordingMissing,
    diskFull,
    metadataFailed,
    copyFailed,
    deleteFailed,
    trashFailed,
};

struct RecordingReviewOutcome {
    enum class Kind { saved, copied, discarded, saveFailed, closed, movedToTrash };
    Kind kind = Kind::closed;
    // The take folder of the review's input.
    QString takeFolder;
    // saveFailed only.
    std::optional<RecordingReviewFailure> failure;

    friend bool operator==(const RecordingReviewOutcome&, const RecordingReviewOutcome&) = default;
};

class RecordingLibraryHandling {
public:
    virtual ~RecordingLibraryHandling() = default;
    // Reads the take folder's meta.json and lists the recording.
    virtual void add(const QString& takeFolder) = 0;
    // Brings the index in line with a finished review.
    virtual void apply(const RecordingReviewOutcome& outcome) = 0;
};

} // namespace vl::screengrabs
