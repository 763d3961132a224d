#include "agentdocs/agent_document_job.h"

#include "agentdocs/agent_document_chapters.h"
#include "agentdocs/agent_document_folder.h"
#include "agentdocs/agent_document_recording.h"
#include "agentdocs/agent_document_writer.h"
#include "agentdocs/frames/frame_extractor.h"
#include "agentdocs/frames/frame_picks.h"
#include "agentdocs/off_thread.h"
#include "foundation/atomic_file.h"
#include "foundation/platform_error.h"
#include "recording/engine/transcript/recording_transcript.h"

#include <algorithm>
#include <cerrno>

namespace vl::agentdocs {

namespace {

void announce(const QString& takeFolder, AgentDocumentStep step, const AgentDocumentJob::Progress& progress)
{
    {
        const std::lock_guard lock(agentDocumentFolderLock());
        replacePreparingStatusPage(AgentDocumentStatus::preparing(step), takeFolder);
    }
    if (progress)
        progress(step, 0);
}

QString stageName(AgentDocumentStep step)
{
    switch (step) {
    case AgentDocumentStep::reading:
        return QStringLiteral("reading");
    case AgentDocumentStep::transcript:
        return QStringLiteral("transcript");
    case AgentDocumentStep::screen:
    case AgentDocumentStep::chapters:
        return QStringLiteral("screen");
    case AgentDocumentStep::frames:
        return QStringLiteral("frames");
    case AgentDocumentStep::writing:
        return QStringLiteral("writing");
    }
    return {};
}

std::optional<platform::RecordingAudioSource> untranscribedSource(const RecordingTranscript& transcript,
                                                                  const recording::RecordingVideo& video)
{
    using Source = platform::RecordingAudioSource;
    if (!transcript.source)
        return std::nullopt;
    const Source other = *transcript.source == Source::systemAudio ? Source::microphone : Source::systemAudio;
    if (video.audioTracks.contains(other))
        return other;
    return std::nullopt;
}

} // namespace

AgentDocumentJob::AgentDocumentJob(AgentDocumentTools tools) : m_tools(std::move(tools)) {}

const foundation::FailureLog& AgentDocumentJob::failureLog()
{
    static const foundation::FailureLog log(QStringLiteral("agent-document"));
    return log;
}

bool AgentDocumentJob::isDiskFull(const std::exception& error)
{
    const auto* domain = dynamic_cast<const foundation::DomainError*>(&error);
    if (!domain)
        return false;
    const foundation::PlatformError platform = domain->platformError();
    const auto isNoSpace = [](const QString& errorDomain, qint64 code) {
        return (errorDomain == foundation::PlatformError::posixDomain && code == ENOSPC)
               || (errorDomain == foundation::PlatformError::fileDomain && code == 640);
    };
    return isNoSpace(platform.domain, platform.code)
           || (platform.underlying && isNoSpace(platform.underlying->domain, platform.underlying->code));
}

bool AgentDocumentJob::isCancellation(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AgentDocumentCancelled&) {
        return true;
    } catch (const recording::RecordingTranscriptionCancelled&) {
        return true;
    } catch (const recording::ScreenScanError& scan) {
        return scan.kind() == recording::ScreenScanError::Kind::cancelled;
    } catch (...) {
        return false;
    }
}

AgentDocumentFailure AgentDocumentJob::classify(std::exception_ptr error, AgentDocumentStep step)
{
    try {
        std::rethrow_exception(error);
    } catch (const AgentDocumentFailureError& failure) {
        return failure.failure();
    } catch (const speech::RecordingTranscriptFailure& failure) {
        return failure.kind() == speech::RecordingTranscriptFailure::Kind::speechModelMissing
                   ? AgentDocumentFailure::speechModelMissing
                   : AgentDocumentFailure::audioUnreadable;
    } catch (const FrameExtractionFailure&) {
        return AgentDocumentFailure::noFrameRead;
    } catch (const recording::ScreenScanError& scan) {
        if (scan.kind() == recording::ScreenScanError::Kind::noFrameRead)
            return AgentDocumentFailure::noFrameRead;
    } catch (const std::exception& other) {
        if (isDiskFull(other))
            return AgentDocumentFailure::diskFull;
    } catch (...) {
    }
    return step == AgentDocumentStep::transcript ? AgentDocumentFailure::transcriptFailed : AgentDocumentFailure::failed;
}

QCoro::Task<QString> AgentDocumentJob::run(QString takeFolder, Progress progress, support::CancellationToken cancel) const
{
    const AgentDocumentTools tools = m_tools;
    AgentDocumentStep step = AgentDocumentStep::reading;
    std::exception_ptr failure;
    try {
        announce(takeFolder, step, progress);
        const AgentDocumentRecording recording = AgentDocumentRecording::read(takeFolder);
        const std::optional<AgentDocumentRecording::Display> main = recording.mainDisplay();
        if (!main)
            throw AgentDocumentFailureError(AgentDocumentFailure::nothingToRead);
        const QList<AgentDocumentSource::Video> fingerprint = AgentDocumentSource::currentVideos(recording);
        const QString buildingFolder = makeAgentDocumentBuildingFolder(takeFolder);

        step = AgentDocumentStep::transcript;
        announce(takeFolder, step, progress);
        const std::function<void(double)> transcriptProgress = [progress](double fraction) {
            if (progress)
                progress(AgentDocumentStep::transcript, fraction);
        };
        QCoro::Task<RecordingTranscript> transcribing = tools.transcriber->transcript(main->video, transcriptProgress, cancel);
        const RecordingTranscript transcript = co_await std::move(transcribing);
        if (cancel.isCancelled())
            throw AgentDocumentCancelled();

        step = AgentDocumentStep::screen;
        announce(takeFolder, step, progress);
        const QList<AgentDocumentRecording::Display> readable = recording.readableDisplays();
        QStringList readableVideos;
        QList<int> readableNumbers;
        for (const AgentDocumentRecording::Display& display : readable) {
            readableVideos.append(display.video.file);
            readableNumbers.append(display.number);
        }
        QCoro::Task<recording::ScreenScan> scanning = tools.screen->scanChanges(readableVideos, cancel);
        const recording::ScreenScan scan = co_await std::move(scanning);
        if (cancel.isCancelled())
            throw AgentDocumentCancelled();

        step = AgentDocumentStep::chapters;
        announce(takeFolder, step, progress);
        const qint64 length = scan.ends.isEmpty() ? 0 : *std::max_element(scan.ends.begin(), scan.ends.end());
        QList<QList<int>> changes;
        for (const QList<qint64>& list : scan.changes) {
            QList<int> converted;
            for (const qint64 change : list)
                converted.append(int(std::clamp<qint64>(change, 0, 2147483647)));
            changes.append(converted);
        }
        const QList<int> chapters = AgentDocumentChapters::starts(
            transcript.lines, int(std::clamp<qint64>(length, 0, 2147483647)), int(readable.size()), changes);

        step = AgentDocumentStep::frames;
        announce(takeFolder, step, progress);
        QList<AgentDocumentContent::InputTrack> inputTracks;
        for (const AgentDocumentRecording::Display& display : readable) {
            if (auto track = AgentDocumentContent::InputTrack::read(display.number, display.input))
                inputTracks.append(*track);
        }
        AgentDocumentFrames::Inputs inputs;
        inputs.samples = scan.displays;
        inputs.changes = scan.changes;
        inputs.ends = scan.ends;
        inputs.threshold = scan.threshold;
        inputs.chapters = chapters;
        inputs.lines = transcript.lines;
        for (const AgentDocumentRecording::Display& display : readable) {
            QList<int> clicks;
            for (const AgentDocumentContent::InputTrack& track : inputTracks) {
                if (track.display == display.number) {
                    clicks = track.clickTimes();
                    break;
                }
            }
            inputs.clicks.append(clicks);
        }
        const AgentDocumentFrames::Choice choice = AgentDocumentFrames::choose(inputs);
        const QList<PickedFrame> picked = AgentDocumentFrames::pickedFrames(choice.frames, readableNumbers);
        QStringList allVideos;
        for (const AgentDocumentRecording::Display& display : recording.displays)
            allVideos.append(display.video.file);
        const QString framesFolder = buildingFolder + QStringLiteral("/frames");
        QCoro::Task<FrameReading> reading = tools.screen->readFrames(picked, choice.budget, allVideos, framesFolder, cancel);
        const FrameReading frames = co_await std::move(reading);
        if (cancel.isCancelled())
            throw AgentDocumentCancelled();

        step = AgentDocumentStep::writing;
        announce(takeFolder, step, progress);
        AgentDocumentContent content;
        content.facts.startedAt = recording.startedAt;
        content.facts.duration = recording.duration();
        for (const AgentDocumentRecording::Display& display : recording.displays)
            content.facts.displays.append({display.video.pixelWidth, display.video.pixelHeight});
        content.facts.appName = recording.appName;
        content.facts.domain = recording.domain;
        content.facts.version = tools.version;
        content.facts.preparedAt = tools.now();
        content.facts.timeZone = tools.timeZone;
        content.facts.wholeDisplays = recording.wholeDisplays;
        content.transcript = transcript;
        content.untranscribed = untranscribedSource(transcript, main->video);
        content.chapters = chapters;
        content.frames = frames;
        for (const AgentDocumentRecording::Display& display : recording.displays) {
            if (display.leftAsRecorded)
                content.displaysLeftAsRecorded.append(display.number);
        }
        content.inputTracks = inputTracks;
        for (const int number : readableNumbers) {
            if (std::none_of(inputTracks.begin(), inputTracks.end(),
                             [number](const AgentDocumentContent::InputTrack& track) { return track.display == number; }))
                content.displaysWithoutInput.append(number);
        }
        const QDateTime sourceTime = tools.now();
        const auto writeFiles = [content, buildingFolder, fingerprint, sourceTime] {
            const QMap<QString, QString> files = AgentDocumentWriter(content).files();
            for (auto it = files.begin(); it != files.end(); ++it)
                foundation::writeFileAtomically(it.value().toUtf8(), buildingFolder + QLatin1Char('/') + it.key());
            AgentDocumentSource source;
            source.version = 1;
            source.videos = fingerprint;
            source.preparedAt = sourceTime;
            foundation::writeFileAtomically(source.jsonData(), buildingFolder + QStringLiteral("/source.json"));
        };
        QCoro::Task<void> writing = offThread(writeFiles);
        co_await std::move(writing);
        if (cancel.isCancelled())
            throw AgentDocumentCancelled();
        QList<AgentDocumentSource::Video> now;
        try {
            now = AgentDocumentSource::currentVideos(AgentDocumentRecording::read(takeFolder));
        } catch (...) {
            throw AgentDocumentFailureError(AgentDocumentFailure::recordingChanged);
        }
        if (now != fingerprint)
            throw AgentDocumentFailureError(AgentDocumentFailure::recordingChanged);
        {
            const std::lock_guard lock(agentDocumentFolderLock());
            swapInAgentDocument(buildingFolder, takeFolder);
        }
        if (progress)
            progress(AgentDocumentStep::writing, 1);
        co_return takeFolder + QStringLiteral("/agent/recording.md");
    } catch (...) {
        failure = std::current_exception();
    }
    discardAgentDocumentBuildingFolder(takeFolder);
    if (cancel.isCancelled() || isCancellation(failure))
        throw AgentDocumentCancelled();
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        failureLog().record(stageName(step), error);
    } catch (...) {
    }
    throw AgentDocumentFailureError(classify(failure, step));
}

} // namespace vl::agentdocs
