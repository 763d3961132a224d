#include "agentdocs/agent_document_vocabulary.h"

#include <array>

namespace vl::agentdocs {

namespace {

const std::array<const char*, 6> stepNames = {"reading", "transcript", "screen", "chapters", "frames", "writing"};
const std::array<const char*, 9> failureNames = {"recordingMissing", "nothingToRead",   "speechModelMissing",
                                                 "audioUnreadable",  "transcriptFailed", "noFrameRead",
                                                 "diskFull",         "recordingChanged", "failed"};
const std::array<const char*, 5> stopNames = {"cancelled", "recordingStarting", "exported", "movedToTrash",
                                              "screengrabsStopped"};
const std::array<const char*, 4> refusalNames = {"screenGrabsOff", "anotherIsRunning", "recordingUnderWay",
                                                 "underReview"};

template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<const char*, N>& names, QStringView text)
{
    for (std::size_t index = 0; index < N; ++index) {
        if (text == QLatin1String(names[index]))
            return Enum(index);
    }
    return std::nullopt;
}

} // namespace

QString toString(AgentDocumentStep step)
{
    return QString::fromLatin1(stepNames.at(std::size_t(step)));
}

QString toString(AgentDocumentFailure failure)
{
    return QString::fromLatin1(failureNames.at(std::size_t(failure)));
}

QString toString(AgentDocumentStopReason reason)
{
    return QString::fromLatin1(stopNames.at(std::size_t(reason)));
}

QString toString(AgentDocumentRefusal refusal)
{
    return QString::fromLatin1(refusalNames.at(std::size_t(refusal)));
}

std::optional<AgentDocumentStep> agentDocumentStepFromString(QStringView text)
{
    return fromName<AgentDocumentStep>(stepNames, text);
}

std::optional<AgentDocumentFailure> agentDocumentFailureFromString(QStringView text)
{
    return fromName<AgentDocumentFailure>(failureNames, text);
}

std::optional<AgentDocumentStopReason> agentDocumentStopReasonFromString(QStringView text)
{
    return fromName<AgentDocumentStopReason>(stopNames, text);
}

AgentDocumentFailureError::AgentDocumentFailureError(AgentDocumentFailure failure)
    : m_failure(failure), m_what("agent document failed: " + toString(failure).toStdString())
{
}

std::optional<AgentDocumentFailure> AgentDocumentEnd::failure() const
{
    if (const auto* failure = std::get_if<AgentDocumentFailure>(&value))
        return *failure;
    return std::nullopt;
}

std::optional<AgentDocumentStopReason> AgentDocumentEnd::stopReason() const
{
    if (const auto* reason = std::get_if<AgentDocumentStopReason>(&value))
        return *reason;
    return std::nullopt;
}

} // namespace vl::agentdocs
