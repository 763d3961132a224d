#pragma once
// What a review shows (a finished take), how it was opened, and the work on the take's files:
// listing them, copying the recording to the clipboard, deleting it, reading a saved one back.
#include "recording/engine/model/recording_take.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

namespace vl::platform {
class Pasteboard;
}

namespace vl::recording {

enum class RecordingReviewMode { afterRecording, saved };

class RecordingDeleteFailed final : public std::exception {
public:
    const char* what() const noexcept override { return "recording not deleted"; }
};

struct RecordingReviewInput {
    RecordingCapture capture;

    const QString& folder() const { return capture.folder; }
    // Each video's movie, then its mixdown when it has one.
    QStringList files() const;
    // Each video's mixdown when it has one, else its movie, as files on the clipboard. None (the
    // clipboard untouched) when there is nothing to copy; else whether the write succeeded.
    std::optional<bool> copyToPasteboard(platform::Pasteboard& pasteboard) const;
    // Removes the take folder with everything in it, never following a link. Throws
    // RecordingDeleteFailed, removing nothing, unless the folder is a take folder (by name, not a
    // link) that directly holds every file of the take.
    void deleteRecording() const;

    // The take of a saved recording from its folder's "meta.json"; none for any problem.
    static std::optional<RecordingCapture> loadSaved(const QString& folder);

    friend bool operator==(const RecordingReviewInput&, const RecordingReviewInput&) = default;
};

// Not empty, no "/", not "." or "..".
bool isSafeReviewFileName(const QString& name);

} // namespace vl::recording
