// The review window placed by a real window manager (openbox on Xvfb): its whole frame, the title
// bar and borders the manager adds, lies inside the screen's available area, where the window's
// frame is meant to be.
#include "platform/capture/linux/capture_desktop.h"
#include "recording/review/review_take_fixture.h"

#include "common/test_support.h"
#include "platform/media/media_system.h"
#include "platform/media/simulated_movie_player.h"
#include "recording/review/recording_review_model.h"
#include "recording/review/recording_review_playback.h"
#include "recording/review/recording_window_controller.h"
#include "support/manual_scheduler.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vl::recording {
namespace {

TEST(ReviewWindowPlacementX11Test, TheFramedWindowLiesInsideTheAvailableArea)
{
    VL_REQUIRE_X11();
    test::CaptureDesktop desktop;
    ASSERT_TRUE(desktop.startWindowManager()) << "openbox is missing; scripts/setup installs it";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    support::ManualScheduler scheduler;
    RecordingWindowControllerServices services;
    services.repositories = std::make_shared<RecordingRepositoryMemory>(dir.filePath("repositories.json"));
    services.screen = [] { return QGuiApplication::primaryScreen(); };
    services.makePlayback = [&scheduler] {
        auto player = std::make_unique<platform::SimulatedMoviePlayer>(scheduler, 10);
        return std::make_unique<RecordingReviewPlayback>(std::move(player), [](const QString&) -> std::unique_ptr<platform::FrameReader> {
            throw platform::MediaError(platform::MediaError::Kind::failed, "no reader");
        });
    };
    services.exporter.discardWorkingFiles = [](const RecordingCapture&) {};
    RecordingWindowController controller(services);
    controller.queueShow({reviewtesting::makeReviewTake(dir.path(), {10})}, RecordingReviewMode::afterRecording);
    ASSERT_TRUE(test::waitUntil([&] { return controller.model() != nullptr; }));

    RecordingWindow& window = controller.window();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect wanted = RecordingWindowController::windowFrame(available);
    // Framed by openbox (a title bar above the inside) and placed.
    const bool placed = QTest::qWaitFor([&] { return window.isVisible() && window.frameGeometry() == wanted
                                                     && window.geometry().top() > window.frameGeometry().top(); },
                                        30000);
    EXPECT_TRUE(placed) << "frame " << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
                        << window.frameGeometry().width() << "x" << window.frameGeometry().height() << ", inside "
                        << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width()
                        << "x" << window.geometry().height();
    EXPECT_TRUE(available.contains(window.frameGeometry()));
    QGuiApplication::primaryScreen()->grabWindow(0).save(test::screenshotPath(QStringLiteral("review-window-framed-by-openbox")));
}

} // namespace
} // namespace vl::recording
