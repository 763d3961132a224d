#include "recording/review/recording_edit_export.h"

#include "recording/edit/recording_edit_exporter.h"
#include "recording/edit/recording_export_files.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <variant>

namespace vl::recording {

RecordingEditExport RecordingEditExport::live(std::shared_ptr<const RecordingExportEnvironment> environment)
{
    RecordingEditExport result;
    result.run = [environment](RecordingCapture capture, RecordingEdits edits,
                               std::shared_ptr<RecordingExportCancellation> cancellation,
                               std::function<void(double)> progress) -> QCoro::Task<RecordingCapture> {
        // A future carries foreign exceptions only as "unhandled": classify on the worker and
        // throw the failure again here.
        const auto outcome = co_await QtConcurrent::run(
            [environment, capture, edits, cancellation, progress]() -> std::variant<RecordingCapture, RecordingExportFailure> {
                try {
                    return RecordingEditExporter::exportEdits(capture, edits, *cancellation, progress, *environment);
                } catch (const std::exception& error) {
                    return classifyExportError(error);
                }
            });
        if (const auto* failure = std::get_if<RecordingExportFailure>(&outcome))
            throw RecordingExportError(*failure);
        co_return std::get<RecordingCapture>(outcome);
    };
    result.discardWorkingFiles = [environment](const RecordingCapture& capture) {
        try {
            RecordingExportFiles::removeEditingFiles(capture, environment->files ? *environment->files : foundation::FileManager::standard());
        } catch (const std::exception&) {
        }
    };
    return result;
}

} // namespace vl::recording
