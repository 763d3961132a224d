#include "share/share_video.h"

#include "agentdocs/agent_document_vocabulary.h"
#include "foundation/file_manager.h"
#include "foundation/file_error.h"
#include "platform/media/edit_transcoding.h"
#include "platform/media/media_engine.h"
#include "platform/media/movie_reencoding.h"
#include "recording/edit/recording_export_failure.h"
#include "recording/edit/recording_frame_editor.h"
#include "recording/engine/model/capture_geometry.h"
#include "share/share_failure.h"
#include "share/share_take.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>

#include <cmath>
#include <memory>

namespace vl::share {

namespace {

using recording::RecordingExportError;
using recording::RecordingExportFailure;

[[noreturn]] void failExport(RecordingExportFailure failure)
{
    throw RecordingExportError(failure);
}

// The movie's name, size and modification time to the nanosecond; recordingMissing when it is gone.
agentdocs::AgentDocumentSource::Video readSource(const QString& movie)
{
    try {
        return agentdocs::AgentDocumentSource::Video::of(movie);
    } catch (const std::exception&) {
        failExport(RecordingExportFailure::recordingMissing);
    }
}

ShareSourceVideo asShareSource(const agentdocs::AgentDocumentSource::Video& video)
{
    return ShareSourceVideo{video.file, video.size,
                            QDateTime::fromMSecsSinceEpoch(qint64(std::floor(video.modified * 1000.0)), Qt::UTC)};
}

RecordingExportFailure classify(const std::exception& error)
{
    if (const auto* media = dynamic_cast<const platform::MediaFileError*>(&error))
        return recording::classifyExportError(foundation::FileError::posix(media->systemError()));
    if (const auto* agent = dynamic_cast<const agentdocs::AgentDocumentFailureError*>(&error);
        agent && agent->failure() == agentdocs::AgentDocumentFailure::recordingMissing)
        return RecordingExportFailure::recordingMissing;
    return recording::classifyExportError(error);
}

void encodeMovie(const QString& movie, const QString& working, recording::RecordingExportCancellation& cancellation,
                 const std::function<void(double)>& progress, const ShareVideoEncoder& encoder)
{
    const platform::MovieDescription description = encoder.describe(movie);
    if (!(description.duration > 0) || !std::isfinite(description.duration))
        failExport(RecordingExportFailure::failed);
    const int rate = std::min(ShareVideoExport::highestFrameRate,
                              recording::RecordingEditPlan::frameRate(description.minFrameDuration,
                                                                      description.nominalFrameRate));
    const int width = int(std::max<qint64>(2, recording::clampedInteger(description.size.width(), 0, 1048576, 2)));
    const int height = int(std::max<qint64>(2, recording::clampedInteger(description.size.height(), 0, 1048576, 2)));
    if (cancellation.isCancelled())
        failExport(RecordingExportFailure::cancelled);
    platform::MovieReencodeRequest request;
    request.source = movie;
    request.destination = working;
    request.duration = description.duration;
    request.outputSize = ShareVideoExport::outputSize(QSize(width, height));
    request.scales = std::max(width, height) > ShareVideoExport::longestSide;
    request.framesPerSecond = rate;
    request.videoBitRate = ShareVideoExport::videoBitRate;
    request.keyFrameSeconds = 2;
    request.preset = QStringLiteral("veryfast");
    request.profile = QStringLiteral("high");
    request.audioBitRate = ShareVideoExport::audioBitRate;
    request.fastStart = true;
    request.label = ShareVideoExport::label;
    request.isCancelled = [&cancellation] { return cancellation.isCancelled(); };
    request.progress = progress;
    encoder.reencode(request);
}

} // namespace

ShareVideoEncoder ShareVideoEncoder::system()
{
    ShareVideoEncoder encoder;
    encoder.describe = [](const QString& movie) { return platform::systemEditTranscoder()->describe(movie); };
    encoder.reencode = [](const platform::MovieReencodeRequest& request) { platform::reencodeMovie(request); };
    return encoder;
}

namespace ShareVideoExport {

std::optional<agentdocs::AgentDocumentRecording::Display> sharedDisplay(const agentdocs::AgentDocumentRecording& recording)
{
    if (auto main = recording.mainDisplay())
        return main;
    if (recording.displays.isEmpty())
        return std::nullopt;
    return recording.displays.first();
}

QString workingFolder(const QString& output)
{
    const QFileInfo info(output);
    return info.dir().filePath(QStringLiteral(".") + info.completeBaseName() + QStringLiteral(".partial"));
}

QSize outputSize(QSize source)
{
    const int longest = std::max(source.width(), source.height());
    return QSize(shareVideoSide(source.width(), longest), shareVideoSide(source.height(), longest));
}

ShareVideo run(const QString& recordingFolder, const QString& output, foundation::FileManager& files,
               recording::RecordingExportCancellation& cancellation, const std::function<void(double)>& progress,
               const ShareVideoEncoder& encoder)
{
    const QString folder = workingFolder(output);
    const QString working = QDir(folder).filePath(QFileInfo(output).fileName());
    try {
        const auto recording = agentdocs::AgentDocumentRecording::read(recordingFolder);
        const auto display = sharedDisplay(recording);
        if (!display)
            failExport(RecordingExportFailure::recordingMissing);
        const QString movie = display->video.file;
        const auto source = readSource(movie);
        files.removeItem(folder);
        if (const int error = files.makeFolder(folder, foundation::FileManager::defaultFolderMode); error != 0)
            throw foundation::FileError::posix(error);
        // The mixdown holds every sound of the display already summed.
        encodeMovie(display->video.mixdown.value_or(movie), working, cancellation, progress, encoder);
        // A movie that changed while it was encoded is not what this file shows.
        if (readSource(movie) != source)
            failExport(RecordingExportFailure::failed);
        struct stat status {};
        if (const int error = files.status(working, &status); error != 0)
            throw foundation::FileError::posix(error);
        const qint64 bytes = qint64(status.st_size);
        {
            // A cancel that comes during the move waits for it: a moved file stays.
            std::lock_guard swap(cancellation.swapLock());
            if (cancellation.isCancelled())
                failExport(RecordingExportFailure::cancelled);
            if (const int error = files.rename(working, output); error != 0)
                throw foundation::FileError::posix(error);
        }
        files.removeItem(folder);
        if (progress)
            progress(1.0);
        return ShareVideo{asShareSource(source), bytes};
    } catch (const std::exception& error) {
        files.removeItem(folder);
        if (cancellation.isCancelled())
            failExport(RecordingExportFailure::cancelled);
        failExport(classify(error));
    }
}

} // namespace ShareVideoExport

ShareUpload::ExportVideo reencodingExport(ShareVideoEncoder encoder)
{
    return [encoder](QString recordingFolder, QString output, std::function<void(double)> progress,
                     support::CancellationToken cancel) -> QCoro::Task<ShareVideo> {
        // A fresh flag for every export; the run's cancellation sets it from whatever thread.
        auto cancellation = std::make_shared<recording::RecordingExportCancellation>();
        const support::CancellationRegistration registration = cancel.onCancelled([cancellation] { cancellation->cancel(); });
        QFuture<ShareVideo> future = QtConcurrent::run([recordingFolder, output, progress, cancellation, encoder] {
            return ShareVideoExport::run(recordingFolder, output, foundation::FileManager::standard(), *cancellation, progress,
                                         encoder);
        });
        co_return co_await future;
    };
}

} // namespace vl::share
