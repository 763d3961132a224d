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
#include "recording/review/recording_repository.h"
#include "recording/review/recording_review_input.h"
#include "foundation/front_app_handoff.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace vl::platform {
class Pasteboard;
}

namespace vl::recording {

class RecordingReviewPlayback;
class RecordingWindowController;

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
    // A finished take goes to the library and waits for its clipboard copy.
    std::function<void(const RecordingCapture&)> recordingCaptured;
    // A take reviewed without a window waits for no copy.
    std::function<void(const RecordingReviewInput&)> stopAwaitingCopy;
};

// What the review window needs of the program; without them the flow shows no review.
struct RecordingReviewWindowServices {
    // Made once, with the window.
    std::function<std::shared_ptr<RecordingRepositoryMemory>()> repositories;
    platform::Pasteboard* pasteboard = nullptr;
    // Leaves the copy the review just made out of the clipboard history.
    std::function<void()> keepOutOfClipboardHistory;
    foundation::FrontAppHandoff front = foundation::FrontAppHandoff::inert();
    // False: reviews are filled and saved but never shown, and no player is made.
    bool ordersWindowIn = true;
    std::function<std::unique_ptr<RecordingReviewPlayback>()> makePlayback;
    // Describes the application in front; started when a take begins.
    std::function<QFuture<RecordingCaptureContext>()> readContext;
    // The agent-document and share questions of a review (inert without agent documents).
    std::function<RecordingAgentDocument()> agentDocument;
};

class RecordingReviewFlow final : public QObject {
    Q_OBJECT
public:
    // `recoverExports` runs on a worker, one recordings folder at a time.
    RecordingReviewFlow(RecordingEditExport exporter, foundation::AppTrash trash,
                        std::function<RecordingExportRecovery(const QString&)> recoverExports,
                        RecordingReviewFlowHooks hooks, QDateTime startedAt = QDateTime::currentDateTimeUtc(),
                        QObject* parent = nullptr);

    // The export the review uses: it waits for a launch sweep under way, a build of the folder is
    // stopped and waited for first, and the folder's cached state is forgotten afterwards, on
    // failure too.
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

    // ---- the window ----
    void setWindowServices(RecordingReviewWindowServices services);
    // A finished take: told to the history, then reviewed in turn (with the context read when the
    // take began).
    void openReview(const RecordingCapture& take);
    // A saved recording from its folder; false when it cannot be read or no review can show.
    bool openSaved(const QString& folder);
    // Before a new take starts: reviews are on, the review on screen steps aside, the front
    // application's context is read.
    void closeReview();
    // The capability went off: later takes are reviewed without a window.
    void clearCloseRequest();
    // A take ended (the recording is idle again): when no review of it follows, the keyboard the
    // review gave up for it goes back where it came from.
    void takeEnded();
    bool isReviewing(const QString& folder) const;
    bool isOn() const { return m_isOn; }
    // The program quits: the review on screen is written as it stands, without waiting.
    void saveOnQuit();
    // Made once, on first use; none without window services.
    RecordingWindowController* windowController();

private:
    RecordingEditExport m_export;
    foundation::AppTrash m_trash;
    std::function<RecordingExportRecovery(const QString&)> m_recoverExports;
    std::shared_ptr<RecordingReviewFlowHooks> m_hooks;
    QDateTime m_startedAt;
    std::optional<QFuture<RecordingExportRecovery>> m_recovery;
    // The same, for the exports made before the sweep began (they wait for it).
    std::shared_ptr<std::optional<QFuture<RecordingExportRecovery>>> m_sweep =
        std::make_shared<std::optional<QFuture<RecordingExportRecovery>>>();
    std::optional<RecordingReviewWindowServices> m_window;
    RecordingWindowController* m_controller = nullptr;
    std::optional<QFuture<RecordingCaptureContext>> m_contextRead;
    bool m_isOn = true;
    // Counts the takes handed over for review.
    quint64 m_takesOpened = 0;
};

} // namespace vl::recording
