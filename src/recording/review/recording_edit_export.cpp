#include "recording/review/recording_edit_export.h"

#include "recording/edit/recording_edit_exporter.h"
#include "recording/edit/recording_export_files.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <variant>

namespace vl::recording {

namespace {

using ExportOutcome = std::variant<RecordingCapture, RecordingExportFailure>;

QCoro::Task<RecordingCapture> exportOnWorker(std::shared_ptr<const RecordingExportEnvironment> environment,
                                             RecordingCapture capture, RecordingEdits edits,
                                             std::shared_ptr<RecordingExportCancellation> cancellation,
                                             std::function<void(double)> progress)
{
    // A future carries foreign exceptions only as "unhandled": classify on the worker and throw
    // the failure again here.
    QFuture<ExportOutcome> future = QtConcurrent::run([environment, capture, edits, cancellation, progress]() -> ExportOutcome {
        try {
            return RecordingEditExporter::exportEdits(capture, edits, *cancellation, progress, *environment);
        } catch (const std::exception& error) {
            return classifyExportError(error);
        }
    });
    const ExportOutcome outcome = co_await future;
    if (const auto* failure = std::get_if<RecordingExportFailure>(&outcome))
        throw RecordingExportError(*failure);
    co_return std::get<RecordingCapture>(outcome);
}

} // namespace

RecordingEditExport RecordingEditExport::live(std::shared_ptr<const RecordingExportEnvironment> environment)
{
    RecordingEditExport result;
    result.run = [environment](RecordingCapture capture, RecordingEdits edits,
                               std::shared_ptr<RecordingExportCancellation> cancellation,
                               std::function<void(double)> progress) {
        return exportOnWorker(environment, std::move(capture), std::move(edits), std::move(cancellation),
                              std::move(progress));
    };
    result.discardWorkingFiles = [environment](const RecordingCapture& capture) {
        try {
            RecordingExportFiles::removeEditingFiles(capture, environment->files ? *environment->files
                                                                                 : foundation::FileManager::standard());
        } catch (const std::exception&) {
        }
    };
    return result;
}

} // namespace vl::recording
