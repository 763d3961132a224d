#include "agentdocs/agent_document_jobs.h"

#include "agentdocs/agent_document_folder.h"
#include "agentdocs/agent_document_status.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

namespace vl::agentdocs {

AgentDocumentJobs::AgentDocumentJobs(AgentDocumentTools tools, QObject* parent) : QObject(parent), m_tools(std::move(tools))
{
    build = [this](QString folder, AgentDocumentJob::Progress progress, support::CancellationToken cancel) {
        return AgentDocumentJob(m_tools).run(std::move(folder), std::move(progress), cancel);
    };
}

AgentDocumentJobs::~AgentDocumentJobs()
{
    *m_alive = false;
    if (m_cancel)
        m_cancel->cancel();
}

QString AgentDocumentJobs::standardized(const QString& folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

std::optional<AgentDocumentRefusal> AgentDocumentJobs::refusal(const QString& folder) const
{
    if (const std::optional<AgentDocumentRefusal> refused = unavailable())
        return refused;
    if (m_running)
        return AgentDocumentRefusal::anotherIsRunning;
    if (isRecording())
        return AgentDocumentRefusal::recordingUnderWay;
    if (isUnderReview(folder))
        return AgentDocumentRefusal::underReview;
    return std::nullopt;
}

void AgentDocumentJobs::start(const QString& folder)
{
    if (const std::optional<AgentDocumentRefusal> refused = refusal(folder))
        throw AgentDocumentRefusalError(*refused);
    const QUuid id = QUuid::createUuid();
    const QString standard = standardized(folder);
    m_running = Running{id, standard, AgentDocumentStep::reading, 0};
    const bool hadEnd = m_ends.remove(standard) > 0;
    m_stopReason.reset();
    m_cancel.emplace();
    Q_EMIT runningChanged();
    if (hadEnd)
        Q_EMIT endsChanged();
    // Runs on its own; its end comes back through finish().
    work(id, standard, m_cancel->token());
}

QCoro::Task<void> AgentDocumentJobs::work(QUuid id, QString folder, support::CancellationToken cancel)
{
    QPointer<AgentDocumentJobs> self(this);
    std::shared_ptr<bool> alive = m_alive;
    Build runBuild = build;
    std::function<QCoro::Task<void>()> waitBefore = beforeBuilding;
    std::optional<QString> document;
    std::exception_ptr error;
    // Never runs inside start(): the caller sees `running` before any step.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The step before the build and the build are the owner's own callbacks, which may speak for
    // objects that went with it: once the owner is gone neither runs (going, it cancels the job, so
    // a repair under way is not followed by a build), and a job stopped in the meantime ends without them.
    if (!*alive || !self)
        co_return;
    try {
        if (cancel.isCancelled())
            throw AgentDocumentCancelled();
        if (waitBefore) {
            QCoro::Task<void> waiting = waitBefore();
            co_await std::move(waiting);
        }
        if (cancel.isCancelled())
            throw AgentDocumentCancelled();
        const AgentDocumentJob::Progress progress = [self, alive, id](AgentDocumentStep step, double fraction) {
            // Reports may come from any thread; they are applied on the runner's.
            QTimer::singleShot(0, qApp, [self, alive, id, step, fraction] {
                if (*alive && self)
                    self->report(id, step, fraction);
            });
        };
        QCoro::Task<QString> building = runBuild(folder, progress, cancel);
        document = co_await std::move(building);
    } catch (...) {
        error = std::current_exception();
    }
    if (*alive && self)
        self->finish(id, folder, document, error);
}

void AgentDocumentJobs::report(const QUuid& id, AgentDocumentStep step, double progress)
{
    if (!m_running || m_running->id != id)
        return;
    if (m_running->step == step && m_running->progress == progress)
        return;
    m_running->step = step;
    m_running->progress = progress;
    Q_EMIT runningChanged();
}

void AgentDocumentJobs::finish(const QUuid& id, const QString& folder, std::optional<QString> document,
                               std::exception_ptr error)
{
    if (!m_running || m_running->id != id)
        return;
    m_running.reset();
    m_cancel.reset();
    const std::optional<AgentDocumentStopReason> reason = m_stopReason;
    std::optional<AgentDocumentEnd> end;
    if (error) {
        if (reason) {
            end = AgentDocumentEnd::stopped(*reason);
        } else {
            try {
                std::rethrow_exception(error);
            } catch (const AgentDocumentFailureError& failure) {
                end = AgentDocumentEnd::failed(failure.failure());
            } catch (...) {
                end = AgentDocumentEnd::stopped(AgentDocumentStopReason::cancelled);
            }
        }
    } else if (reason == AgentDocumentStopReason::exported) {
        end = AgentDocumentEnd::stopped(AgentDocumentStopReason::exported);
    } else {
        end = AgentDocumentEnd::ready(document.value_or(QString()));
    }
    m_ends.insert(folder, *end);
    m_stopReason.reset();
    Q_EMIT runningChanged();
    Q_EMIT endsChanged();
    if (const std::optional<AgentDocumentStatus> status = AgentDocumentStatus::afterEnd(*end)) {
        const std::lock_guard lock(agentDocumentFolderLock());
        replacePreparingStatusPage(*status, folder);
    }
    onEnd(folder, *end);
    Q_EMIT ended(folder, id);
}

void AgentDocumentJobs::stop(AgentDocumentStopReason reason)
{
    if (!m_running || m_stopReason)
        return;
    m_stopReason = reason;
    if (m_cancel)
        m_cancel->cancel();
}

void AgentDocumentJobs::stopMatching(const QString& folder, AgentDocumentStopReason reason)
{
    if (m_running && m_running->folder == standardized(folder))
        stop(reason);
}

void AgentDocumentJobs::stopFolder(const QString& folder)
{
    const QString standard = standardized(folder);
    if (m_running && m_running->folder == standard && m_stopReason == AgentDocumentStopReason::movedToTrash) {
        m_stopReason = AgentDocumentStopReason::cancelled;
        return;
    }
    const auto end = m_ends.constFind(standard);
    if (end != m_ends.constEnd() && *end == AgentDocumentEnd::stopped(AgentDocumentStopReason::movedToTrash)) {
        m_ends.insert(standard, AgentDocumentEnd::stopped(AgentDocumentStopReason::cancelled));
        Q_EMIT endsChanged();
        const std::lock_guard lock(agentDocumentFolderLock());
        replacePreparingStatusPage(AgentDocumentStatus::stopped(AgentDocumentStatus::StopCause::cancelled), standard);
    }
}

QCoro::Task<void> AgentDocumentJobs::stopAndWait(QString folder, AgentDocumentStopReason reason)
{
    const QString standard = standardized(folder);
    if (!m_running || m_running->folder != standard)
        co_return;
    const QUuid id = m_running->id;
    QPointer<AgentDocumentJobs> self(this);
    stop(reason);
    while (self && (m_running && m_running->id == id)) {
        co_await qCoro(this, &AgentDocumentJobs::ended);
    }
}

} // namespace vl::agentdocs
