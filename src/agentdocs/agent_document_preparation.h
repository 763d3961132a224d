#pragma once

// The one object through which the interface asks about and acts on the agent documents of
// recordings: the row each recording shows, preparing (after the speech model's download when one
// is needed), cancelling, copying the document's path or text for an agent, the notice at the end
// of every build, and the review window's Share Local request. Main thread only.
#include "agentdocs/agent_document_jobs.h"
#include "agentdocs/agent_document_page.h"
#include "agentdocs/agent_document_status.h"
#include "agentdocs/agent_document_recording.h"
#include "agentdocs/agent_document_vocabulary.h"
#include "speech/agent_speech_model.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace vl::agentdocs {

struct AgentDocumentRow {
    struct Downloading {
        double progress = 0;
        bool cancels = false;
        friend bool operator==(const Downloading&, const Downloading&) = default;
    };
    struct Preparing {
        AgentDocumentStep step = AgentDocumentStep::reading;
        double progress = 0;
        friend bool operator==(const Preparing&, const Preparing&) = default;
    };
    struct Unavailable {
        QString reason;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Ready {
        QString document;
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Prepare {
        friend bool operator==(const Prepare&, const Prepare&) = default;
    };
    std::variant<Downloading, Preparing, Unavailable, Ready, Failed, Prepare> value;
    friend bool operator==(const AgentDocumentRow&, const AgentDocumentRow&) = default;

    // "Couldn’t prepare it: the disk is full."
    static QString failureText(AgentDocumentFailure failure);
    // "Reading the recording…"
    static QString statusText(AgentDocumentStep step);
};

enum class AgentDocumentStart { started, pathNotCopied, needsSpeechModel, notStarted };

class AgentDocumentPreparation : public QObject {
    Q_OBJECT

public:
    struct Download {
        QString folder;
        bool isJoined = false;
        friend bool operator==(const Download&, const Download&) = default;
    };
    // What the review window asks for when a review ends.
    enum class ReviewOutcome { saved, closed, discarded, movedToTrash };
    enum class ReviewRequest { prepare, copyPath, shareLink };
    struct Notice {
        QString text;
        bool isWarning = false;
        friend bool operator==(const Notice&, const Notice&) = default;
    };

    AgentDocumentPreparation(AgentDocumentJobs& jobs, speech::AgentSpeechModel& speechModel, QObject* parent = nullptr);

    // Seams the composition root sets.
    std::function<bool(const QString&)> copyText = [](const QString&) { return false; };
    std::function<bool()> isCapturing = [] { return false; };
    std::function<void(const QString&)> onReady = [](const QString&) {};
    std::function<void(const Notice&)> notify;
    // The key of ScreenGrabs' tab in Quick Search ("Ctrl+2"), which the warnings name; none or
    // empty: they name no key.
    std::function<QString()> screengrabsTabKey;
    std::function<bool(const QString&)> needsSpeech = [](const QString& folder) { return needsSpeechByDefault(folder); };
    // Called off the main thread.
    std::function<std::optional<AgentDocumentPage>(const QString&)> readsPage = [](const QString& document) {
        return readPageByDefault(document);
    };

    const std::optional<Download>& download() const { return m_download; }
    const QSet<QString>& downloadFailures() const { return m_downloadFailures; }
    int revision() const { return m_revision; }
    AgentDocumentJobs& jobs() const { return m_jobs; }

    AgentDocumentRow row(const QString& folder);
    AgentDocumentState state(const QString& folder);
    std::optional<QString> unavailableReason(const QString& folder) const;
    // The folder is the one a pending speech-model download will prepare, or the one being built.
    bool isUnderWay(const QString& folder) const;
    // Preparing the folder needs the speech model, which is neither installed nor downloading:
    // the review asks before it prepares.
    bool asksForSpeechModel(const QString& folder) const;
    AgentDocumentStart prepare(const QString& folder, bool downloadsModel, bool copiesPath);
    void cancel(const QString& folder);
    bool copyPath(const QString& folder);
    bool copyDocument(const QString& folder);
    QCoro::Task<std::optional<AgentDocumentPage>> loadPage(QString folder);
    // The page loadPage kept for the folder; reads nothing.
    std::optional<AgentDocumentPage> cachedPage(const QString& folder) const;
    void forget(const QString& folder);
    void forgetAll();
    std::optional<Notice> shareLocal(ReviewOutcome outcome, ReviewRequest request, const QString& folder, bool downloadsModel);
    void jobEnded(const QString& folder, const AgentDocumentEnd& end);

    static QString downloadQuestion();
    // The path as one argument of a shell command line: single-quoted, a quote as '\''.
    static QString shellQuoted(const QString& text);
    static bool needsSpeechByDefault(const QString& folder);
    static std::optional<AgentDocumentPage> readPageByDefault(const QString& document);

Q_SIGNALS:
    void changed();

private:
    // "ScreenGrabs" with its tab's key when one is known: "ScreenGrabs (Ctrl+2)".
    QString screengrabsNamed() const;
    bool isPreparing(const QString& folder) const;
    void startDownload(const QString& folder, bool isJoined);
    QCoro::Task<void> awaitDownload(QString folder, bool isJoined, support::CancellationToken cancel);
    void downloadEnded(const QString& folder);
    std::optional<AgentDocumentStatus> statusAfterDownload(const QString& folder, bool cancelled);
    void replacePage(const QString& folder, const AgentDocumentStatus& status);

    AgentDocumentJobs& m_jobs;
    speech::AgentSpeechModel& m_speechModel;
    std::optional<Download> m_download;
    QSet<QString> m_downloadFailures;
    int m_revision = 0;
    QHash<QString, AgentDocumentState> m_states;
    QHash<QString, AgentDocumentPage> m_pages;
    std::optional<support::CancellationSource> m_downloading;
    bool m_downloadCancelled = false;
};

} // namespace vl::agentdocs
