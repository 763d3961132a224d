// The review flow with its window: a finished take is told to the history and shown with the
// context read when it began; a new take moves the review aside; with reviews off takes are saved
// unshown; a saved recording reopens (and turns reviews on); quitting writes the review on screen.
#include "review_take_fixture.h"

#include "common/test_support.h"
#include "platform/media/media_system.h"
#include "platform/media/simulated_movie_player.h"
#include "recording/edit/recording_review_outcome.h"
#include "recording/review/recording_review_flow.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_review_playback.h"
#include "recording/review/recording_window_controller.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

using Kind = RecordingReviewOutcome::Kind;

class ReviewFlowWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        RecordingEditExport exporter;
        exporter.run = [](RecordingCapture capture, RecordingEdits, std::shared_ptr<RecordingExportCancellation>,
                          std::function<void(double)>) -> QCoro::Task<RecordingCapture> { co_return capture; };
        exporter.discardWorkingFiles = [](const RecordingCapture&) {};
        RecordingReviewFlowHooks hooks;
        hooks.recordingCaptured = [this](const RecordingCapture& take) { captured.append(take.folder); };
        hooks.stopAwaitingCopy = [this](const RecordingReviewInput& input) { unshown.append(input.folder()); };
        hooks.announceReviewOutcome = [this](const RecordingReviewOutcome& outcome, bool makingWay, auto) {
            announced.append({outcome.kind, makingWay});
        };
        flow = std::make_unique<RecordingReviewFlow>(exporter, foundation::AppTrash([](const QString&, foundation::OwnTrashPlacement) {}),
                                                     nullptr, hooks);
        RecordingReviewWindowServices window;
        window.repositories = [this] { return std::make_shared<RecordingRepositoryMemory>(dir.filePath("repositories.json")); };
        window.makePlayback = [this] {
            return std::make_unique<RecordingReviewPlayback>(std::make_unique<platform::SimulatedMoviePlayer>(scheduler, 10),
                                                             [](const QString&) -> std::unique_ptr<platform::FrameReader> {
                                                                 throw platform::MediaError(platform::MediaError::Kind::failed, "none");
                                                             });
        };
        window.readContext = [this] {
            reads.push_back(std::make_shared<QPromise<RecordingCaptureContext>>());
            reads.back()->start();
            return reads.back()->future();
        };
        flow->setWindowServices(window);
    }
    RecordingCapture take(const QString& name) { return reviewtesting::makeReviewTake(dir.path(), {10}, false, name); }
    QJsonObject reviewOf(const RecordingCapture& capture)
    {
        return reviewtesting::readReviewJson(capture.folder + "/meta.json")["review"].toObject();
    }

    QTemporaryDir dir;
    support::ManualScheduler scheduler;
    std::unique_ptr<RecordingReviewFlow> flow;
    std::vector<std::shared_ptr<QPromise<RecordingCaptureContext>>> reads;
    QStringList captured;
    QStringList unshown;
    QList<std::pair<Kind, bool>> announced;
};

TEST_F(ReviewFlowWindowTest, TakesAreShownWithTheContextOfWhenTheyBegan)
{
    const RecordingCapture first = take("1797400201");
    flow->closeReview();
    ASSERT_EQ(reads.size(), 1u);
    flow->openReview(first);
    EXPECT_EQ(captured, QStringList{first.folder});
    RecordingWindowController* controller = flow->windowController();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return controller->model() != nullptr; }));
    EXPECT_TRUE(flow->isReviewing(first.folder + "/"));
    RecordingCaptureContext context;
    context.appName = "Text Editor";
    reads[0]->addResult(context);
    reads[0]->finish();
    ASSERT_TRUE(test::waitUntil([&] { return controller->model()->context().appName == "Text Editor"; }));

    // A new take: the review steps aside and is saved, its notice given while making way.
    flow->closeReview();
    EXPECT_FALSE(controller->window().isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return announced.size() == 1; }));
    EXPECT_EQ(announced[0], std::make_pair(Kind::saved, true));
    EXPECT_EQ(reviewOf(first)["context"].toObject()["appName"], "Text Editor");
    EXPECT_FALSE(flow->isReviewing(first.folder));
}

// The review had the keyboard and stepped aside for a take; the take ended. Delivered for review
// right after (the recorder goes idle first), the new review takes the front; given up, the
// keyboard goes back to the program the user came from.
TEST(ReviewFlowFrontTest, ATakeEndedWithoutAReviewHandsTheKeyboardBack)
{
    for (const bool reviewed : {false, true}) {
        SCOPED_TRACE(reviewed ? "a review follows" : "no review follows");
        QTemporaryDir dir;
        support::ManualScheduler scheduler;
        RecordingEditExport exporter;
        exporter.run = [](RecordingCapture capture, RecordingEdits, std::shared_ptr<RecordingExportCancellation>,
                          std::function<void(double)>) -> QCoro::Task<RecordingCapture> { co_return capture; };
        exporter.discardWorkingFiles = [](const RecordingCapture&) {};
        int ended = 0;
        RecordingReviewFlowHooks hooks;
        hooks.announceReviewOutcome = [&ended](const RecordingReviewOutcome&, bool, auto) { ++ended; };
        RecordingReviewFlow flow(exporter, foundation::AppTrash([](const QString&, foundation::OwnTrashPlacement) {}), nullptr,
                                 hooks);
        QList<platform::ProcessId> activated;
        RecordingReviewWindowServices window;
        window.repositories = [&dir] { return std::make_shared<RecordingRepositoryMemory>(dir.filePath("repositories.json")); };
        window.ordersWindowIn = false;
        window.front.otherAppInFront = [] { return std::optional<platform::ProcessId>(77); };
        window.front.vellumetIsActive = [] { return true; };
        window.front.windowHasKeyboard = [](const QWidget*) { return true; };
        window.front.activate = [&activated](platform::ProcessId pid) { activated << pid; };
        flow.setWindowServices(window);

        flow.openReview(reviewtesting::makeReviewTake(dir.path(), {10}, false, "1797400301"));
        ASSERT_TRUE(test::waitUntil([&] { return flow.windowController()->model() != nullptr; }));
        flow.closeReview();
        ASSERT_TRUE(test::waitUntil([&] { return ended == 1; }));
        EXPECT_TRUE(activated.isEmpty()) << "the new take owns the screen";

        flow.takeEnded();
        if (reviewed)
            flow.openReview(reviewtesting::makeReviewTake(dir.path(), {10}, false, "1797400302"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(activated, reviewed ? QList<platform::ProcessId>{} : QList<platform::ProcessId>{77});
        if (reviewed) {
            ASSERT_TRUE(test::waitUntil([&] { return flow.windowController()->model() != nullptr; }));
        }
    }
}

TEST_F(ReviewFlowWindowTest, ReviewsOffSaveUnshownAndASavedRecordingTurnsThemOn)
{
    flow->clearCloseRequest();
    const RecordingCapture quiet = take("1797400202");
    flow->openReview(quiet);
    ASSERT_TRUE(test::waitUntil([&] { return unshown.size() == 1; }));
    EXPECT_FALSE(flow->windowController()->window().isVisible());
    EXPECT_TRUE(reviewOf(quiet).contains("reviewedAt"));

    EXPECT_FALSE(flow->openSaved(dir.filePath("no-such-take")));
    ASSERT_TRUE(flow->openSaved(quiet.folder));
    EXPECT_TRUE(flow->isOn());
    ASSERT_TRUE(test::waitUntil([&] { return flow->windowController()->model() != nullptr; }));
    EXPECT_EQ(flow->windowController()->model()->mode(), RecordingReviewMode::saved);
    // Quitting ends the reopened recording's review closed, without waiting.
    flow->saveOnQuit();
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].first, Kind::closed);
}

} // namespace
} // namespace vl::recording
