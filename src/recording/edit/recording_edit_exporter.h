#pragma once
// The in-place export of an edited take: every display movie re-encoded through its edits into a
// hidden "editing" file, its mixdown made again and its input track re-timed, then all of them
// swapped in at once (with a roll-back), "meta.json" brought up to date and the agent document
// discarded. Until the swap a failure or a cancel leaves the take as it was; a crash in between is
// repaired by the launch recovery. Blocking: run it off the main thread.
#include "foundation/file_manager.h"
#include "recording/edit/recording_edits.h"
#include "recording/edit/recording_export_failure.h"
#include "recording/engine/model/recording_take.h"

#include <QRect>
#include <functional>

namespace vl::platform {
class EditTranscoding;
}

namespace vl::recording {

struct RecordingExportEnvironment {
    foundation::FileManager* files = nullptr;
    platform::EditTranscoding* transcoder = nullptr;
    // Mixes every audio track of a movie into a stereo MPEG-4 file; throws on failure.
    std::function<void(const QString& movie, const QString& destination, const std::function<bool()>& isCancelled)> mixDown;
    // Throws only when even removing the agent folder fails. Called under the agent-document lock.
    std::function<void(const QString& takeFolder)> discardAgentDocument;
    std::mutex* agentDocumentLock = nullptr;
    QString preset = QStringLiteral("veryfast");
};

namespace RecordingEditExporter {

// Returns the updated take; throws RecordingExportError. `progress` may be called from any thread.
RecordingCapture exportEdits(const RecordingCapture& capture, const RecordingEdits& edits,
                             RecordingExportCancellation& cancellation, const std::function<void(double)>& progress,
                             const RecordingExportEnvironment& environment);

} // namespace RecordingEditExporter

} // namespace vl::recording
