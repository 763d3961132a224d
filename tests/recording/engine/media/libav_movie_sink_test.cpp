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
#include <QThread>

#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <random>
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

// A picture of noise, which costs the encoder far more than a frame interval at 1080p.
QImage sinkTestNoise(QSize size, std::mt19937& random)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = 0xff000000u | (random() & 0xffffffu);
    }
    return image;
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
    auto sink = makeLibavMovieSink(settings);
    sink->startSession(0);
    // The encoder's large buffers take small pages: only what it touches counts.
    EXPECT_EQ(prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0), 1);
    // Noise costs the encoder far more than a frame interval at this size; two kinds, so that no
    // frame repeats the one before.
    std::mt19937 random(7);
    std::vector<QImage> noise;
    for (int n = 0; n < 2; ++n)
        noise.push_back(sinkTestNoise(QSize(settings.width, settings.height), random));
    int accepted = 0;
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        const bool ready = sink->isVideoReady();
        const bool taken = sink->appendVideo(noise[size_t(i % 2)], i / 30.0, 1 / 30.0);
        (taken ? accepted : refused) += 1;
        if (!ready) {
            EXPECT_FALSE(taken) << "a sink that is not ready refuses frame " << i;
        }
        // Waiting: the queue's frames and the one being encoded, never more.
        EXPECT_LE(accepted - sink->encodedFrames(), settings.videoQueueDepth + 1) << i;
    }
    EXPECT_GT(refused, 0) << "the encoder kept up with noise at 1080p";
    ASSERT_TRUE(sink->finish());
    EXPECT_EQ(sink->encodedFrames(), accepted) << "every frame taken is in the movie";
}

TEST(LibavMovieSinkTest, BehindASlowEncoderAFrameRepeatsTheNewestPictureWaitingInsteadOfConvertingAnother)
{
    QTemporaryDir folder;
    const QSize size(1920, 1080);
    constexpr int frames = 6;
    MovieSinkSettings settings = sinkTestSettings(folder.filePath(QStringLiteral("behind.mov")), size, frames);
    settings.videoPicturesWaiting = 1;
    auto sink = makeLibavMovieSink(settings);
    sink->startSession(0);
    // Noise under a flat band whose grey tells the frames apart after compression.
    constexpr int bandRows = 128;
    std::mt19937 random(11);
    std::vector<QImage> images;
    for (int i = 0; i < frames; ++i) {
        QImage image = sinkTestNoise(size, random);
        const int grey = 20 + 40 * i;
        for (int y = 0; y < bandRows; ++y)
            std::fill_n(reinterpret_cast<quint32*>(image.scanLine(y)), size.width(), qRgb(grey, grey, grey));
        images.push_back(image);
    }
    // Handed at once, as a capture hands what it took while the encoder was busy: the queue has
    // room for every frame.
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(sink->appendVideo(images[size_t(i)], i / 30.0, 1 / 30.0)) << i;
    ASSERT_TRUE(sink->finish());
    EXPECT_EQ(sink->encodedFrames(), frames) << "every frame taken is in the movie";

    const QString raw = folder.filePath(QStringLiteral("behind.gray"));
    ASSERT_EQ(vl::recording::test::runFfmpeg({"-v", "error", "-i", settings.file, "-map", "0:v", "-vsync", "passthrough",
                                              "-f", "rawvideo", "-pix_fmt", "gray", "-y", raw}),
              0);
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype frameBytes = qsizetype(size.width()) * size.height();
    ASSERT_EQ(bytes.size(), frameBytes * frames);
    // Which picture each frame of the movie shows, by its band's grey.
    std::vector<int> shown;
    for (int i = 0; i < frames; ++i) {
        double sum = 0;
        for (int y = 16; y < bandRows - 16; ++y) {
            const char* row = bytes.constData() + i * frameBytes + qsizetype(y) * size.width();
            for (int x = 0; x < size.width(); ++x)
                sum += static_cast<unsigned char>(row[x]);
        }
        const double grey = sum / (double(bandRows - 32) * size.width());
        shown.push_back(int(std::lround((grey - 20) / 40)));
        EXPECT_NEAR(grey, 20 + 40 * shown.back(), 12) << "frame " << i;
    }
    // The first frames are pictures of their own; a later one shows its own picture or an
    // earlier one, never a picture older than the frame before shows.
    EXPECT_EQ(shown[0], 0);
    int repeats = 0;
    for (int i = 1; i < frames; ++i) {
        EXPECT_LE(shown[size_t(i)], i) << "frame " << i;
        EXPECT_GE(shown[size_t(i)], shown[size_t(i - 1)]) << "frame " << i;
        repeats += shown[size_t(i)] == shown[size_t(i - 1)] ? 1 : 0;
    }
    EXPECT_GT(repeats, 0) << "the encoder kept up with noise at 1080p";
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
