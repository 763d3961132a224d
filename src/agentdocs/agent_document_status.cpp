#include "agentdocs/agent_document_status.h"

namespace vl::agentdocs {

namespace {

const QString notReadyTitle = QStringLiteral("# Not ready yet");
const QString notPreparedTitle = QStringLiteral("# Not prepared");
const QString readAgain = QStringLiteral("Read this file again in about 30 seconds.");
const QString askAgain = QStringLiteral("Ask the person to choose Share Local again.");
const QString stillPreparing = QStringLiteral("Vellumet is still preparing this recording. Now: ");
// The speech model's download size, as the preparing page announces it.
const QString speechModelSize = QStringLiteral("574 MB");

QString markerLine(const QString& word)
{
    return AgentDocumentStatus::markerStart() + word + QStringLiteral(" version=1 -->");
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

bool AgentDocumentStatus::isPreparing() const
{
    return std::holds_alternative<Preparing>(value) || std::holds_alternative<DownloadingSpeechModel>(value);
}

QString AgentDocumentStatus::word() const
{
    if (isPreparing())
        return QStringLiteral("preparing");
    if (std::holds_alternative<Stopped>(value))
        return QStringLiteral("stopped");
    if (std::holds_alternative<Changed>(value))
        return QStringLiteral("changed");
    return QStringLiteral("failed");
}

QString AgentDocumentStatus::title() const
{
    return isPreparing() ? notReadyTitle : notPreparedTitle;
}

QString AgentDocumentStatus::closingLine() const
{
    return isPreparing() ? readAgain : askAgain;
}

QString AgentDocumentStatus::stepWords(AgentDocumentStep step)
{
    switch (step) {
    case AgentDocumentStep::reading:
        return QStringLiteral("reading the recording");
    case AgentDocumentStep::transcript:
        return QStringLiteral("writing the transcript");
    case AgentDocumentStep::screen:
        return QStringLiteral("reading the screen");
    case AgentDocumentStep::chapters:
        return QStringLiteral("finding the chapters");
    case AgentDocumentStep::frames:
        return QStringLiteral("picking the frames");
    case AgentDocumentStep::writing:
        return QStringLiteral("writing the document");
    }
    return {};
}

QString AgentDocumentStatus::failurePhrase(AgentDocumentFailure failure)
{
    switch (failure) {
    case AgentDocumentFailure::recordingMissing:
        return QStringLiteral("the recording’s files are missing or can’t be read");
    case AgentDocumentFailure::nothingToRead:
        return QStringLiteral("nothing in the recording can be read");
    case AgentDocumentFailure::speechModelMissing:
        return QStringLiteral("the speech model is missing");
    case AgentDocumentFailure::audioUnreadable:
        return QStringLiteral("the sound can’t be read");
    case AgentDocumentFailure::transcriptFailed:
        return QStringLiteral("the transcript couldn’t be made");
    case AgentDocumentFailure::noFrameRead:
        return QStringLiteral("no frame could be read");
    case AgentDocumentFailure::diskFull:
        return QStringLiteral("the disk is full");
    case AgentDocumentFailure::recordingChanged:
        return QStringLiteral("the recording changed while it was being prepared");
    case AgentDocumentFailure::failed:
        return QStringLiteral("something went wrong");
    }
    return {};
}

QString AgentDocumentStatus::sentence() const
{
    return std::visit(
        Overloaded{
            [](const Preparing& preparing) -> QString { return stillPreparing + stepWords(preparing.step) + QStringLiteral("."); },
            [](const DownloadingSpeechModel&) -> QString {
                return stillPreparing + QStringLiteral("downloading the speech model it needs (") + speechModelSize
                       + QStringLiteral(").");
            },
            [](const Stopped& stopped) -> QString {
                switch (stopped.cause) {
                case StopCause::cancelled:
                    return QStringLiteral("Preparing this recording was cancelled.");
                case StopCause::newRecordingStarted:
                    return QStringLiteral("Preparing this recording stopped because a new recording started.");
                case StopCause::recordingEdited:
                    return QStringLiteral("Preparing this recording stopped because the recording was being edited. "
                                          "Once the edit is done, it can be prepared again.");
                case StopCause::interrupted:
                    return QStringLiteral("Vellumet stopped before it finished preparing this recording.");
                case StopCause::couldNotStart:
                    return QStringLiteral("Vellumet couldn’t start preparing this recording.");
                }
                return {};
            },
            [](const Failed& failed) -> QString {
                return QStringLiteral("Vellumet couldn’t prepare this recording: ") + failurePhrase(failed.failure)
                       + QStringLiteral(".");
            },
            [](const SpeechModelNotDownloaded&) -> QString {
                return QStringLiteral(
                    "Vellumet couldn’t prepare this recording: the speech model it needs didn’t download.");
            },
            [](const Changed&) -> QString {
                return QStringLiteral("This recording changed after it was prepared, so its document was removed.");
            },
        },
        value);
}

QString AgentDocumentStatus::pageText() const
{
    return markerLine(word()) + QStringLiteral("\n") + title() + QStringLiteral("\n\n") + sentence()
           + QStringLiteral("\n\n") + closingLine() + QStringLiteral("\n");
}

const QString& AgentDocumentStatus::preparingHeader()
{
    static const QString header = markerLine(QStringLiteral("preparing"));
    return header;
}

const QString& AgentDocumentStatus::markerStart()
{
    static const QString start = QStringLiteral("<!-- vellumet-agent-document status=");
    return start;
}

std::optional<AgentDocumentStatus> AgentDocumentStatus::afterEnd(const AgentDocumentEnd& end)
{
    if (const auto failure = end.failure())
        return failed(*failure);
    const auto reason = end.stopReason();
    if (!reason)
        return std::nullopt;
    switch (*reason) {
    case AgentDocumentStopReason::cancelled:
        return stopped(StopCause::cancelled);
    case AgentDocumentStopReason::recordingStarting:
        return stopped(StopCause::newRecordingStarted);
    case AgentDocumentStopReason::exported:
        return stopped(StopCause::recordingEdited);
    case AgentDocumentStopReason::screengrabsStopped:
        return stopped(StopCause::interrupted);
    case AgentDocumentStopReason::movedToTrash:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vl::agentdocs
