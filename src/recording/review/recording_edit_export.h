#pragma once
// How the review runs an in-place export of a take's edits: a run that may report progress from
// any thread and throws on failure, and the removal of the working files a failed run leaves.
#include "recording/edit/recording_edits.h"
#include "recording/edit/recording_export_failure.h"
#include "recording/engine/model/recording_take.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vl::recording {

struct RecordingExportEnvironment;

struct RecordingEditExport {
    // Gives the take as it is after the export; throws (RecordingExportError or any error).
    using Run = std::function<QCoro::Task<RecordingCapture>(
        RecordingCapture capture, RecordingEdits edits, std::shared_ptr<RecordingExportCancellation> cancellation,
        std::function<void(double)> progress)>;
    Run run;
    std::function<void(const RecordingCapture&)> discardWorkingFiles;

    // The exporter of the edits on a worker thread.
    static RecordingEditExport live(std::shared_ptr<const RecordingExportEnvironment> environment);
};

} // namespace vl::recording
