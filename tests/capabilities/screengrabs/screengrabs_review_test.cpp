// The review wiring of ScreenGrabs over real take folders: a finished take handed to the flow goes
// to the history (awaiting its copy) and shows in the review window; a new take moves the review
// aside, saves it and tells the history; with recording off a take is saved unshown and awaits no copy; the recording
// side closes the review before a take and quiets it when switched off.
#include "capabilities/screengrabs/composition/screengrabs_recording.h"
#include "capabilities/screengrabs/composition/screengrabs_review.h"
#include "capabilities/screengrabs/history/screengrab_history.h"

#include "common/test_support.h"
#include "platform/media/media_system.h"
#include "platform/media/simulated_movie_player.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_window_controller.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vl::screengrabs {
namespace {

class ScreengrabsReviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ScreengrabsReviewParts parts;
        parts.showsWindow = true;
        parts.history = &history;
        parts.repositoriesFile = dir.filePath(QStringLiteral("screengrabs/screencast-repositories.json"));
        parts.makePlayer = [this] { return std::make_unique<platform::SimulatedMoviePlayer>(scheduler, 6); };
        parts.openReader = [](const QString&) -> std::unique_ptr<platform::FrameReader> {
            throw platform::MediaError(platform::MediaError::Kind::failed, "no frames in this test");
        };
        flow = makeScreengrabsReviewFlow(std::move(parts));
    }

    // A take folder as the recorder leaves it: one display, meta.json naming its movie.
    recording::RecordingCapture take(const QString& name)
    {
        const QString folder = dir.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile movie(folder + QStringLiteral("/video-1.mov"));
        EXPECT_TRUE(movie.open(QIODevice::WriteOnly));
        QFile meta(folder + QStringLiteral("/meta.json"));
        EXPECT_TRUE(meta.open(QIODevice::WriteOnly));
        meta.write(R"({"version": 1, "startedAt": "2026-12-15T10:00:00Z", "target": "display", "duration": 6,
                       "displayCount": 1, "videos": [{"file": "video-1.mov", "width": 320, "height": 240,
                       "tracks": ["video"], "duration": 6}]})");
        recording::RecordingVideo video;
        video.file = movie.fileName();
        video.pixelWidth = 320;
        video.pixelHeight = 240;
        video.duration = 6;
        return recording::RecordingCapture{folder, {video}, 6, std::nullopt, {}};
    }
    QJsonObject reviewOf(const recording::RecordingCapture& capture)
    {
        QFile meta(capture.folder + QStringLiteral("/meta.json"));
        EXPECT_TRUE(meta.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(meta.readAll()).object()[QStringLiteral("review")].toObject();
    }

    QTemporaryDir dir;
    support::ManualScheduler scheduler;
    ScreengrabHistory history{ScreengrabHistory::Environment{}};
    std::shared_ptr<recording::RecordingReviewFlow> flow;
};

TEST_F(ScreengrabsReviewTest, AFinishedTakeIsShownAndAwaitsItsCopy)
{
    const recording::RecordingCapture first = take(QStringLiteral("1797400301"));
    flow->closeReview();
    flow->openReview(first);
    EXPECT_TRUE(history.awaitingCopy().contains(QDir::cleanPath(first.folder)));
    recording::RecordingWindowController* controller = flow->windowController();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return controller->model() != nullptr; }));
    EXPECT_TRUE(flow->isReviewing(first.folder));
    EXPECT_TRUE(controller->window().isVisible());

    // The next take moves it aside: saved as it stands, the window gone.
    flow->closeReview();
    EXPECT_FALSE(controller->window().isVisible());
    ASSERT_TRUE(test::waitUntil([&] { return reviewOf(first).contains(QStringLiteral("reviewedAt")); }));
    EXPECT_FALSE(flow->isReviewing(first.folder));
    // The history was told: the take awaits no copy any more.
    ASSERT_TRUE(test::waitUntil([&] { return history.awaitingCopy().isEmpty(); }));
}

TEST_F(ScreengrabsReviewTest, WithRecordingOffATakeIsSavedUnshownAndAwaitsNoCopy)
{
    flow->clearCloseRequest();
    const recording::RecordingCapture quiet = take(QStringLiteral("1797400302"));
    flow->openReview(quiet);
    ASSERT_TRUE(test::waitUntil([&] { return history.awaitingCopy().isEmpty(); }));
    EXPECT_TRUE(reviewOf(quiet).contains(QStringLiteral("reviewedAt")));
    EXPECT_FALSE(flow->windowController()->window().isVisible());

    // The tab reopens it in the window.
    EXPECT_FALSE(flow->openSaved(dir.filePath(QStringLiteral("no-such-take"))));
    ASSERT_TRUE(flow->openSaved(quiet.folder));
    ASSERT_TRUE(test::waitUntil([&] { return flow->isReviewing(quiet.folder); }));
    EXPECT_TRUE(flow->windowController()->window().isVisible());
    flow->saveOnQuit();
}

// The recording side steps the review aside before a take and quiets it when switched off.
class ScreengrabsReviewIdleController final : public RecordingControlling {
public:
    bool isIdle() const override { return true; }
    bool isUnderWay() const override { return false; }
    void recordScreen() override {}
    void turnOff() override {}
};

TEST(ScreengrabsReviewSideTest, RecordScreenClosesTheReviewAndSwitchingOffQuietsIt)
{
    QStringList calls;
    RecordingParts parts;
    parts.recordingBuiltIn = true;
    parts.makeController = [] { return std::unique_ptr<RecordingControlling>(new ScreengrabsReviewIdleController); };
    parts.closeReview = [&] { calls << QStringLiteral("close"); };
    parts.quietReview = [&] { calls << QStringLiteral("quiet"); };
    ScreengrabsRecording side(std::move(parts));
    app::CapabilityContext context;
    context.enabledCapabilities = {core::Capability::screenshotTools};
    context.compatibility.macOSMajorVersion = 15;
    side.apply(context.scopedTo(core::Capability::screenshotTools));
    side.recordScreen();
    side.switchOff();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("close"), QStringLiteral("quiet")}));
}

} // namespace
} // namespace vl::screengrabs
