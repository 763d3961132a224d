#include "recording/edit/recording_edit_exporter.h"

#include "foundation/atomic_file.h"
#include "foundation/failure_log.h"
#include "foundation/file_error.h"
#include "platform/media/edit_transcoding.h"
#include "recording/edit/recording_export_files.h"
#include "recording/edit/recording_frame_editor.h"
#include "recording/edit/recording_index_file.h"
#include "recording/engine/model/capture_geometry.h"
#include "recording/engine/writing/recording_movie_writer.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <sys/stat.h>

namespace vl::recording {

namespace {

const foundation::FailureLog& exporterFailureLog()
{
    static const foundation::FailureLog log(QStringLiteral("screencast"));
    return log;
}

bool exporterEntryExists(foundation::FileManager& files, const QString& path)
{
    struct stat info {};
    return files.status(path, &info) == 0;
}

// Where a sample of recording time t lands on the edited timeline; none outside the kept ranges
// (the very end of the last range counts as inside).
std::optional<double> editedTime(const QList<RecordingTimeRange>& kept, double t)
{
    double offset = 0;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const auto& r = kept[i];
        if (r.start <= t && (t < r.end || (i == kept.size() - 1 && t == r.end)))
            return offset + (t - r.start);
        offset += r.length();
    }
    return std::nullopt;
}

// Whether the plan's editor changes any kept frame: a crop short of the whole frame, or a blur
// showing inside a kept range.
bool exportChangesPictures(const RecordingEditPlan& plan)
{
    if (plan.editor.crop != QRect(QPoint(0, 0), plan.editor.frameSize) || plan.outputSize != plan.editor.frameSize)
        return true;
    for (const auto& blur : plan.editor.blurs)
        for (const auto& range : plan.kept)
            if (blur.time.start < range.end && range.start < blur.time.end)
                return true;
    return false;
}

} // namespace

namespace RecordingEditExporter {

std::optional<QJsonObject> editedInputTrack(const QJsonObject& track, const QList<RecordingTimeRange>& kept, int width,
                                            int height, const QRect& crop)
{
    QJsonObject result = track;
    const double sx = crop.width() > 0 ? double(width) / crop.width() : 1;
    const double sy = crop.height() > 0 ? double(height) / crop.height() : 1;
    for (const QString& key : {QStringLiteral("pointer"), QStringLiteral("clicks"), QStringLiteral("shortcuts")}) {
        const QJsonValue value = track.value(key);
        if (value.isUndefined() || value.isNull())
            continue;
        if (!value.isArray())
            return std::nullopt;
        QJsonArray kept_;
        for (const auto& element : value.toArray()) {
            if (!element.isObject() || !element.toObject().value(QStringLiteral("time")).isDouble())
                return std::nullopt;
            QJsonObject sample = element.toObject();
            const auto time = editedTime(kept, sample.value(QStringLiteral("time")).toDouble());
            if (!time)
                continue;
            sample.insert(QStringLiteral("time"), *time);
            if (sample.contains(QStringLiteral("x")) && sample.contains(QStringLiteral("y"))) {
                if (!sample.value(QStringLiteral("x")).isDouble() || !sample.value(QStringLiteral("y")).isDouble())
                    return std::nullopt;
                sample.insert(QStringLiteral("x"), (sample.value(QStringLiteral("x")).toDouble() - crop.x()) * sx);
                sample.insert(QStringLiteral("y"), (sample.value(QStringLiteral("y")).toDouble() - crop.y()) * sy);
            }
            kept_.append(sample);
        }
        result.insert(key, kept_);
    }
    result.insert(QStringLiteral("width"), width);
    result.insert(QStringLiteral("height"), height);
    return result;
}

RecordingCapture exportEdits(const RecordingCapture& capture, const RecordingEdits& edits,
                             RecordingExportCancellation& cancellation, const std::function<void(double)>& progress,
                             const RecordingExportEnvironment& env)
{
    foundation::FileManager& files = env.files ? *env.files : foundation::FileManager::standard();
    const auto report = [&](double value) {
        if (progress)
            progress(std::clamp(value, 0.0, 1.0));
    };
    for (const auto& video : capture.videos)
        if (!exporterEntryExists(files, video.file))
            throw RecordingExportError(RecordingExportFailure::recordingMissing);
    const int n = std::max<int>(1, int(capture.videos.size()));
    RecordingSwapList pairs;
    QList<RecordingVideo> outputVideos;
    QList<int> leftAsRecorded;
    QStringList inputTracksToRemove;
    QList<int> newlyMarked;
    const QString metaFile = capture.folder + QStringLiteral("/meta.json");
    const auto isCancelled = [&] { return cancellation.isCancelled(); };
    const auto failIfCancelled = [&] {
        if (cancellation.isCancelled())
            throw RecordingExportError(RecordingExportFailure::cancelled);
    };
    RecordingCapture result{capture.folder, {}, 0, capture.endedEarly, capture.displaysEndedEarly};
    try {
        for (int i = 0; i < capture.videos.size(); ++i) {
            const RecordingVideo& video = capture.videos[i];
            failIfCancelled();
            const auto kept = edits.clampedKeptRanges(video.duration);
            const auto leaveAsRecorded = [&] {
                report(double(i + 1) / n);
                outputVideos.append(video);
                leftAsRecorded.append(i);
            };
            if (keptLength(kept) < 0.1) {
                leaveAsRecorded();
                continue;
            }
            const QString editing = markedPath(video.file, editingMark);
            pairs.append({video.file, editing});
            platform::MovieDescription description;
            RecordingEditPlan plan;
            try {
                description = env.transcoder->describe(video.file);
                plan = RecordingEditPlan::make(edits, i, true, description.duration, QSizeF(description.size),
                                               description.minFrameDuration, description.nominalFrameRate);
            } catch (const RecordingEditPlanError& error) {
                if (error.error() != RecordingEditPlan::Error::nothingKept)
                    throw RecordingExportError(RecordingExportFailure::failed);
                pairs.removeLast();
                leaveAsRecorded();
                continue;
            }
            if (!(plan.duration() > 0))
                throw RecordingExportError(RecordingExportFailure::failed);
            files.removeItem(editing);
            // Audio tracks with something inside the kept ranges.
            QList<int> exported;
            for (int j = 0; j < description.audioChannels.size(); ++j) {
                const auto [start, end] = description.audioRanges.value(j);
                for (const auto& r : plan.kept)
                    if (r.start < end && start < r.end) {
                        exported.append(j);
                        break;
                    }
            }
            platform::EditTranscodeRequest request;
            request.source = video.file;
            request.destination = editing;
            for (const auto& r : plan.kept)
                request.kept.append({r.start, r.end});
            request.framesPerSecond = plan.framesPerSecond;
            request.outputSize = plan.outputSize;
            request.videoBitRate = videoCodec(plan.outputSize.width(), plan.outputSize.height(), plan.framesPerSecond).bitRate;
            request.preset = env.preset;
            const RecordingFrameEditor editor = plan.editor;
            // Without an edit of the pictures the transcoder may copy the video where it can.
            if (exportChangesPictures(plan)) {
                request.editFrame = [editor](const QImage& frame, double t) { return editor.apply(frame, t); };
                // Without a blur the editor only cuts the crop out.
                request.crop = editor.crop;
                request.editsBeyondCrop = [editor](double t) { return editor.hasActiveBlur(t); };
            }
            request.audioBitRate = [](int channels) { return audioBitRate(channels); };
            request.audioTracks = exported;
            request.isCancelled = isCancelled;
            request.progress = [&, i](double x) { report((0.85 * x + i) / n); };
            const auto transcoded = env.transcoder->transcode(request);
            const int width = int(clampedInteger(transcoded.size.width(), 0, 1048576, 2));
            const int height = int(clampedInteger(transcoded.size.height(), 0, 1048576, 2));

            RecordingVideo updated = video;
            if (video.mixdown) {
                failIfCancelled();
                const QString mixdownEditing = markedPath(*video.mixdown, editingMark);
                pairs.append({*video.mixdown, mixdownEditing});
                env.mixDown(editing, mixdownEditing, isCancelled);
            }
            const QString inputPath = RecordingExportFiles::inputTrackPath(video.file);
            updated.input.reset();
            if (exporterEntryExists(files, inputPath)) {
                QByteArray bytes;
                // The cap of readFile (64 MiB) makes a larger track unreadable.
                if (const int error = files.readFile(inputPath, &bytes); error != 0)
                    throw foundation::FileError::posix(error);
                const QJsonDocument document = QJsonDocument::fromJson(bytes);
                const QRect crop = i < edits.displays.size() ? edits.displays[i].cropPixelRect(video.pixelWidth, video.pixelHeight)
                                                              : QRect(0, 0, video.pixelWidth, video.pixelHeight);
                const auto edited = document.isObject() ? editedInputTrack(document.object(), kept, width, height, crop)
                                                        : std::nullopt;
                if (!edited) {
                    inputTracksToRemove.append(inputPath);
                } else {
                    const QString inputEditing = markedPath(inputPath, editingMark);
                    pairs.append({inputPath, inputEditing});
                    foundation::writeFileAtomically(prettyJson(*edited), inputEditing, files);
                    updated.input = inputPath;
                }
            }
            failIfCancelled();
            report(double(i + 1) / n);
            updated.pixelWidth = width;
            updated.pixelHeight = height;
            updated.duration = transcoded.duration;
            if (video.audioTracks.size() == description.audioChannels.size()) {
                QList<RecordingAudioSource> sources;
                for (int j : exported)
                    sources.append(video.audioTracks[j]);
                updated.audioTracks = sources;
            }
            outputVideos.append(updated);
        }
        result.videos = outputVideos;
        for (const auto& v : outputVideos)
            result.duration = std::max(result.duration, v.duration);
        newlyMarked = RecordingExportFiles::markLeftAsRecorded(leftAsRecorded, metaFile, files);
        std::lock_guard swap(cancellation.swapLock());
        if (cancellation.isCancelled())
            throw RecordingExportError(RecordingExportFailure::cancelled);
        RecordingExportFiles::replaceOriginals(pairs, files);
        for (const auto& path : inputTracksToRemove)
            if (const int error = files.removeItem(path); error != 0)
                exporterFailureLog().record(QStringLiteral("export-input-track-remove"), foundation::PlatformError::posix(error));
        try {
            RecordingExportFiles::rewriteMetadata(result, files);
        } catch (const std::exception& error) {
            exporterFailureLog().record(QStringLiteral("export-metadata"), error);
        }
        if (env.discardAgentDocument) {
            try {
                std::unique_lock agent = env.agentDocumentLock ? std::unique_lock(*env.agentDocumentLock)
                                                               : std::unique_lock<std::mutex>();
                env.discardAgentDocument(capture.folder);
            } catch (const std::exception& error) {
                exporterFailureLog().record(QStringLiteral("export-agent-document"), error);
            }
        }
        return result;
    } catch (const std::exception& error) {
        for (const auto& [file, editing] : pairs)
            files.removeItem(editing);
        RecordingExportFiles::unmarkLeftAsRecorded(newlyMarked, metaFile, files);
        if (cancellation.isCancelled())
            throw RecordingExportError(RecordingExportFailure::cancelled);
        if (const auto* media = dynamic_cast<const platform::MediaFileError*>(&error))
            throw RecordingExportError(classifyExportError(foundation::FileError::posix(media->systemError())));
        throw RecordingExportError(classifyExportError(error));
    }
}

} // namespace RecordingEditExporter

} // namespace vl::recording
