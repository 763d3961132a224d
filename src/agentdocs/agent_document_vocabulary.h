#pragma once

// The words every part of agent-document building shares: the steps of one build, why a build
// failed, why it was stopped, how it ended and why a start was refused. Raw values are the case
// names, as the status pages and logs write them.
#include <QString>
#include <QStringView>

#include <exception>
#include <string>
#include <optional>
#include <variant>

namespace vl::agentdocs {

enum class AgentDocumentStep { reading, transcript, screen, chapters, frames, writing };

enum class AgentDocumentFailure {
    recordingMissing,
    nothingToRead,
    speechModelMissing,
    audioUnreadable,
    transcriptFailed,
    noFrameRead,
    diskFull,
    recordingChanged,
    failed,
};

enum class AgentDocumentStopReason { cancelled, recordingStarting, exported, movedToTrash, screengrabsStopped };

enum class AgentDocumentRefusal { screenGrabsOff, anotherIsRunning, recordingUnderWay, underReview };

QString toString(AgentDocumentStep step);
QString toString(AgentDocumentFailure failure);
QString toString(AgentDocumentStopReason reason);
QString toString(AgentDocumentRefusal refusal);
std::optional<AgentDocumentStep> agentDocumentStepFromString(QStringView text);
std::optional<AgentDocumentFailure> agentDocumentFailureFromString(QStringView text);
std::optional<AgentDocumentStopReason> agentDocumentStopReasonFromString(QStringView text);

// A build's failure as a thrown error.
class AgentDocumentFailureError : public std::exception {
public:
    explicit AgentDocumentFailureError(AgentDocumentFailure failure);
    AgentDocumentFailure failure() const { return m_failure; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    AgentDocumentFailure m_failure;
    std::string m_what;
};

// A refused start as a thrown error.
class AgentDocumentRefusalError : public std::exception {
public:
    explicit AgentDocumentRefusalError(AgentDocumentRefusal refusal) : m_refusal(refusal) {}
    AgentDocumentRefusal refusal() const { return m_refusal; }
    const char* what() const noexcept override { return "agent document start refused"; }

private:
    AgentDocumentRefusal m_refusal;
};

// The build was cancelled; never logged, never shown as a failure.
class AgentDocumentCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "agent document build cancelled"; }
};

// How a build ended.
struct AgentDocumentEnd {
    struct Ready {
        // recording.md in the new agent folder.
        QString document;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    std::variant<Ready, AgentDocumentFailure, AgentDocumentStopReason> value;

    static AgentDocumentEnd ready(const QString& document) { return {Ready{document}}; }
    static AgentDocumentEnd failed(AgentDocumentFailure failure) { return {failure}; }
    static AgentDocumentEnd stopped(AgentDocumentStopReason reason) { return {reason}; }

    bool isReady() const { return std::holds_alternative<Ready>(value); }
    std::optional<AgentDocumentFailure> failure() const;
    std::optional<AgentDocumentStopReason> stopReason() const;

    friend bool operator==(const AgentDocumentEnd&, const AgentDocumentEnd&) = default;
};

} // namespace vl::agentdocs
