#include "common/await_task.h"
#include "common/test_support.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "recording/review/recording_review_model.h"
#include "review_take_fixture.h"
#include "support/log.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using reviewtesting::makeReviewTake;
using reviewtesting::readReviewJson;
using Kind = RecordingReviewOutcome::Kind;

// A review model over a take in a temporary folder, with its outcomes and a controllable export.
class ReviewModelHarness : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::unique_ptr<RecordingReviewModel> make(const RecordingCapture& take,
                                               RecordingReviewMode mode = RecordingReviewMode::afterRecording)
    {
        repositories = std::make_shared<RecordingRepositoryMemory>(dir.filePath(QStringLiteral("repositories.json")));
        RecordingReviewModelServices services;
        services.mode = mode;
        services.context = context;
        services.repositories = repositories;
        services.pasteboard = &pasteboard;
        services.keepOutOfClipboardHistory = [this] { ++keptOut; };
        services.now = [] { return QDateTime(QDate(2026, 12, 15), QTime(11, 0, 0), Qt::UTC); };
        services.exporter.run = [this](RecordingCapture capture, RecordingEdits edits,
                                       std::shared_ptr<RecordingExportCancellation> cancellation,
                                       std::function<void(double)> progress) -> QCoro::Task<RecordingCapture> {
            ++exportRuns;
            runningCancellation = cancellation;
            progress(0.5);
            if (exportGate)
                co_await exportGate->future();
            if (cancellation->isCancelled())
                throw RecordingExportError(RecordingExportFailure::cancelled);
            if (exportFailure)
                throw RecordingExportError(*exportFailure);
            capture.duration = keptLength(edits.keptRanges());
            for (RecordingVideo& video : capture.videos)
                video.duration = capture.duration;
            co_return capture;
        };
        services.exporter.discardWorkingFiles = [this](const RecordingCapture&) { ++discards; };
        services.trash = foundation::AppTrash([this](const QString& item, foundation::OwnTrashPlacement) {
            if (trashFails)
                throw foundation::TrashUnavailable();
            trashed.append(item);
        });
        services.agentDocument = agentDocument;
        services.contextRead = contextRead;
        auto model = std::make_unique<RecordingReviewModel>(RecordingReviewInput{take}, services);
        model->onFinish = [this](const RecordingReviewOutcome& outcome) { outcomes.append(outcome); };
        return model;
    }

    QJsonObject reviewOf(const RecordingCapture& take)
    {
        return readReviewJson(take.folder + QStringLiteral("/meta.json")).value(QStringLiteral("review")).toObject();
    }

    QTemporaryDir dir;
    RecordingCaptureContext context;
    std::shared_ptr<RecordingRepositoryMemory> repositories;
    platform::SimulatedPasteboard pasteboard;
    RecordingAgentDocument agentDocument = RecordingAgentDocument::inert();
    std::optional<QFuture<RecordingCaptureContext>> contextRead;
    std::shared_ptr<QPromise<void>> exportGate;
    std::optional<RecordingExportFailure> exportFailure;
    std::shared_ptr<RecordingExportCancellation> runningCancellation;
    bool trashFails = false;
    QStringList trashed;
    QList<RecordingReviewOutcome> outcomes;
    int keptOut = 0;
    int exportRuns = 0;
    int discards = 0;
};

TEST_F(ReviewModelHarness, SaveWritesTheRecordWithTheNoteOnOneLineAndFinishesOnce)
{
    const RecordingCapture take = makeReviewTake(dir.path());
    auto model = make(take);
    EXPECT_FALSE(model->agentDocumentWasReady());
    model->setNote(QStringLiteral("first line\r\nsecond\tpart  "));
    model->setType(RecordingReviewType::feedback);
    test::awaitTask(model->save(false, true, true, std::nullopt));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::saved);
    EXPECT_FALSE(model->isWorking());
    const QJsonObject review = reviewOf(take);
    EXPECT_EQ(review.value(QStringLiteral("note")).toString(), QStringLiteral("first line  second part"));
    EXPECT_EQ(review.value(QStringLiteral("type")).toString(), QStringLiteral("feedback"));
    EXPECT_EQ(review.value(QStringLiteral("reviewedAt")).toString(), QStringLiteral("2026-12-15T11:00:00Z"));
    EXPECT_FALSE(review.contains(QStringLiteral("repository")));

    test::awaitTask(model->save(false, true, true, std::nullopt));
    model->finish({Kind::closed, take, std::nullopt}, std::nullopt);
    EXPECT_EQ(outcomes.size(), 1);
}

TEST_F(ReviewModelHarness, ASecondSaveWhileTheFirstWaitsDoesNothing)
{
    const RecordingCapture take = makeReviewTake(dir.path());
    QPromise<RecordingCaptureContext> read;
    contextRead = read.future();
    read.start();
    auto model = make(take);
    auto first = model->save(false, true, true, std::nullopt);
    EXPECT_TRUE(model->isWorking());
    test::awaitTask(model->save(true, true, true, std::nullopt));
    EXPECT_TRUE(outcomes.isEmpty());
    RecordingCaptureContext front;
    front.appName = QStringLiteral("Editor");
    read.addResult(front);
    read.finish();
    test::awaitTask(std::move(first));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::saved);
    EXPECT_EQ(reviewOf(take).value(QStringLiteral("context")).toObject().value(QStringLiteral("appName")).toString(),
              QStringLiteral("Editor"));
}

TEST_F(ReviewModelHarness, RepositoryTextIsParsedOnSaveAndAnUnreadableOneBlocksOnlyAUserSave)
{
    const RecordingCapture take = makeReviewTake(dir.path());
    support::ScopedLogCapture log;
    auto model = make(take);
    model->setRepositoryText(QStringLiteral("not a repository"));
    test::awaitTask(model->save(false, true, true, std::nullopt));
    EXPECT_EQ(model->failure(), RecordingReviewFailure::invalidRepository);
    EXPECT_TRUE(outcomes.isEmpty());
    EXPECT_TRUE(reviewOf(take).isEmpty());
    EXPECT_TRUE(log.messages(QStringLiteral("screencast"))
                    .contains(QStringLiteral("screencast review failed category=invalidRepository")));

    test::awaitTask(model->close());
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::saved);
    EXPECT_FALSE(reviewOf(take).contains(QStringLiteral("repository")));

    const RecordingCapture other = makeReviewTake(dir.path(), {10}, false, QStringLiteral("1797400100"));
    auto spaces = make(other);
    spaces->setRepositoryText(QStringLiteral("   "));
    test::awaitTask(spaces->save(false, true, true, std::nullopt));
    EXPECT_EQ(outcomes.last().kind, Kind::saved);
    EXPECT_FALSE(reviewOf(other).contains(QStringLiteral("repository")));
}

TEST_F(ReviewModelHarness, TheGuessFillsTheFieldUntilTypingAndIsNotRememberedAgain)
{
    context.domain = QStringLiteral("docs.example.org");
    const RecordingCapture take = makeReviewTake(dir.path());
    {
        RecordingRepositoryMemory memory(dir.filePath(QStringLiteral("repositories.json")));
        memory.remember({QStringLiteral("octo"), QStringLiteral("cat")}, context);
    }
    auto model = make(take);
    EXPECT_EQ(model->repositoryText(), QStringLiteral("octo/cat"));
    const QByteArray before = reviewtesting::readReviewBytes(dir.filePath(QStringLiteral("repositories.json")));
    test::awaitTask(model->save(false, true, true, std::nullopt));
    EXPECT_EQ(reviewOf(take).value(QStringLiteral("repository")).toString(), QStringLiteral("octo/cat"));
    EXPECT_EQ(reviewtesting::readReviewBytes(dir.filePath(QStringLiteral("repositories.json"))), before);

    // Typed before the context read ends: the text stays, the guess is still stored.
    QPromise<RecordingCaptureContext> read;
    contextRead = read.future();
    read.start();
    RecordingCaptureContext empty = context;
    context = {};
    const RecordingCapture other = makeReviewTake(dir.path(), {10}, false, QStringLiteral("1797400200"));
    auto typed = make(other);
    EXPECT_TRUE(typed->repositoryText().isEmpty());
    typed->setRepositoryText(QStringLiteral("me/mine"));
    read.addResult(empty);
    read.finish();
    ASSERT_TRUE(vl::test::waitUntil([&] { return typed->guess().has_value(); }));
    EXPECT_EQ(typed->repositoryText(), QStringLiteral("me/mine"));
    test::awaitTask(typed->save(false, true, true, std::nullopt));
    EXPECT_EQ(repositories->guess(empty)->repository.description(), QStringLiteral("me/mine"));
}

TEST_F(ReviewModelHarness, AFailedCopyKeepsTheRecordAndTheWindowOpen)
{
    const RecordingCapture take = makeReviewTake(dir.path(), {10}, true);
    auto model = make(take);
    pasteboard.failNextWrites(1);
    test::awaitTask(model->save(true, true, true, std::nullopt));
    EXPECT_EQ(model->failure(), RecordingReviewFailure::copyFailed);
    EXPECT_FALSE(model->isWorking());
    EXPECT_FALSE(model->isFinished());
    EXPECT_FALSE(reviewOf(take).isEmpty());
    test::awaitTask(model->save(true, true, true, std::nullopt));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::copied);
    EXPECT_EQ(keptOut, 1);
    EXPECT_FALSE(model->failure());
}

TEST_F(ReviewModelHarness, AMissingMovieFailsTheSave)
{
    const RecordingCapture take = makeReviewTake(dir.path(), {10, 4});
    QFile::remove(take.videos[1].file);
    auto model = make(take);
    EXPECT_FALSE(model->recordingExists());
    test::awaitTask(model->save(false, true, true, std::nullopt));
    EXPECT_EQ(model->failure(), RecordingReviewFailure::recordingMissing);
    model->saveUnshown();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::saveFailed);
    EXPECT_EQ(outcomes[0].failure, RecordingReviewFailure::recordingMissing);
}

TEST_F(ReviewModelHarness, AReopenedRecordingClosesUntouchedAndSavesAfterAnExport)
{
    const RecordingCapture take = makeReviewTake(dir.path(), {10});
    const QByteArray meta = reviewtesting::readReviewBytes(take.folder + QStringLiteral("/meta.json"));
    auto model = make(take, RecordingReviewMode::saved);
    test::awaitTask(model->save(false, true, true, RecordingAgentRequest::prepare(false)));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::closed);
    EXPECT_EQ(model->finishedAgentRequest(), RecordingAgentRequest::prepare(false));
    EXPECT_EQ(reviewtesting::readReviewBytes(take.folder + QStringLiteral("/meta.json")), meta);

    auto edited = make(take, RecordingReviewMode::saved);
    edited->cutSection({2, 4});
    ASSERT_EQ(edited->undoStack().size(), 1);
    test::awaitTask(edited->save(false, true, true, std::nullopt));
    EXPECT_EQ(outcomes.last().kind, Kind::saved);
    EXPECT_EQ(exportRuns, 1);
    EXPECT_TRUE(edited->edits().cuts.isEmpty());
    EXPECT_EQ(edited->edits().trim, (RecordingTimeRange{0, 8}));
    EXPECT_EQ(edited->input().capture.duration, 8);
    EXPECT_TRUE(edited->undoStack().isEmpty());
    EXPECT_TRUE(edited->redoStack().isEmpty());
    EXPECT_FALSE(edited->exportProgress());
}

TEST_F(ReviewModelHarness, AFailedExportIsShownLoggedAndKeepsTheEdits)
{
    const RecordingCapture take = makeReviewTake(dir.path(), {10});
    support::ScopedLogCapture log;
    exportFailure = RecordingExportFailure::diskFull;
    auto model = make(take);
    model->cutSection({1, 2});
    test::awaitTask(model->save(true, true, true, RecordingAgentRequest::shareLink(true)));
    EXPECT_EQ(model->exportFailure(), RecordingExportFailure::diskFull);
    EXPECT_TRUE(model->exportWasCopying());
    EXPECT_EQ(model->exportWasPreparing(), RecordingAgentRequest::shareLink(true));
    EXPECT_EQ(model->edits().cuts.size(), 1);
    EXPECT_EQ(discards, 1);
    EXPECT_TRUE(outcomes.isEmpty());
    EXPECT_TRUE(log.messages(QStringLiteral("screencast"))
                    .contains(QStringLiteral("screencast export failed category=diskFull")));
    // Keep Original: saved without the edits.
    test::awaitTask(model->save(false, true, false, std::nullopt));
    EXPECT_EQ(outcomes.last().kind, Kind::saved);
}

TEST_F(ReviewModelHarness, ClosingDuringAnExportCancelsItThenSavesWithoutTheEdits)
{
    const RecordingCapture take = makeReviewTake(dir.path(), {10});
    support::ScopedLogCapture log;
    exportGate = std::make_shared<QPromise<void>>();
    exportGate->start();
    auto model = make(take);
    model->cutSection({1, 2});
    auto save = model->save(false, true, true, std::nullopt);
    ASSERT_TRUE(model->exportProgress());
    auto close = model->close();
    ASSERT_TRUE(runningCancellation);
    EXPECT_TRUE(runningCancellation->isCancelled());
    exportGate->finish();
    test::awaitTask(std::move(save));
    test::awaitTask(std::move(close));
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::saved);
    EXPECT_FALSE(model->exportFailure());
    EXPECT_FALSE(model->exportProgress());
    EXPECT_EQ(exportRuns, 1);
    EXPECT_FALSE(reviewOf(take).isEmpty());
    EXPECT_FALSE(log.messages(QStringLiteral("screencast")).join(u'\n').contains(QStringLiteral("export failed")));
}

TEST_F(ReviewModelHarness, AnUnshownEndCancelsTheExportAndSavesAtOnce)
{
    const RecordingCapture take = makeReviewTake(dir.path(), {10});
    exportGate = std::make_shared<QPromise<void>>();
    exportGate->start();
    auto model = make(take);
    model->cutSection({1, 2});
    auto save = model->save(false, true, true, std::nullopt);
    model->setRepositoryText(QStringLiteral("not a repository"));
    model->saveUnshown();
    ASSERT_TRUE(runningCancellation);
    EXPECT_TRUE(runningCancellation->isCancelled());
    EXPECT_EQ(discards, 1);
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::saved);
    EXPECT_FALSE(reviewOf(take).contains(QStringLiteral("repository")));
    exportGate->finish();
    test::awaitTask(std::move(save));
    EXPECT_EQ(outcomes.size(), 1);
    EXPECT_FALSE(model->isWorking());

    auto reopened = make(makeReviewTake(dir.path(), {10}, false, QStringLiteral("1797400600")), RecordingReviewMode::saved);
    reopened->saveUnshown();
    EXPECT_EQ(outcomes.last().kind, Kind::closed);
    EXPECT_FALSE(reopened->finishedAgentRequest());
}

TEST_F(ReviewModelHarness, ExportProgressNeverGoesBackNorPastOne)
{
    const RecordingCapture take = makeReviewTake(dir.path(), {10});
    auto model = make(take);
    model->reportExportProgress(0.3);
    EXPECT_FALSE(model->exportProgress());
    exportGate = std::make_shared<QPromise<void>>();
    exportGate->start();
    auto fresh = make(take);
    fresh->cutSection({1, 2});
    auto save = fresh->save(false, true, true, std::nullopt);
    ASSERT_EQ(fresh->exportProgress(), std::optional(0.0));
    std::vector<double> seen;
    for (const double value : {0.2, 0.1, 1.4}) {
        fresh->reportExportProgress(value);
        seen.push_back(*fresh->exportProgress());
    }
    EXPECT_EQ(seen, (std::vector<double>{0.2, 0.2, 1.0}));
    exportGate->finish();
    test::awaitTask(std::move(save));
    // The run's own 0.5 arrives after the end: dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(fresh->exportProgress());
}

TEST_F(ReviewModelHarness, DiscardDeletesAfterARecordingAndTrashesAReopenedOne)
{
    const RecordingCapture take = makeReviewTake(dir.path());
    auto model = make(take);
    model->confirmDiscard();
    EXPECT_TRUE(QFileInfo::exists(take.folder));
    model->askToDiscard();
    model->confirmDiscard();
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0].kind, Kind::discarded);
    EXPECT_FALSE(QFileInfo::exists(take.folder));

    const RecordingCapture saved = makeReviewTake(dir.path(), {10}, false, QStringLiteral("1797400300"));
    trashFails = true;
    auto reopened = make(saved, RecordingReviewMode::saved);
    reopened->askToDiscard();
    reopened->confirmDiscard();
    EXPECT_EQ(reopened->failure(), RecordingReviewFailure::trashFailed);
    EXPECT_EQ(outcomes.size(), 1);
    trashFails = false;
    reopened->askToDiscard();
    EXPECT_FALSE(reopened->failure());
    reopened->confirmDiscard();
    EXPECT_EQ(outcomes.last().kind, Kind::movedToTrash);
    EXPECT_EQ(trashed, QStringList{saved.folder});
}

TEST_F(ReviewModelHarness, DiscardWhileWorkingChangesOnlyTheFlag)
{
    const RecordingCapture take = makeReviewTake(dir.path());
    QPromise<RecordingCaptureContext> read;
    contextRead = read.future();
    read.start();
    auto model = make(take);
    model->askToDiscard();
    auto save = model->save(false, true, true, std::nullopt);
    EXPECT_FALSE(model->isConfirmingDiscard());
    model->setConfirmingDiscard(true);
    model->confirmDiscard();
    EXPECT_FALSE(model->isConfirmingDiscard());
    EXPECT_TRUE(QFileInfo::exists(take.folder));
    read.addResult(RecordingCaptureContext{});
    read.finish();
    test::awaitTask(std::move(save));
    EXPECT_EQ(outcomes.last().kind, Kind::saved);
}

TEST_F(ReviewModelHarness, SelectedVideoFallsBackToTheFirst)
{
    auto model = make(makeReviewTake(dir.path(), {3, 4, 5}));
    model->setSelectedDisplay(5);
    ASSERT_TRUE(model->selectedVideo());
    EXPECT_EQ(model->selectedVideo()->duration, 3);
    RecordingCapture empty;
    empty.folder = dir.path();
    auto none = make(empty);
    EXPECT_FALSE(none->selectedVideo());
    EXPECT_EQ(none->edits().displays.size(), 1);
}

TEST_F(ReviewModelHarness, AnUnfinishedDragBecomesOneUndoStepBeforeTheUndo)
{
    auto model = make(makeReviewTake(dir.path()));
    const RecordingEdits start = model->edits();
    model->beginEditDrag();
    RecordingEdits dragged = start;
    ASSERT_TRUE(dragged.setTrim(1, 9));
    model->setEditsInPlace(dragged);
    EXPECT_EQ(model->editRevision(), 0);
    model->undo();
    EXPECT_EQ(model->edits(), start);
    EXPECT_EQ(model->redoStack().size(), 1);
    EXPECT_TRUE(model->undoStack().isEmpty());

    // A drag that ends where it began leaves nothing.
    const int revision = model->editRevision();
    model->beginEditDrag();
    model->finishEditDrag();
    EXPECT_EQ(model->editRevision(), revision);
    EXPECT_EQ(model->redoStack().size(), 1);
    // Any new change empties redo.
    model->cutSection({2, 3});
    EXPECT_TRUE(model->redoStack().isEmpty());
    // A cut inside a cut commits nothing.
    model->cutSection({2.2, 2.8});
    EXPECT_EQ(model->undoStack().size(), 1);
}

TEST_F(ReviewModelHarness, MarksSelectAndClearOnTheWrongSide)
{
    auto model = make(makeReviewTake(dir.path()));
    model->markIn(3);
    EXPECT_EQ(model->trimSelection(), (RecordingTimeRange{3, 10}));
    model->markOut(6);
    EXPECT_EQ(model->trimSelection(), (RecordingTimeRange{3, 6}));
    model->markIn(6);
    EXPECT_FALSE(model->trimSelection());
    model->markOut(0);
    EXPECT_FALSE(model->trimSelection());
    model->markOut(4);
    model->cutSection(*model->trimSelection());
    EXPECT_FALSE(model->trimSelection());
    model->restoreCut(2);
    EXPECT_TRUE(model->edits().cuts.isEmpty());
    model->nudgeTrimEdge(RecordingTrimEdge::start, 1);
    model->nudgeTrimEdge(RecordingTrimEdge::end, -1);
    EXPECT_EQ(model->edits().trim, (RecordingTimeRange{1, 9}));
    model->resetTrim();
    EXPECT_EQ(model->edits().trim, (RecordingTimeRange{0, 10}));
}

TEST_F(ReviewModelHarness, BlursFollowTheSelection)
{
    auto model = make(makeReviewTake(dir.path()));
    const QRectF rect(0.1, 0.1, 0.2, 0.2);
    model->addBlurFromDrag(rect);
    const int first = *model->selectedBlurID();
    model->setBlurStrength(first, 0, RecordingBlurStrength::low);
    EXPECT_EQ(model->nextBlurStrength(), RecordingBlurStrength::low);
    model->addBlurFromDrag(rect.translated(0.3, 0));
    const int second = *model->selectedBlurID();
    EXPECT_EQ(model->edits().displays[0].blurs[1].strength, RecordingBlurStrength::low);
    model->setSelectedBlurID(std::nullopt);
    model->setNextBlurStrength(RecordingBlurStrength::medium);
    model->addBlurFromDrag(rect.translated(0.5, 0.5));
    model->selectNextBlur();
    EXPECT_EQ(model->selectedBlurID(), first);
    model->setSelectedBlurID(model->edits().displays[0].blurs[2].id);
    model->selectNextBlur();
    EXPECT_EQ(model->selectedBlurID(), first);

    model->setSelectedBlurID(second);
    model->deleteSelectedBlur();
    EXPECT_FALSE(model->selectedBlurID());
    EXPECT_EQ(model->edits().displays[0].blurs.size(), 2);
    model->undo();
    EXPECT_EQ(model->edits().displays[0].blurs.size(), 3);
    EXPECT_FALSE(model->selectedBlurID());
}

TEST_F(ReviewModelHarness, NothingKeptIsPerDisplayAndOnlyForTimeChanges)
{
    auto model = make(makeReviewTake(dir.path(), {12, 3}));
    model->setCropAspect(RecordingCropAspect::free, 0, QRectF(0, 0, 0.5, 0.5));
    EXPECT_TRUE(model->displaysWithNothingKept().isEmpty());
    model->nudgeTrimEdge(RecordingTrimEdge::start, 5);
    model->nudgeTrimEdge(RecordingTrimEdge::end, -2);
    EXPECT_EQ(model->edits().trim, (RecordingTimeRange{5, 10}));
    EXPECT_EQ(model->displaysWithNothingKept(), QList<int>{1});
    EXPECT_EQ(model->nothingKeptNotice(),
              QStringLiteral("Display 2 has nothing in the kept part. Save keeps it as it was recorded."));

    auto several = make(makeReviewTake(dir.path(), {2, 2, 12, 2}, false, QStringLiteral("1797400400")));
    several->nudgeTrimEdge(RecordingTrimEdge::start, 5);
    EXPECT_EQ(several->nothingKeptNotice(),
              QStringLiteral("Displays 1, 2 and 4 have nothing in the kept part. Save keeps them as they were recorded."));
}

TEST_F(ReviewModelHarness, EditsAreRefusedWhileAQuestionIsUp)
{
    auto model = make(makeReviewTake(dir.path()));
    model->askToDiscard();
    model->cutSection({1, 2});
    model->toggleTool(RecordingEditTool::trim);
    EXPECT_TRUE(model->edits().cuts.isEmpty());
    EXPECT_FALSE(model->tool());
    model->setConfirmingDiscard(false);
    model->toggleTool(RecordingEditTool::trim);
    EXPECT_TRUE(model->showsTimeline());
    model->toggleTool(RecordingEditTool::trim);
    EXPECT_FALSE(model->tool());
}

TEST_F(ReviewModelHarness, AgentAndShareActionsFollowTheHooks)
{
    const RecordingCapture take = makeReviewTake(dir.path());
    bool ready = true;
    std::optional<RecordingShareRow> row = RecordingShareRow{RecordingShareRow::Kind::tooLong, 0, std::nullopt};
    agentDocument.isOffered = true;
    agentDocument.isReady = [&](const QString&) { return ready; };
    agentDocument.shareRow = [&](const QString&, double) { return row; };
    agentDocument.asksForSpeechModelToShare = [](const QString&) { return true; };
    auto model = make(take);
    EXPECT_TRUE(model->agentDocumentWasReady());
    test::awaitTask(model->prepareForAgent());
    EXPECT_TRUE(outcomes.isEmpty());
    test::awaitTask(model->shareLink());
    EXPECT_FALSE(model->isAskingToDownloadSpeechModel());

    row = RecordingShareRow{RecordingShareRow::Kind::share, 0, std::nullopt};
    test::awaitTask(model->shareLink());
    EXPECT_TRUE(model->isAskingToDownloadSpeechModel());
    EXPECT_TRUE(model->speechQuestionShares());
    test::awaitTask(model->shareWithoutSpeechModel());
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(model->finishedAgentRequest(), RecordingAgentRequest::shareLink(false));

    // A row that turned to stopping only dismisses the question.
    const RecordingCapture other = makeReviewTake(dir.path(), {10}, false, QStringLiteral("1797400500"));
    auto second = make(other);
    test::awaitTask(second->shareLink());
    row = RecordingShareRow{RecordingShareRow::Kind::stopping, 0, std::nullopt};
    test::awaitTask(second->downloadSpeechModel());
    EXPECT_FALSE(second->isAskingToDownloadSpeechModel());
    EXPECT_FALSE(second->isFinished());
    // Changed edits make a ready document outdated.
    ready = false;
    second->cutSection({1, 2});
    EXPECT_FALSE(second->agentDocumentIsReady());
    test::awaitTask(second->copyAgentDocumentPath());
    EXPECT_FALSE(second->isFinished());
}

} // namespace
} // namespace vl::recording
