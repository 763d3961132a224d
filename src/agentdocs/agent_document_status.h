#pragma once

// The short pages that stand in "agent/recording.md" while no finished document can be shown:
// still preparing (and which step), stopped, failed, or removed because the recording changed.
// Written for the agent that opens the file; the first line says which kind of page it is.
#include "agentdocs/agent_document_vocabulary.h"

#include <QString>

#include <variant>

namespace vl::agentdocs {

struct AgentDocumentStatus {
    enum class StopCause { cancelled, newRecordingStarted, recordingEdited, interrupted, couldNotStart };
    struct Preparing {
        AgentDocumentStep step = AgentDocumentStep::reading;
        friend bool operator==(const Preparing&, const Preparing&) = default;
    };
    struct DownloadingSpeechModel {
        friend bool operator==(const DownloadingSpeechModel&, const DownloadingSpeechModel&) = default;
    };
    struct Stopped {
        StopCause cause = StopCause::cancelled;
        friend bool operator==(const Stopped&, const Stopped&) = default;
    };
    struct Failed {
        AgentDocumentFailure failure = AgentDocumentFailure::failed;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct SpeechModelNotDownloaded {
        friend bool operator==(const SpeechModelNotDownloaded&, const SpeechModelNotDownloaded&) = default;
    };
    struct Changed {
        friend bool operator==(const Changed&, const Changed&) = default;
    };

    std::variant<Preparing, DownloadingSpeechModel, Stopped, Failed, SpeechModelNotDownloaded, Changed> value;

    static AgentDocumentStatus preparing(AgentDocumentStep step) { return {Preparing{step}}; }
    static AgentDocumentStatus downloadingSpeechModel() { return {DownloadingSpeechModel{}}; }
    static AgentDocumentStatus stopped(StopCause cause) { return {Stopped{cause}}; }
    static AgentDocumentStatus failed(AgentDocumentFailure failure) { return {Failed{failure}}; }
    static AgentDocumentStatus speechModelNotDownloaded() { return {SpeechModelNotDownloaded{}}; }
    static AgentDocumentStatus changed() { return {Changed{}}; }

    friend bool operator==(const AgentDocumentStatus&, const AgentDocumentStatus&) = default;

    bool isPreparing() const;
    // "preparing", "stopped", "failed" or "changed".
    QString word() const;
    QString title() const;
    QString sentence() const;
    QString closingLine() const;
    // The whole page: marker, title, sentence and closing line, each ended by a line feed.
    QString pageText() const;

    // The first line of every preparing page.
    static const QString& preparingHeader();
    // Every status page's first line begins with this.
    static const QString& markerStart();
    // The page a finished build leaves while a preparing page is still there; none for a ready
    // document and for a recording on its way to the Trash.
    static std::optional<AgentDocumentStatus> afterEnd(const AgentDocumentEnd& end);
    // What a step is doing, as a preparing page says it.
    static QString stepWords(AgentDocumentStep step);
    static QString failurePhrase(AgentDocumentFailure failure);
};

} // namespace vl::agentdocs
