#pragma once
// The review flow's work around the review window: the export and the Trash that stop a running
// agent-document build first, what follows a finished review (the outcome notice, a share link
// only for a kept recording), and the once-per-process launch sweep. Agent documents, share links
// and the recordings history are reached only through the closures of RecordingReviewFlowHooks,
// which the ScreenGrabs side fills. Main thread only, except the sweep.
#include "foundation/trash_service.h"
#include "recording/edit/recording_export_files.h"
#include "recording/edit/recording_review_outcome.h"
#include "recording/review/recording_agent_document.h"
#include "recording/review/recording_edit_export.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace vl::recording {

// A notice an agent-document request gives in place of the ordinary outcome notice.
struct RecordingReviewNotice {
    QString text;
    bool isWarning = false;
    friend bool operator==(const RecordingReviewNotice&, const RecordingReviewNotice&) = default;
};

struct RecordingReviewFlowHooks {
    // ---- agent documents (unset: none offered) ----
    bool hasAgentDocuments = false;
    // Stops the build of that folder (reason "exported") and completes once it has ended.
    std::function<QCoro::Task<>(const QString& folder)> stopBuildAndWait;
    // Stops the build when it builds that folder (reason "movedToTrash").
    std::function<void(const QString& folder)> stopMatchingBuild;
    // Takes such a stop back.
    std::function<void(const QString& folder)> takeBackStop;
    // Forgets the folder's cached agent-document state.
    std::function<void(const QString& folder)> forget;
    // Settles half-built documents in a recordings folder; the number fixed. Runs on a worker.
    std::function<qint64(const QString& recordingsFolder, const QDateTime& startedAt)> repairAgentDocuments;
    // Carries out a prepare or copy-path request and gives its notice, if any.
    std::function<std::optional<RecordingReviewNotice>(const RecordingReviewOutcome&, const RecordingAgentRequest&)>
        shareLocal;
    // ---- share links ----
    std::function<QCoro::Task<>(const QString& folder, bool downloadsModel)> share;
    // ---- the recordings history ----
    std::function<void(const RecordingReviewOutcome& outcome, bool makingWay,
                       std::function<std::optional<RecordingReviewNotice>(const RecordingReviewOutcome&)> notice)>
        announceReviewOutcome;
};

class RecordingReviewFlow final : public QObject {
    Q_OBJECT
public:
    // `recoverExports` runs on a worker, one recordings folder at a time.
    RecordingReviewFlow(RecordingEditExport exporter, foundation::AppTrash trash,
                        std::function<RecordingExportRecovery(const QString&)> recoverExports,
                        RecordingReviewFlowHooks hooks, QDateTime startedAt = QDateTime::currentDateTimeUtc(),
                        QObject* parent = nullptr);

    // The export the review uses: a build of the folder is stopped and waited for first, and the
    // folder's cached state is forgotten afterwards, on failure too.
    RecordingEditExport reviewExport() const;
    // The Trash the review (and the ScreenGrabs side) uses: stops a build of the folder first and
    // takes the stop back when the move fails.
    foundation::AppTrash agentDocumentActions() const;

    // The launch sweep, at most once per process: export recovery in every folder, then the
    // agent-document repair. Its future is what builds wait for.
    void start(const QStringList& recordingsFolders);
    const std::optional<QFuture<RecordingExportRecovery>>& recovery() const { return m_recovery; }

    // What follows a finished review: the history's notice (from the request when it gives one), a
    // share link for a kept recording only, then `onFinish`.
    void reviewEnded(const RecordingReviewOutcome& outcome, const std::optional<RecordingAgentRequest>& request,
                     bool makingWay);
    std::function<void(const RecordingReviewOutcome&)> onFinish;

private:
    RecordingEditExport m_export;
    foundation::AppTrash m_trash;
    std::function<RecordingExportRecovery(const QString&)> m_recoverExports;
    std::shared_ptr<RecordingReviewFlowHooks> m_hooks;
    QDateTime m_startedAt;
    std::optional<QFuture<RecordingExportRecovery>> m_recovery;
};

} // namespace vl::recording
