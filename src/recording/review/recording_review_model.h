#pragma once
// The state of one review window: the take under review, the review form, the edits with their
// undo history, the questions the window may ask, and the actions that end a review (save, copy,
// close, discard, move to the Trash, and the agent and share requests). Main thread only; views
// re-read everything on `changed`, which is emitted only for real changes.
#include "foundation/file_manager.h"
#include "foundation/trash_service.h"
#include "recording/edit/recording_edits.h"
#include "recording/edit/recording_export_failure.h"
#include "recording/edit/recording_review_outcome.h"
#include "recording/edit/ui/recording_review_model.h"
#include "recording/review/recording_agent_document.h"
#include "recording/review/recording_edit_export.h"
#include "recording/review/recording_repository.h"
#include "recording/review/recording_review.h"
#include "recording/review/recording_review_input.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QFuture>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

namespace vl::platform {
class Pasteboard;
}

namespace vl::recording {

// The edits of a take nobody has changed: the whole take kept, one display edit per video (at
// least one), nothing cropped or blurred.
RecordingEdits untouchedEdits(const RecordingCapture& capture);
// Removes the first cut holding t (start ≤ t < end); false when none does.
bool removeCutAt(RecordingEdits& edits, double t);
// Crop none and aspect free for display i; false when there is no such display.
bool resetCropOf(RecordingEdits& edits, int display);

enum class RecordingTrimEdge { start, end };

struct RecordingReviewModelServices {
    RecordingReviewMode mode = RecordingReviewMode::afterRecording;
    RecordingCaptureContext context;
    std::shared_ptr<RecordingRepositoryMemory> repositories;
    foundation::FileManager* fileManager = nullptr;
    platform::Pasteboard* pasteboard = nullptr;
    std::function<void()> keepOutOfClipboardHistory;
    std::function<QDateTime()> now;
    RecordingEditExport exporter;
    std::optional<foundation::AppTrash> trash;
    RecordingAgentDocument agentDocument = RecordingAgentDocument::inert();
    // A context read still running.
    std::optional<QFuture<RecordingCaptureContext>> contextRead;
};

class RecordingReviewModel final : public RecordingReviewModeling {
    Q_OBJECT
public:
    RecordingReviewModel(RecordingReviewInput input, RecordingReviewModelServices services, QObject* parent = nullptr);

    // ---- observable state ---------------------------------------------------------------------
    const RecordingReviewInput& input() const { return m_input; }
    const RecordingCaptureContext& context() const { return m_context; }
    const QString& note() const { return m_note; }
    void setNote(const QString& note);
    RecordingReviewType type() const { return m_type; }
    void setType(RecordingReviewType type);
    const QString& repositoryText() const { return m_repositoryText; }
    void setRepositoryText(const QString& text);
    const std::optional<RecordingRepositoryGuess>& guess() const { return m_guess; }
    int selectedDisplay() const override { return m_selectedDisplay; }
    void setSelectedDisplay(int display);
    bool isConfirmingDiscard() const { return m_isConfirmingDiscard; }
    void setConfirmingDiscard(bool value);
    bool isWorking() const { return m_isWorking; }
    const std::optional<RecordingReviewFailure>& failure() const { return m_failure; }
    bool isFinished() const { return m_isFinished; }
    std::optional<RecordingEditTool> tool() const override { return m_tool; }
    const RecordingEdits& edits() const override { return m_edits; }
    void setEditsInPlace(const RecordingEdits& edits) override;
    int editRevision() const { return m_editRevision; }
    std::optional<RecordingTimeRange> trimSelection() const override { return m_trimSelection; }
    void setTrimSelection(std::optional<RecordingTimeRange> selection);
    bool isAskingToSaveEdits() const { return m_isAskingToSaveEdits; }
    void setAskingToSaveEdits(bool value);
    bool isAskingToDownloadSpeechModel() const { return m_isAskingToDownloadSpeechModel; }
    void setAskingToDownloadSpeechModel(bool value);
    // Another recording was asked for while this review was still at work: it shows once this
    // review has ended.
    bool isAnotherWaiting() const { return m_isAnotherWaiting; }
    void setAnotherWaiting(bool value);
    const std::optional<double>& exportProgress() const { return m_exportProgress; }
    const std::optional<RecordingExportFailure>& exportFailure() const { return m_exportFailure; }
    std::optional<int> selectedBlurID() const override { return m_selectedBlurID; }
    void setSelectedBlurID(std::optional<int> id) override;
    RecordingBlurStrength nextBlurStrength() const override { return m_nextBlurStrength; }
    void setNextBlurStrength(RecordingBlurStrength strength) override;

    RecordingReviewMode mode() const { return m_mode; }
    std::function<void(const RecordingReviewOutcome&)> onFinish;
    const std::optional<RecordingAgentRequest>& finishedAgentRequest() const { return m_finishedAgentRequest; }
    bool agentDocumentWasReady() const { return m_agentDocumentWasReady; }
    bool speechQuestionShares() const { return m_speechQuestionShares; }
    const QList<RecordingEdits>& undoStack() const { return m_undoStack; }
    const QList<RecordingEdits>& redoStack() const { return m_redoStack; }
    const std::optional<RecordingEdits>& editsBeforeDrag() const override { return m_editsBeforeDrag; }
    bool exportWasCopying() const { return m_exportWasCopying; }
    const std::optional<RecordingAgentRequest>& exportWasPreparing() const { return m_exportWasPreparing; }

    // ---- derived ------------------------------------------------------------------------------
    bool canEdit() const override;
    bool hasEditsToSave() const;
    bool recordingExists() const;
    std::optional<RecordingVideo> selectedVideo() const;
    std::optional<QSize> selectedVideoPixelSize() const override;
    bool showsTimeline() const;
    QList<int> displaysWithNothingKept() const;
    std::optional<QString> nothingKeptNotice() const;
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }

    // ---- form and questions -------------------------------------------------------------------
    void applyContext(const RecordingCaptureContext& context);
    void askToDiscard();
    void confirmDiscard();
    void askToSaveEdits();

    // ---- ending a review ----------------------------------------------------------------------
    QCoro::Task<> save(bool copying, bool userAction, bool withEdits, std::optional<RecordingAgentRequest> request);
    QCoro::Task<> close();
    void saveUnshown();
    std::optional<RecordingReviewFailure> saveReview(const std::optional<RecordingRepository>& repository);
    void finish(const RecordingReviewOutcome& outcome, std::optional<RecordingAgentRequest> request);

    // ---- edits --------------------------------------------------------------------------------
    void toggleTool(RecordingEditTool tool) override;
    void leaveTool();
    void beginEditDrag() override;
    void finishEditDrag() override;
    void undo();
    void redo();
    void markIn(double t);
    void markOut(double t);
    void cutSection(const RecordingTimeRange& range) override;
    void restoreCut(double t);
    void nudgeTrimEdge(RecordingTrimEdge edge, double seconds);
    void resetTrim() override;
    void setCropAspect(RecordingCropAspect aspect, int display, std::optional<QRectF> crop) override;
    void resetCrop(int display) override;
    std::optional<int> addBlur(RecordingBlurStrength strength, int display, const QRectF& rect);
    void setBlurStrength(int id, int display, RecordingBlurStrength strength) override;
    void removeBlur(int id, int display);
    void addBlurFromDrag(const QRectF& rect) override;
    void deleteSelectedBlur() override;
    void selectNextBlur();

    // ---- export, agent and share --------------------------------------------------------------
    QCoro::Task<bool> exportEdits(bool copying);
    // Main thread; what the export's progress handler forwards.
    void reportExportProgress(double value);
    // Marks the running export cancelled, if there is one (the Cancel button, Escape, closing).
    void cancelRunningExport() { cancelExport(); }
    const RecordingAgentDocument& agentDocument() const { return m_agentDocument; }
    bool agentDocumentIsReady() const;
    std::optional<RecordingShareRow> shareRow() const;
    QCoro::Task<> prepareForAgent();
    QCoro::Task<> copyAgentDocumentPath();
    QCoro::Task<> shareLink();
    QCoro::Task<> downloadSpeechModel();
    QCoro::Task<> shareWithoutSpeechModel();
    void askForSpeechModel();

Q_SIGNALS:
    // isWorking went back to false.
    void workEnded();

private:
    void endWork();
    void showFailure(RecordingReviewFailure failure);
    void logFailure(RecordingReviewFailure failure) const;
    void finishSaved(bool copying, bool exported, std::optional<RecordingAgentRequest> request);
    std::optional<RecordingRepository> typedRepository(bool* unreadable) const;
    QString flattenedNote() const;
    bool commit(const std::function<bool(RecordingEdits&)>& mutation);
    void applyEdits(const RecordingEdits& edits);
    void followSelectedBlur();
    void stepEdits(QList<RecordingEdits>& from, QList<RecordingEdits>& to);
    void cancelExport();
    void endExport();
    template <class T>
    bool assign(T& field, const T& value)
    {
        if (field == value)
            return false;
        field = value;
        Q_EMIT changed();
        return true;
    }

    RecordingReviewInput m_input;
    RecordingCaptureContext m_context;
    QString m_note;
    RecordingReviewType m_type = RecordingReviewType::bug;
    QString m_repositoryText;
    std::optional<RecordingRepositoryGuess> m_guess;
    int m_selectedDisplay = 0;
    bool m_isConfirmingDiscard = false;
    bool m_isWorking = false;
    std::optional<RecordingReviewFailure> m_failure;
    bool m_isFinished = false;
    std::optional<RecordingEditTool> m_tool;
    RecordingEdits m_edits;
    int m_editRevision = 0;
    std::optional<RecordingTimeRange> m_trimSelection;
    bool m_isAskingToSaveEdits = false;
    bool m_isAskingToDownloadSpeechModel = false;
    bool m_isAnotherWaiting = false;
    std::optional<double> m_exportProgress;
    std::optional<RecordingExportFailure> m_exportFailure;
    std::optional<int> m_selectedBlurID;
    RecordingBlurStrength m_nextBlurStrength = RecordingBlurStrength::high;

    RecordingReviewMode m_mode;
    std::shared_ptr<RecordingRepositoryMemory> m_repositories;
    foundation::FileManager* m_fileManager;
    platform::Pasteboard* m_pasteboard;
    std::function<void()> m_keepOutOfClipboardHistory;
    std::function<QDateTime()> m_now;
    RecordingEditExport m_export;
    std::optional<foundation::AppTrash> m_trash;
    QList<RecordingEdits> m_undoStack;
    QList<RecordingEdits> m_redoStack;
    std::optional<RecordingEdits> m_editsBeforeDrag;
    std::shared_ptr<RecordingExportCancellation> m_exportCancellation;
    bool m_exportWasCopying = false;
    std::optional<RecordingAgentRequest> m_exportWasPreparing;
    RecordingAgentDocument m_agentDocument;
    bool m_agentDocumentWasReady = false;
    std::optional<RecordingAgentRequest> m_finishedAgentRequest;
    bool m_speechQuestionShares = false;
    std::optional<QFuture<RecordingCaptureContext>> m_contextRead;
    bool m_repositoryWasTyped = false;
    bool m_isFillingGuess = false;
    // Lives as long as the model: what threads hold to reach it.
    std::shared_ptr<RecordingReviewModel*> m_aliveToken = std::make_shared<RecordingReviewModel*>(this);
};

} // namespace vl::recording
