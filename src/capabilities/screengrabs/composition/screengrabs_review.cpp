#include "capabilities/screengrabs/composition/screengrabs_review.h"

#include "agentdocs/agent_document_folder.h"
#include "capabilities/screengrabs/composition/screengrabs_recordings_library.h"
#include "capabilities/screengrabs/history/screengrab_history.h"
#include "core/screenshot_clipboard.h"
#include "foundation/file_error.h"
#include "foundation/file_manager.h"
#include "platform/accessibility/linux/accessibility_switch.h"
#include "platform/accessibility/linux/atspi_accessibility.h"
#include "platform/applications/linux/gio_application_catalog.h"
#include "platform/media/media_engine.h"
#include "platform/workspace/workspace.h"
#include "recording/edit/recording_edit_exporter.h"
#include "recording/review/recording_review_playback.h"

#include <QPromise>

#include <mutex>

namespace vl::screengrabs {

namespace {

// Held around every change of a recording's agent folders; the export takes it while it swaps.
QCoro::Task<> screengrabsReviewRead(recording::RecordingCaptureContextReader reader,
                                    std::shared_ptr<QPromise<recording::RecordingCaptureContext>> promise)
{
    // Named, not a temporary of the co_await (g++ 12 destroys those twice).
    QCoro::Task<recording::RecordingCaptureContext> reading = reader.read();
    promise->addResult(co_await reading);
    promise->finish();
}

// The export's transcoder and mixdown go through the media module, opened on the first export.
recording::RecordingEditExport screengrabsReviewExport()
{
    auto environment = std::make_shared<recording::RecordingExportEnvironment>();
    static const std::shared_ptr<platform::EditTranscoding> transcoder = platform::systemEditTranscoder();
    static const std::shared_ptr<platform::MediaSystem> media = platform::systemMediaSystem();
    environment->files = &foundation::FileManager::standard();
    environment->transcoder = transcoder.get();
    environment->mixDown = [](const QString& from, const QString& to, const std::function<bool()>& cancelled) {
        media->mixDown(from, to, cancelled);
    };
    // An edit in place outdates the take's agent document: the exporter calls this holding the
    // agent folders' lock.
    environment->discardAgentDocument = [](const QString& takeFolder) {
        try {
            agentdocs::discardOutdatedAgentDocument(takeFolder);
        } catch (const foundation::FileError&) {
            // The document stays on disk; its source no longer matches the movie, so it reads as stale.
        }
    };
    environment->agentDocumentLock = &agentdocs::agentDocumentFolderLock();
    return recording::RecordingEditExport::live(environment);
}

// The history's view of an outcome: its enumerations list the same cases in the same order.
RecordingReviewOutcome screengrabsReviewOutcome(const recording::RecordingReviewOutcome& outcome)
{
    static_assert(int(recording::RecordingReviewOutcome::Kind::movedToTrash) == int(RecordingReviewOutcome::Kind::movedToTrash));
    static_assert(int(recording::RecordingReviewFailure::trashFailed) == int(RecordingReviewFailure::trashFailed));
    RecordingReviewOutcome told;
    told.kind = RecordingReviewOutcome::Kind(int(outcome.kind));
    told.takeFolder = outcome.capture.folder;
    if (outcome.failure)
        told.failure = RecordingReviewFailure(int(*outcome.failure));
    return told;
}

} // namespace

recording::RecordingCaptureContextReader::SystemParts screengrabsContextParts(platform::Workspace* workspace,
                                                                              qint64 ownProcessID, bool reachesDesktop)
{
    recording::RecordingCaptureContextReader::SystemParts parts;
    parts.workspace = workspace;
    parts.ownProcessID = ownProcessID;
    // Desktop ids, the form the workspace gives the front application's identifier in.
    parts.webBrowsers = [] { return platform::GioApplicationCatalog::handlerIds(QStringLiteral("x-scheme-handler/https")); };
    if (reachesDesktop) {
        // Browsers publish their documents over AT-SPI only while the switch is on.
        parts.isTrusted = [] { return platform::isDesktopAccessibilityEnabled(); };
        parts.accessibility = std::make_shared<platform::AtspiAccessibility>();
    } else {
        parts.isTrusted = [] { return false; };
    }
    return parts;
}

std::shared_ptr<recording::RecordingReviewFlow> makeScreengrabsReviewFlow(ScreengrabsReviewParts parts)
{
    recording::RecordingReviewFlowHooks hooks;
    // The take goes to the library the tab lists and waits for the copy its review makes.
    hooks.recordingCaptured = [library = parts.library, history = parts.history](const recording::RecordingCapture& take) {
        if (library && library->library())
            library->library()->add(take);
        if (history)
            history->recordingCaptured(take.folder);
    };
    hooks.stopAwaitingCopy = [history = parts.history](const recording::RecordingReviewInput& input) {
        if (history)
            history->stopAwaitingCopy(input.folder());
    };
    // The history copies a kept recording to the clipboard and gives the notice (quiet when the
    // review stepped aside for a new take), or the notice of an agent-document request.
    hooks.announceReviewOutcome =
        [history = parts.history, library = parts.library](
            const recording::RecordingReviewOutcome& outcome, bool makingWay,
            std::function<std::optional<recording::RecordingReviewNotice>(const recording::RecordingReviewOutcome&)>
                notice) {
            // The library reads the take's meta.json again: an edit in place changed its length
            // and poster, a discarded or trashed take leaves the list. A library still recovering
            // reads the folder when it loads.
            if (library && library->library())
                library->library()->apply(outcome);
            if (!history) {
                // Nothing shows a notice, but the review's prepare or copy-path request is still
                // carried out.
                if (notice)
                    static_cast<void>(notice(outcome));
                return;
            }
            history->announceReviewOutcome(
                screengrabsReviewOutcome(outcome), makingWay,
                [outcome, notice](const RecordingReviewOutcome&) -> std::optional<ScreengrabHistory::ReviewMessage> {
                    const auto given = notice ? notice(outcome) : std::nullopt;
                    if (!given)
                        return std::nullopt;
                    return ScreengrabHistory::ReviewMessage{given->text, given->isWarning};
                });
        };
    if (parts.agentDocuments)
        parts.agentDocuments(hooks);
    auto recoverExports = parts.recoverExports;
    if (!recoverExports) {
        recoverExports = [](const QString& recordingsFolder) {
            try {
                return recording::RecordingExportFiles::recoverInterruptedExports(recordingsFolder,
                                                                                  foundation::FileManager::standard());
            } catch (const std::exception&) {
                // A take the recovery could not mend stays as it is.
                return recording::RecordingExportRecovery{};
            }
        };
    }
    auto flow = std::make_shared<recording::RecordingReviewFlow>(screengrabsReviewExport(), parts.trash,
                                                                 std::move(recoverExports), std::move(hooks));

    recording::RecordingReviewWindowServices window;
    if (!parts.repositoriesFile.isEmpty()) {
        window.repositories = [file = parts.repositoriesFile] {
            return std::make_shared<recording::RecordingRepositoryMemory>(file);
        };
    }
    window.pasteboard = parts.pasteboard.get();
    window.keepOutOfClipboardHistory = [clipboard = parts.clipboard] {
        if (clipboard)
            clipboard->ignoreCurrentContents();
    };
    window.front = parts.front;
    window.ordersWindowIn = parts.showsWindow;
    window.makePlayback = [makePlayer = parts.makePlayer, openReader = parts.openReader] {
        return std::make_unique<recording::RecordingReviewPlayback>(makePlayer(), openReader);
    };
    window.readContext = [reader = parts.context] {
        auto promise = std::make_shared<QPromise<recording::RecordingCaptureContext>>();
        promise->start();
        QFuture<recording::RecordingCaptureContext> future = promise->future();
        // The task finishes on its own; the promise it fills outlives this call.
        static_cast<void>(screengrabsReviewRead(reader, promise));
        return future;
    };
    window.agentDocument = parts.agentDocument;
    flow->setWindowServices(std::move(window));
    return flow;
}

} // namespace vl::screengrabs
