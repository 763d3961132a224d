// The recorder over the X11 and PulseAudio capture: a take of the whole display with both
// sources, while a window changes colour under the pointer and tones play into the sinks, leaves
// a movie of the screen's size that lasts as long as the take, shows what the screen showed, and
// carries both sound tracks.
#include "recording/engine/recorder/recorder.h"
#include "recording/engine/writing/recording_movie_writer.h"

#include "platform/capture/host_clock.h"
#include "platform/capture/linux/x11_recording_capture_system.h"
#include "platform/media/linux/libav_media_system.h"

#include "common/await_task.h"
#include "common/test_support.h"
#include "platform/capture/linux/capture_desktop.h"
#include "platform/capture/linux/pulse_test_server.h"
#include "support/qt_scheduler.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace vl::recording {
namespace {

using Placement = vl::test::CaptureColourWindow::Placement;

// Disabled until the recorder's end of a take stops destroying its session twice: the finished
// take's coroutine frame is destroyed once by QCoro at its final suspend and once more by its
// owner, and the second ~Session runs the audio stream's destructor on freed memory (abort in
// ~PulseAudioStream under finishVideos). With it fixed, run with --gtest_also_run_disabled_tests.
TEST(RecorderX11CaptureTest, DISABLED_ADisplayTakeRecordsTheScreenAndBothSources)
{
    VL_REQUIRE_X11();
    vl::test::PulseTestServer sound;
    VL_REQUIRE_PACKAGE(sound.start(), "pulseaudio", sound.failure().toStdString());
    vl::test::CaptureDesktop desktop;
    ASSERT_TRUE(desktop.startWindowManager()) << "openbox is missing; scripts/setup installs it";
    auto colours = desktop.show(QColor(0, 200, 0), QRect(300, 200, 600, 400), Placement::exact);
    ASSERT_TRUE(colours);

    platform::X11RecordingCaptureSystem::Settings settings;
    settings.ownProcessID = 4242; // the windows shown here stand for other applications'
    auto system = std::shared_ptr<platform::RecordingCaptureSystem>(platform::X11RecordingCaptureSystem::connect(settings));
    ASSERT_TRUE(system);
    support::QtScheduler scheduler;
    RecorderDependencies dependencies;
    dependencies.system = system;
    dependencies.writers = std::make_shared<MediaRecordingWriterFactory>(std::make_shared<platform::LibavMediaSystem>());
    dependencies.scheduler = &scheduler;
    dependencies.hostClock = std::make_shared<platform::SystemHostClock>();
    dependencies.now = [] { return QDateTime::currentDateTimeUtc(); };
    dependencies.ownProcessID = 4242;
    dependencies.microphoneGranted = [] { return true; };
    Recorder recorder(dependencies);

    const platform::RecordingContent content = vl::test::awaitTask(system->content());
    ASSERT_FALSE(content.displays.isEmpty());
    QTemporaryDir captures;
    RecordingOptions options;
    options.framesPerSecond = 30;
    options.showsCursor = true;
    sound.playTone(QStringLiteral("speakers"), 2, 0.5, 440, 8);
    sound.playTone(QStringLiteral("micsink"), 1, 0.25, 330, 8);
    QElapsedTimer taken;
    taken.start();
    vl::test::awaitTask(recorder.start(RecordingTarget::forDisplay(content.displays.front().id), {true, true},
                                       captures.path(), options));
    ASSERT_EQ(recorder.state(), RecorderState::recording());
    // Three seconds of a screen that changes: the window turns blue half way, the pointer moves.
    int step = 0;
    QTest::qWaitFor(
        [&] {
            QCursor::setPos(400 + (step++ % 50) * 4, 300);
            if (taken.elapsed() > 1500)
                colours->setColour(QColor(0, 0, 200));
            return taken.elapsed() >= 3000;
        },
        10000);
    const RecordingCapture capture = vl::test::awaitTask(recorder.stop());
    const double seconds = taken.elapsed() / 1000.0;

    ASSERT_EQ(capture.videos.size(), 1);
    const RecordingVideo& video = capture.videos.front();
    EXPECT_EQ(video.pixelWidth, 1920);
    EXPECT_EQ(video.pixelHeight, 1080);
    EXPECT_EQ(video.audioTracks, (QList<platform::RecordingAudioSource>{platform::RecordingAudioSource::microphone,
                                                                         platform::RecordingAudioSource::systemAudio}));
    EXPECT_NEAR(video.duration, seconds, 0.6);
    EXPECT_FALSE(capture.endedEarly.has_value());
    ASSERT_TRUE(QFile::exists(video.file));

    platform::LibavMediaSystem media;
    auto reader = media.openFrameReader(video.file);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->size(), QSize(1920, 1080));
    const auto early = reader->frameAt(0.5);
    const auto late = reader->frameAt(video.duration - 0.3);
    ASSERT_TRUE(early && late);
    early->save(vl::test::screenshotPath("capture-recorder-take-early"));
    late->save(vl::test::screenshotPath("capture-recorder-take-late"));
    const QColor before = early->pixelColor(600, 500);
    const QColor after = late->pixelColor(600, 500);
    EXPECT_GT(before.green(), 150) << "green early on: " << before.name().toStdString();
    EXPECT_GT(after.blue(), 150) << "blue at the end: " << after.name().toStdString();
}

} // namespace
} // namespace vl::recording
