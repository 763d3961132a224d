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
#include <QHash>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace vl::recording {
namespace {

using Placement = vl::test::CaptureColourWindow::Placement;

// What reached the take's writers: the host times of the frames that showed the window green and
// blue, and the audio frames per source. The test waits on these, not on the wall clock, so a
// loaded machine that captures late still records what the test then checks.
class CaptureWatch {
public:
    struct Span {
        std::optional<double> first;
        double last = 0;
        int frames = 0;
        double length() const { return first ? last - *first : 0; }
    };

    void frame(const platform::CapturedVideoFrame& frame)
    {
        const QColor colour = frame.image.pixelColor(600, 500);
        std::lock_guard lock(m_mutex);
        Span* span = colour.green() > 150 ? &m_green : colour.blue() > 150 ? &m_blue : nullptr;
        if (!span)
            return;
        if (!span->first)
            span->first = frame.hostTime;
        span->last = frame.hostTime;
        ++span->frames;
    }
    void audio(const platform::CapturedAudio& buffer, platform::RecordingAudioSource source)
    {
        std::lock_guard lock(m_mutex);
        m_audioFrames[source] += buffer.buffer.frameLength();
    }
    Span green() const
    {
        std::lock_guard lock(m_mutex);
        return m_green;
    }
    Span blue() const
    {
        std::lock_guard lock(m_mutex);
        return m_blue;
    }
    qint64 audioFrames(platform::RecordingAudioSource source) const
    {
        std::lock_guard lock(m_mutex);
        return m_audioFrames.value(source);
    }

private:
    mutable std::mutex m_mutex;
    Span m_green;
    Span m_blue;
    QHash<platform::RecordingAudioSource, qint64> m_audioFrames;
};

// Real writers that show the watch what they are handed.
class WatchedWriterFactory final : public RecordingWriterFactory {
public:
    WatchedWriterFactory(std::shared_ptr<RecordingWriterFactory> real, std::shared_ptr<CaptureWatch> watch)
        : m_real(std::move(real)), m_watch(std::move(watch))
    {
    }
    std::shared_ptr<RecordingMovieWriting> makeWriter(const RecordingMovieWriterSettings& settings,
                                                      std::function<void()> onFailure) override
    {
        return std::make_shared<Writer>(m_real->makeWriter(settings, std::move(onFailure)), m_watch);
    }
    QCoro::Task<void> mixDown(QString from, QString to) override { return m_real->mixDown(from, to); }

private:
    class Writer final : public RecordingMovieWriting {
    public:
        Writer(std::shared_ptr<RecordingMovieWriting> real, std::shared_ptr<CaptureWatch> watch)
            : m_real(std::move(real)), m_watch(std::move(watch))
        {
        }
        QString fileURL() const override { return m_real->fileURL(); }
        int pixelWidth() const override { return m_real->pixelWidth(); }
        int pixelHeight() const override { return m_real->pixelHeight(); }
        QList<platform::RecordingAudioSource> audioSources() const override { return m_real->audioSources(); }
        void appendVideo(const platform::CapturedVideoFrame& frame) override
        {
            m_real->appendVideo(frame);
            m_watch->frame(frame);
        }
        void appendAudio(const platform::CapturedAudio& buffer, platform::RecordingAudioSource source) override
        {
            m_real->appendAudio(buffer, source);
            m_watch->audio(buffer, source);
        }
        void pause(double t) override { m_real->pause(t); }
        void resume(double t) override { m_real->resume(t); }
        void switchAudioSource(platform::RecordingAudioSource source, bool on, double t) override
        {
            m_real->switchAudioSource(source, on, t);
        }
        void catchUpAudio(double t) override { m_real->catchUpAudio(t); }
        QCoro::Task<RecordingWriterResult> finish(double end) override { return m_real->finish(end); }
        QCoro::Task<void> cancel() override { return m_real->cancel(); }

    private:
        std::shared_ptr<RecordingMovieWriting> m_real;
        std::shared_ptr<CaptureWatch> m_watch;
    };
    std::shared_ptr<RecordingWriterFactory> m_real;
    std::shared_ptr<CaptureWatch> m_watch;
};

TEST(RecorderX11CaptureTest, ADisplayTakeRecordsTheScreenAndBothSources)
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
    auto watch = std::make_shared<CaptureWatch>();
    dependencies.writers = std::make_shared<WatchedWriterFactory>(
        std::make_shared<MediaRecordingWriterFactory>(std::make_shared<platform::LibavMediaSystem>()), watch);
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
    // Tones that outlast a slow take; the server's end stops them.
    sound.playTone(QStringLiteral("speakers"), 2, 0.5, 440, 60);
    sound.playTone(QStringLiteral("micsink"), 1, 0.25, 330, 60);
    vl::test::awaitTask(recorder.start(RecordingTarget::forDisplay(content.displays.front().id), {true, true},
                                       captures.path(), options));
    ASSERT_EQ(recorder.state(), RecorderState::recording());
    ASSERT_TRUE(recorder.session() && recorder.session()->timeline.origin);
    const double origin = *recorder.session()->timeline.origin;
    QElapsedTimer live;
    live.start();
    // A screen that changes while the pointer moves: a second of green frames in the take, then,
    // once the window has turned blue, a second of blue frames, with a second of both sources.
    int step = 0;
    const auto recordUntil = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor(
            [&] {
                QCursor::setPos(400 + (step++ % 50) * 4, 300);
                return done();
            },
            120000);
    };
    ASSERT_TRUE(recordUntil([&] { return watch->green().length() >= 1.0 && watch->green().frames >= 5; }));
    colours->setColour(QColor(0, 0, 200));
    ASSERT_TRUE(recordUntil([&] {
        return watch->blue().length() >= 1.0 && watch->blue().frames >= 5 &&
               watch->audioFrames(platform::RecordingAudioSource::microphone) >= 48000 &&
               watch->audioFrames(platform::RecordingAudioSource::systemAudio) >= 48000;
    }));
    const double seconds = live.elapsed() / 1000.0;
    const RecordingCapture capture = vl::test::awaitTask(recorder.stop());
    const CaptureWatch::Span green = watch->green();
    const CaptureWatch::Span blue = watch->blue();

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
    // The middle of each span: the movie shows there what the capture saw.
    const auto early = reader->frameAt((*green.first + green.last) / 2 - origin);
    const auto late = reader->frameAt((*blue.first + blue.last) / 2 - origin);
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
