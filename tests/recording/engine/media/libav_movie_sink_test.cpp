// The libav movie sink's video queue: frames come out of the movie in the order they went in and
// none is lost when the caller waits for room; an appended image is free again (no reference kept,
// later changes never reach the movie); a full queue refuses frames rather than growing, however
// slow the encoder, and its large buffers take small pages; behind a slow encoder, a frame beyond
// the pictures already waiting repeats the newest of them rather than converting one more; a
// picture handed again is a frame of its own, a buffer drawn over is not taken for it; a long
// buffer of PCM is encoded whole.
#include "media_probe.h"

#include "platform/media/linux/libav_movie_sink.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace vl::platform;

// The grey of frame `index` of the ordered run: far enough apart to tell after compression.
int sinkTestGrey(int index)
{
    return 20 + 3 * index;
}

// The mean grey of each frame of the movie's video, decoded by ffmpeg.
std::vector<double> sinkTestDecodedGreys(const QString& movie, QSize size, const QString& folder)
{
    const QString raw = folder + QStringLiteral("/frames.gray");
    if (vl::recording::test::runFfmpeg({"-v", "error", "-i", movie, "-map", "0:v", "-vsync", "passthrough", "-f",
                                        "rawvideo", "-pix_fmt", "gray", "-y", raw}) != 0)
        return {};
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype frameBytes = qsizetype(size.width()) * size.height();
    std::vector<double> greys;
    for (qsizetype at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        double sum = 0;
        for (qsizetype i = 0; i < frameBytes; ++i)
            sum += static_cast<unsigned char>(bytes[at + i]);
        greys.push_back(sum / double(frameBytes));
    }
    return greys;
}

// How long a test waits for the encoder to make room for one frame: a small frame takes
// milliseconds, a loaded two-core machine may hold the encoder's thread for seconds.
constexpr std::chrono::milliseconds sinkTestRoomDeadline{60000};

// Whether the sink has room for a frame within `deadline`.
bool sinkTestRoomWithin(const MovieSink& sink, std::chrono::milliseconds deadline)
{
    const QDeadlineTimer timer(deadline);
    while (!sink.isVideoReady()) {
        if (timer.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

// A movie of `size` at 30 frames a second in `file`, its video queue `depth` deep (0: the sink's own).
MovieSinkSettings sinkTestSettings(const QString& file, QSize size, int depth = 0)
{
    MovieSinkSettings settings;
    settings.file = file;
    settings.width = size.width();
    settings.height = size.height();
    settings.framesPerSecond = 30;
    if (depth > 0)
        settings.videoQueueDepth = depth;
    return settings;
}

// A sink whose encoder thread, once warm, waits until release(), as behind an encoder far slower
// than the capture: every frame appended meanwhile waits in the queue, whatever the machine's load.
// Released on leaving scope before the sink goes, so that a failed check never leaves the sink's
// thread waiting.
class SinkTestHeldSink {
public:
    explicit SinkTestHeldSink(MovieSinkSettings settings)
    {
        settings.warmedUp = [this] {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_released; });
        };
        m_sink = makeLibavMovieSink(settings);
    }
    ~SinkTestHeldSink()
    {
        release();
        m_sink.reset();
    }
    SinkTestHeldSink(const SinkTestHeldSink&) = delete;
    SinkTestHeldSink& operator=(const SinkTestHeldSink&) = delete;

    MovieSink* operator->() const { return m_sink.get(); }
    MovieSink& operator*() const { return *m_sink; }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_released = false;
    std::unique_ptr<MovieSink> m_sink;
};

TEST(LibavMovieSinkTest, FramesComeOutInOrderNoneLostAndAnAppendedImageIsFreeAgain)
{
    QTemporaryDir folder;
    const MovieSinkSettings settings =
        sinkTestSettings(folder.filePath(QStringLiteral("ordered.mov")), QSize(320, 240), 2);
    auto sink = makeLibavMovieSink(settings);
    sink->startSession(0);
    constexpr int frames = 60;
    // One image, reused for every frame as a capture's pool reuses its buffers.
    QImage image(settings.width, settings.height, QImage::Format_RGB32);
    for (int i = 0; i < frames; ++i) {
        image.fill(QColor(sinkTestGrey(i), sinkTestGrey(i), sinkTestGrey(i)));
        ASSERT_TRUE(sinkTestRoomWithin(*sink, sinkTestRoomDeadline)) << "the encoder took no frame for a minute at frame " << i;
        ASSERT_TRUE(sink->appendVideo(image, i / 30.0, 1 / 30.0)) << i;
        EXPECT_TRUE(image.isDetached()) << "the sink kept a reference to frame " << i;
        // Drawn over at once: what the movie shows was taken when the frame was appended.
        image.fill(Qt::black);
    }
    ASSERT_TRUE(sink->finish());
    EXPECT_EQ(sink->encodedFrames(), frames);

    const std::vector<double> greys = sinkTestDecodedGreys(settings.file, QSize(320, 240), folder.path());
    ASSERT_EQ(int(greys.size()), frames);
    for (int i = 0; i < frames; ++i) {
        // ffmpeg's grey is full range again, as the frame was.
        EXPECT_NEAR(greys[size_t(i)], sinkTestGrey(i), 1.5) << "frame " << i;
    }
}

TEST(LibavMovieSinkTest, TheEncoderIsWarmedOnTheSinksOwnThreadAheadOfTheFirstFrame)
{
    QTemporaryDir folder;
    MovieSinkSettings settings = sinkTestSettings(folder.filePath(QStringLiteral("warmed.mov")), QSize(320, 240), 2);
    // The thread that warmed the encoder, and how many frames it had encoded by then.
    std::mutex lock;
    std::optional<std::thread::id> warmedOn;
    qint64 encodedWhenWarm = -1;
    const MovieSink* made = nullptr;
    settings.warmedUp = [&] {
        std::lock_guard hold(lock);
        warmedOn = std::this_thread::get_id();
        encodedWhenWarm = made ? made->encodedFrames() : 0;
    };
    auto sink = makeLibavMovieSink(settings);
    {
        std::lock_guard hold(lock);
        made = sink.get();
    }
    sink->startSession(0);
    QImage image(settings.width, settings.height, QImage::Format_RGB32);
    for (int i = 0; i < 3; ++i) {
        image.fill(QColor(sinkTestGrey(i), sinkTestGrey(i), sinkTestGrey(i)));
        ASSERT_TRUE(sinkTestRoomWithin(*sink, sinkTestRoomDeadline)) << i;
        ASSERT_TRUE(sink->appendVideo(image, i / 30.0, 1 / 30.0)) << i;
    }
    ASSERT_TRUE(sink->finish());
    std::lock_guard hold(lock);
    // The thread that makes the sink (the recorder's, as a take's folder is made) never waits
    // for the warm-up; the warm pictures stay out of the movie.
    ASSERT_TRUE(warmedOn.has_value());
    EXPECT_NE(*warmedOn, std::this_thread::get_id());
    EXPECT_EQ(encodedWhenWarm, 0);
    const std::vector<double> greys = sinkTestDecodedGreys(settings.file, QSize(320, 240), folder.path());
    ASSERT_EQ(greys.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(greys[size_t(i)], sinkTestGrey(i), 1.5) << "frame " << i;
}

TEST(LibavMovieSinkTest, APictureHandedAgainIsAFrameOfItsOwnAndAPictureDrawnOverIsNotTakenForIt)
{
    QTemporaryDir folder;
    const MovieSinkSettings settings =
        sinkTestSettings(folder.filePath(QStringLiteral("again.mov")), QSize(320, 240));
    auto sink = makeLibavMovieSink(settings);
    sink->startSession(0);
    // A capture's turns: a picture, the same picture twice more (nothing new on the screen), then
    // the same buffer drawn over in place, and that handed again.
    QImage image(settings.width, settings.height, QImage::Format_RGB32);
    const std::vector<int> greys{40, 40, 40, 120, 120};
    for (size_t i = 0; i < greys.size(); ++i) {
        if (i == 0 || greys[i] != greys[i - 1])
            image.fill(QColor(greys[i], greys[i], greys[i]));
        ASSERT_TRUE(sinkTestRoomWithin(*sink, sinkTestRoomDeadline)) << "the encoder took no frame for a minute at frame " << i;
        ASSERT_TRUE(sink->appendVideo(image, double(i) / 30.0, 1 / 30.0)) << i;
    }
    ASSERT_TRUE(sink->finish());
    EXPECT_EQ(sink->encodedFrames(), qint64(greys.size()));
    const std::vector<double> decoded = sinkTestDecodedGreys(settings.file, QSize(320, 240), folder.path());
    ASSERT_EQ(decoded.size(), greys.size());
    for (size_t i = 0; i < greys.size(); ++i)
        EXPECT_NEAR(decoded[i], greys[i], 1.5) << "frame " << i;
}

TEST(LibavMovieSinkTest, AFullQueueRefusesFramesInsteadOfGrowingUnderASlowEncoder)
{
    QTemporaryDir folder;
    const MovieSinkSettings settings =
        sinkTestSettings(folder.filePath(QStringLiteral("slow.mov")), QSize(1920, 1080), 2);
    SinkTestHeldSink sink(settings);
    sink->startSession(0);
    // The encoder's large buffers take small pages: only what it touches counts.
    EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1);
    QImage image(settings.width, settings.height, QImage::Format_RGB32);
    int accepted = 0;
    for (int i = 0; i < 10; ++i) {
        image.fill(QColor(sinkTestGrey(i), sinkTestGrey(i), sinkTestGrey(i)));
        const bool ready = sink->isVideoReady();
        const bool taken = sink->appendVideo(image, i / 30.0, 1 / 30.0);
        accepted += taken ? 1 : 0;
        EXPECT_EQ(taken, ready) << "frame " << i;
        // The queue's frames, never more, however long the encoder takes.
        EXPECT_EQ(taken, i < settings.videoQueueDepth) << "frame " << i;
    }
    EXPECT_EQ(accepted, settings.videoQueueDepth);
    // The encoder goes on: room again, and a frame taken once there is.
    sink.release();
    ASSERT_TRUE(sinkTestRoomWithin(*sink, sinkTestRoomDeadline)) << "the encoder took no frame for a minute";
    ASSERT_TRUE(sink->appendVideo(image, 10 / 30.0, 1 / 30.0));
    ++accepted;
    ASSERT_TRUE(sink->finish());
    EXPECT_EQ(sink->encodedFrames(), accepted) << "every frame taken is in the movie";
}

TEST(LibavMovieSinkTest, BehindASlowEncoderAFrameRepeatsTheNewestPictureWaitingInsteadOfConvertingAnother)
{
    QTemporaryDir folder;
    const QSize size(320, 240);
    MovieSinkSettings settings = sinkTestSettings(folder.filePath(QStringLiteral("behind.mov")), size, 6);
    settings.videoPicturesWaiting = 2;
    SinkTestHeldSink sink(settings);
    sink->startSession(0);
    const auto grey = [](int picture) { return 20 + 30 * picture; };
    std::vector<QImage> images;
    for (int i = 0; i < 6; ++i) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(grey(i), grey(i), grey(i)));
        images.push_back(image);
    }
    // Handed while the encoder takes none, as a capture hands what it took while the encoder was
    // busy: the queue has room for every frame, the pictures waiting are two.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(sink->appendVideo(images[size_t(i)], i / 30.0, 1 / 30.0)) << i;
    // Once the encoder has caught up, pictures are converted again.
    sink.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink->encodedFrames() >= 4; }, int(sinkTestRoomDeadline.count())))
        << "the encoder took no frame for a minute";
    for (int i = 4; i < 6; ++i)
        ASSERT_TRUE(sink->appendVideo(images[size_t(i)], i / 30.0, 1 / 30.0)) << i;
    ASSERT_TRUE(sink->finish());
    EXPECT_EQ(sink->encodedFrames(), 6) << "every frame taken is in the movie";

    // Frames 2 and 3 repeat the newest of the two waiting, not the oldest, and convert nothing.
    const std::vector<int> shown{0, 1, 1, 1, 4, 5};
    const std::vector<double> greys = sinkTestDecodedGreys(settings.file, size, folder.path());
    ASSERT_EQ(greys.size(), shown.size());
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(greys[i], grey(shown[i]), 1.5) << "frame " << i;
}

TEST(LibavMovieSinkTest, ALongBufferOfSoundIsEncodedWhole)
{
    QTemporaryDir folder;
    MovieSinkSettings settings;
    settings.file = folder.filePath(QStringLiteral("sound.mov"));
    settings.width = 64;
    settings.height = 64;
    settings.audioTracks = {MovieAudioTrackSettings{2, 128000}};
    auto sink = makeLibavMovieSink(settings);
    sink->startSession(0);
    ASSERT_TRUE(sink->appendVideo(QImage(64, 64, QImage::Format_RGB32), 0, 1 / 30.0));
    // Ten seconds in one buffer, as a writer fills a long gap: a 0.3 sine on both channels.
    constexpr int rate = 48000;
    AudioBuffer buffer{{double(rate), 2, AudioSampleType::float32}, {}};
    buffer.bytes.resize(qsizetype(rate) * 10 * 2 * 4);
    auto* samples = reinterpret_cast<float*>(buffer.bytes.data());
    for (int i = 0; i < rate * 10; ++i)
        samples[2 * i] = samples[2 * i + 1] = float(0.3 * std::sin(2 * M_PI * 440.0 * i / rate));
    ASSERT_TRUE(sink->appendAudio(0, buffer, 0));
    ASSERT_TRUE(sink->finish());

    const QJsonObject probe = vl::recording::test::probeMovie(settings.file);
    const QJsonObject audio = probe["streams"].toArray()[1].toObject();
    EXPECT_NEAR(audio["duration"].toString().toDouble(), 10.0, 0.05);
    // 0.3 / √2 RMS.
    EXPECT_NEAR(vl::recording::test::meanVolume(settings.file, QStringLiteral("0:a:0")), -13.47, 0.3);
}

} // namespace
