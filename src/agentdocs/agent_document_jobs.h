#pragma once

// The one scheduler of agent document builds in the process: at most one build at a time, refused
// while something else must finish first, its step and progress published, how each folder's last
// build ended kept, and stopped when a recording starts, ScreenGrabs' recording is switched off,
// the user cancels, or the recording goes to the Trash or is exported in place. Main thread only.
#include "agentdocs/agent_document_job.h"
#include "agentdocs/agent_document_tools.h"
#include "agentdocs/agent_document_vocabulary.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vl::agentdocs {

class AgentDocumentJobs : public QObject {
    Q_OBJECT

public:
    struct Running {
        QUuid id;
        QString folder;
        AgentDocumentStep step = AgentDocumentStep::reading;
        double progress = 0;
        friend bool operator==(const Running&, const Running&) = default;
    };
    // What a build runs: the document job of the tools unless a test sets another.
    using Build = std::function<QCoro::Task<QString>(QString folder, AgentDocumentJob::Progress progress,
                                                     support::CancellationToken cancel)>;

    explicit AgentDocumentJobs(AgentDocumentTools tools, QObject* parent = nullptr);
    ~AgentDocumentJobs() override;

    const std::optional<Running>& running() const { return m_running; }
    const QMap<QString, AgentDocumentEnd>& ends() const { return m_ends; }
    const AgentDocumentTools& tools() const { return m_tools; }

    // Hooks, set by the composition root.
    std::function<std::optional<AgentDocumentRefusal>()> unavailable = [] { return std::nullopt; };
    std::function<bool()> isRecording = [] { return false; };
    std::function<bool(const QString&)> isUnderReview = [](const QString&) { return false; };
    // Awaited by every build before it starts working (the launch repair of the agent folders).
    std::function<QCoro::Task<void>()> beforeBuilding;
    std::function<void(const QString&, const AgentDocumentEnd&)> onEnd = [](const QString&, const AgentDocumentEnd&) {};
    Build build;

    std::optional<AgentDocumentRefusal> refusal(const QString& folder) const;
    // Throws AgentDocumentRefusalError.
    void start(const QString& folder);
    void stop(AgentDocumentStopReason reason);
    void stopMatching(const QString& folder, AgentDocumentStopReason reason);
    // Takes back a stop for the Trash after the move to the Trash failed.
    void stopFolder(const QString& folder);
    // Stops the build of `folder` and returns once its end is stored and told.
    QCoro::Task<void> stopAndWait(QString folder, AgentDocumentStopReason reason);

    // The standardized form folders are kept in.
    static QString standardized(const QString& folder);

Q_SIGNALS:
    void runningChanged();
    void endsChanged();
    // After a build's end was stored and onEnd ran.
    void ended(const QString& folder, const QUuid& id);

private:
    void report(const QUuid& id, AgentDocumentStep step, double progress);
    void finish(const QUuid& id, const QString& folder, std::optional<QString> document, std::exception_ptr error);
    QCoro::Task<void> work(QUuid id, QString folder, support::CancellationToken cancel);

    AgentDocumentTools m_tools;
    std::optional<Running> m_running;
    QMap<QString, AgentDocumentEnd> m_ends;
    std::optional<AgentDocumentStopReason> m_stopReason;
    std::optional<support::CancellationSource> m_cancel;
    // Outlives this object while a build runs, so that a late build end finds out it is alone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace vl::agentdocs
