#include "media_probe.h"

#include "common/await_task.h"
#include "platform/capture/simulated_capture_system.h"
#include "platform/media/linux/libav_media_system.h"
#include "recording/engine/writing/recording_movie_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using vl::platform::AudioBuffer;
using vl::platform::AudioFormat;
using vl::platform::AudioSampleType;
using vl::platform::CapturedAudio;
using vl::platform::CapturedVideoFrame;
using vl::platform::LibavMediaSystem;
using vl::platform::SimulatedCaptureSystem;
using vl::recording::RecordingAudioSource;
using vl::recording::RecordingMovieWriterSettings;
using vl::recording::RecordingWriterResult;

// `frames` frames of a sine at `amplitude` (0 gives silence), interleaved float, starting at frame
// `first` of the tone.
AudioBuffer writerSine(int channels, qint64 first, qint64 frames, double amplitude, bool noise = false)
{
    QByteArray bytes(qsizetype(frames * channels * 4), Qt::Uninitialized);
    float* out = reinterpret_cast<float*>(bytes.data());
    for (qint64 i = 0; i < frames; ++i) {
        // Noise: a fixed pseudo-random sequence, which fills an encoder's bit budget as speech does.
        const quint32 hash = quint32(first + i) * 2654435761u;
        const float v = noise ? float(amplitude * (double(hash >> 8) / double(1u << 24) * 2.0 - 1.0))
                              : float(amplitude * std::sin(2 * M_PI * 440.0 * double(first + i) / 48000.0));
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = v;
    }
    return {AudioFormat{48000, channels, AudioSampleType::float32}, bytes};
}

struct WrittenMovie {
    RecordingWriterResult result;
    QString file;
};

// Writes `seconds` of the generated desktop at 30 fps with the given sources (microphone at
// `micAmplitude`, system audio at `systemAmplitude`), faster than real time.
WrittenMovie writeTestMovie(const QString& file, double seconds, QList<RecordingAudioSource> sources,
                            double micAmplitude, double systemAmplitude, QSize size = QSize(1280, 720),
                            bool noise = false)
{
    LibavMediaSystem media;
    RecordingMovieWriterSettings settings;
    settings.file = file;
    settings.pixelWidth = size.width();
    settings.pixelHeight = size.height();
    settings.audioSources = sources;
    settings.waitsForTheEncoder = true;
    auto writer = vl::recording::makeMovieWriter(media, settings, [] {});
    const double origin = 500.0;
    const QImage a = SimulatedCaptureSystem::generatedDesktop(size, 0);
    const QImage b = SimulatedCaptureSystem::generatedDesktop(size, 1);
    const int frames = int(seconds * 30);
    qint64 audioFrames = 0;
    for (int i = 0; i < frames; ++i) {
        const double t = origin + i / 30.0;
        writer->appendVideo(CapturedVideoFrame{i < frames / 2 ? a : b, t});
        // Audio up to this frame's time, in 10 ms buffers.
        while (double(audioFrames) / 48000.0 < i / 30.0 + 1.0 / 30.0) {
            const double host = origin + double(audioFrames) / 48000.0;
            if (sources.contains(RecordingAudioSource::microphone))
                writer->appendAudio(CapturedAudio{writerSine(1, audioFrames, 480, micAmplitude, noise), host},
                                    RecordingAudioSource::microphone);
            if (sources.contains(RecordingAudioSource::systemAudio))
                writer->appendAudio(CapturedAudio{writerSine(2, audioFrames, 480, systemAmplitude, noise), host},
                                    RecordingAudioSource::systemAudio);
            audioFrames += 480;
        }
    }
    const RecordingWriterResult result = vl::test::awaitTask(writer->finish(origin + seconds));
    return {result, file};
}

QJsonObject streamOf(const QJsonObject& probe, int index)
{
    return probe["streams"].toArray()[index].toObject();
}

TEST(LibavMovieWriter, WritesH264Bt709AndAacTracksInSourceOrder)
{
    QTemporaryDir dir;
    const auto movie = writeTestMovie(dir.filePath("video-1.mov"), 2.0,
                                      {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}, 0.25, 0.25);
    EXPECT_FALSE(movie.result.failed);
    EXPECT_EQ(movie.result.startHost, 500.0);
    EXPECT_NEAR(movie.result.duration, 2.0, 0.001);
    const QJsonObject probe = vl::recording::test::probeMovie(movie.file);
    ASSERT_EQ(probe["streams"].toArray().size(), 3) << movie.file.toStdString();
    const QJsonObject video = streamOf(probe, 0);
    EXPECT_EQ(video["codec_name"].toString(), "h264");
    EXPECT_EQ(video["width"].toInt(), 1280);
    EXPECT_EQ(video["height"].toInt(), 720);
    EXPECT_EQ(video["pix_fmt"].toString(), "yuv420p");
    EXPECT_EQ(video["color_space"].toString(), "bt709");
    EXPECT_EQ(video["color_primaries"].toString(), "bt709");
    EXPECT_EQ(video["color_transfer"].toString(), "bt709");
    EXPECT_EQ(video["has_b_frames"].toInt(), 0);
    const QJsonObject mic = streamOf(probe, 1);
    EXPECT_EQ(mic["codec_name"].toString(), "aac");
    EXPECT_EQ(mic["sample_rate"].toString(), "48000");
    EXPECT_EQ(mic["channels"].toInt(), 1);
    const QJsonObject system = streamOf(probe, 2);
    EXPECT_EQ(system["channels"].toInt(), 2);
    EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), 2.0, 0.1);
    // The movie's fragments: the index comes first and fragments follow.
    const QStringList atoms = vl::recording::test::topLevelAtoms(movie.file);
    EXPECT_TRUE(atoms.contains("moof")) << atoms.join(',').toStdString();
    EXPECT_LT(atoms.indexOf("moov"), atoms.indexOf("moof"));
    // Bit rates as encoded (the container lists none for fragmented tracks): decode and count.
    QString output;
    EXPECT_EQ(vl::recording::test::runFfmpeg({"-v", "error", "-i", movie.file, "-map", "0", "-f", "null", "-"}, &output), 0)
        << output.toStdString();
}

TEST(LibavMovieWriter, EncoderBitRatesOfTheAudioTracks)
{
    QTemporaryDir dir;
    const auto movie = writeTestMovie(dir.filePath("video-1.mov"), 4.0,
                                      {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}, 0.25, 0.25,
                                      QSize(320, 180), true);
    // The measured rate of each track on a signal that uses the whole budget.
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries", "stream=bit_rate", "-of", "csv=p=0",
                            movie.file});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QStringList rates = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rates.size(), 2);
    EXPECT_NEAR(rates[0].toDouble(), 128000, 20000);
    EXPECT_NEAR(rates[1].toDouble(), 192000, 30000);
}

TEST(LibavMovieWriter, MixdownOfASineAndSilenceIsSixDecibelsBelowTheSine)
{
    QTemporaryDir dir;
    const auto movie = writeTestMovie(dir.filePath("video-1.mov"), 3.0,
                                      {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}, 0.5, 0.0);
    const QString mixdown = dir.filePath("video-1-mixdown.mp4");
    vl::recording::MediaRecordingWriterFactory factory(std::make_shared<LibavMediaSystem>());
    vl::test::awaitTask(factory.mixDown(movie.file, mixdown));
    const QJsonObject probe = vl::recording::test::probeMovie(mixdown);
    ASSERT_EQ(probe["streams"].toArray().size(), 2);
    EXPECT_EQ(streamOf(probe, 0)["codec_name"].toString(), "h264");
    EXPECT_EQ(streamOf(probe, 1)["codec_name"].toString(), "aac");
    EXPECT_EQ(streamOf(probe, 1)["channels"].toInt(), 2);
    EXPECT_EQ(streamOf(probe, 1)["sample_rate"].toString(), "48000");
    const QStringList atoms = vl::recording::test::topLevelAtoms(mixdown);
    EXPECT_LT(atoms.indexOf("moov"), atoms.indexOf("mdat")) << atoms.join(',').toStdString();

    const double sine = vl::recording::test::meanVolume(movie.file, "0:a:0");
    const double mixed = vl::recording::test::meanVolume(mixdown, "0:a:0");
    EXPECT_NEAR(sine - mixed, 6.0, 0.5) << sine << " " << mixed;
}

// The sound of a take starts with its picture: the first sound captured at the first frame's time is
// at time 0 of every sound track, after the encoder's priming (which lies before 0 and is left out
// by the track's edit list), and the mixdown's sound begins at once. With the priming laid at 0,
// on top of the first sound, every track played 21 ms of nothing before the take's sound, and the
// mixdown began with that silence.
TEST(LibavMovieWriter, TheSoundStartsWithThePictureInTheMovieAndItsMixdown)
{
    QTemporaryDir dir;
    const auto movie = writeTestMovie(dir.filePath("video-1.mov"), 2.0,
                                      {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio}, 0.5, 0.5,
                                      QSize(320, 180));
    for (const QString stream : {"a:0", "a:1"}) {
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries", "frame=pts,nb_samples", "-of",
                                "csv=p=0", movie.file});
        ASSERT_TRUE(probe.waitForFinished(60000));
        QList<qint64> starts;
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty())
                starts.append(line.split(',').value(0).toLongLong());
        }
        ASSERT_GT(starts.size(), 10) << stream.toStdString();
        // Frames of 1024 samples one after the other, the first sound's at 0.
        for (int i = 1; i < starts.size(); ++i)
            ASSERT_EQ(starts[i] - starts[i - 1], 1024) << stream.toStdString() << " frame " << i << " at " << starts[i];
        // The priming before 0, the first sound at 0.
        EXPECT_LT(starts.first(), 0) << stream.toStdString() << " starts at " << starts.first();
        EXPECT_TRUE(starts.contains(0)) << stream.toStdString() << " starts at " << starts.first();
    }

    const QString mixdown = dir.filePath("video-1-mixdown.mp4");
    vl::recording::MediaRecordingWriterFactory factory(std::make_shared<LibavMediaSystem>());
    vl::test::awaitTask(factory.mixDown(movie.file, mixdown));
    const QString raw = dir.filePath("mixdown.f32");
    QString output;
    ASSERT_EQ(vl::recording::test::runFfmpeg({"-v", "error", "-i", mixdown, "-map", "0:a:0", "-f", "f32le", "-ac", "1",
                                              "-ar", "48000", "-y", raw},
                                             &output),
              0)
        << output.toStdString();
    QFile file(raw);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(size_t(bytes.size()) / 4);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
    ASSERT_GT(samples.size(), 48000u);
    // Every 5 ms of the first tenth of a second holds the two sines (0.5 each, mixed at half).
    for (size_t at = 0; at + 240 <= 4800; at += 240) {
        double energy = 0;
        for (size_t k = at; k < at + 240; ++k)
            energy += double(samples[k]) * double(samples[k]);
        EXPECT_GT(std::sqrt(energy / 240), 0.2) << "the mixdown is silent at " << double(at) / 48 << " ms";
    }
}

// A small movie with both sounds, whose writer waits for its encoder: what a followed mixdown reads.
RecordingMovieWriterSettings followedMovieSettings(const QTemporaryDir& dir)
{
    RecordingMovieWriterSettings settings;
    settings.file = dir.filePath("video-1.mov");
    settings.pixelWidth = 320;
    settings.pixelHeight = 180;
    settings.audioSources = {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio};
    settings.waitsForTheEncoder = true;
    return settings;
}

TEST(LibavMovieWriter, AMixdownFollowedAsTheMovieIsWrittenIsTheMixdownOfTheWholeMovie)
{
    QTemporaryDir dir;
    auto media = std::make_shared<LibavMediaSystem>();
    vl::recording::MediaRecordingWriterFactory factory(media);
    const RecordingMovieWriterSettings settings = followedMovieSettings(dir);
    auto writer = factory.makeWriter(settings, [] {});
    const QString mixdown = dir.filePath("video-1-mixdown.mp4");
    const QString partial = dir.filePath(".video-1-mixdown.mp4.partial");
    factory.followMixdown(settings.file, mixdown);
    const QList<QImage> pictures{vl::recording::test::noisePicture({320, 180}, 1),
                                 vl::recording::test::noisePicture({320, 180}, 2),
                                 vl::recording::test::noisePicture({320, 180}, 3)};
    qint64 audioFrames = 0;
    const auto write = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const double t = 500.0 + i / 30.0;
            writer->appendVideo(CapturedVideoFrame{pictures[i % 3], t});
            while (double(audioFrames) / 48000.0 < (i + 1) / 30.0) {
                const double host = 500.0 + double(audioFrames) / 48000.0;
                writer->appendAudio(CapturedAudio{writerSine(1, audioFrames, 480, 0.3, true), host},
                                    RecordingAudioSource::microphone);
                writer->appendAudio(CapturedAudio{writerSine(2, audioFrames, 480, 0.2), host},
                                    RecordingAudioSource::systemAudio);
                audioFrames += 480;
            }
        }
    };
    // Six seconds make two whole fragments of the movie (its pictures of noise at the encoder's
    // 2 Mbit/s): their copy and mix reach the disk while the movie is still open (libav writes
    // in blocks of 256 kB).
    write(0, 180);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 512 * 1024; }, 60000))
        << QFileInfo(partial).size() << " " << QFileInfo(settings.file).size();
    EXPECT_FALSE(QFile::exists(mixdown));
    write(180, 250);
    const RecordingWriterResult result = vl::test::awaitTask(writer->finish(500.0 + 250 / 30.0));
    ASSERT_FALSE(result.failed);
    vl::test::awaitTask(factory.mixDown(settings.file, mixdown));
    EXPECT_FALSE(QFile::exists(partial));
    ASSERT_TRUE(QFile::exists(mixdown));

    const QString whole = dir.filePath("whole-mixdown.mp4");
    media->mixDown(settings.file, whole, [] { return false; });
    const QStringList video = vl::recording::test::copiedPackets(mixdown, "0:v", 1);
    EXPECT_EQ(video.size(), 250);
    EXPECT_EQ(video, vl::recording::test::copiedPackets(whole, "0:v", 1));
    const QStringList audio = vl::recording::test::copiedPackets(mixdown, "0:a", 1);
    EXPECT_GT(audio.size(), 380); // 8.3 s of 1024-sample frames
    EXPECT_EQ(audio, vl::recording::test::copiedPackets(whole, "0:a", 1));
    const QStringList atoms = vl::recording::test::topLevelAtoms(mixdown);
    EXPECT_LT(atoms.indexOf("moov"), atoms.indexOf("mdat")) << atoms.join(',').toStdString();
}

TEST(LibavMovieWriter, AFollowedMixdownEndsWhenItsMovieGoesAndTheWholeMovieIsMixedWhenItsFollowFailed)
{
    QTemporaryDir dir;
    auto media = std::make_shared<LibavMediaSystem>();
    const RecordingMovieWriterSettings settings = followedMovieSettings(dir);
    const QString mixdown = dir.filePath("video-1-mixdown.mp4");
    const QString partial = dir.filePath(".video-1-mixdown.mp4.partial");
    const QImage frame = SimulatedCaptureSystem::generatedDesktop({320, 180}, 0);
    const auto writeSeconds = [&](vl::recording::RecordingMovieWriting& writer, int seconds) {
        for (int i = 0; i < seconds * 100; ++i) {
            const double t = 500.0 + i * 0.01;
            if (i % 3 == 0)
                writer.appendVideo(CapturedVideoFrame{frame, t});
            writer.appendAudio(CapturedAudio{writerSine(1, i * 480, 480, 0.3, true), t}, RecordingAudioSource::microphone);
            writer.appendAudio(CapturedAudio{writerSine(2, i * 480, 480, 0.3), t}, RecordingAudioSource::systemAudio);
        }
    };

    // A discarded movie: its follow stops by itself and takes its partial mixdown along.
    {
        auto writer = vl::recording::makeMovieWriter(*media, settings, [] {});
        auto followed = media->followMixdown(settings.file, mixdown, [] { return false; });
        ASSERT_TRUE(followed);
        writeSeconds(*writer, 5);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(partial).size() > 0; }, 60000));
        vl::test::awaitTask(writer->cancel());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(partial); }, 60000));
        try {
            followed->finish();
            ADD_FAILURE() << "finished the mixdown of a movie that went";
        } catch (const vl::platform::MediaError& error) {
            EXPECT_EQ(error.kind(), vl::platform::MediaError::Kind::failed) << error.what();
        }
        EXPECT_FALSE(QFile::exists(mixdown));
    }

    // A follow that cannot read its movie (here: one that was replaced under its name while
    // followed): the factory mixes the whole movie instead.
    vl::recording::MediaRecordingWriterFactory factory(media);
    auto first = factory.makeWriter(settings, [] {});
    factory.followMixdown(settings.file, mixdown);
    writeSeconds(*first, 1);
    vl::test::awaitTask(first->cancel());
    auto second = vl::recording::makeMovieWriter(*media, settings, [] {});
    writeSeconds(*second, 3);
    const RecordingWriterResult result = vl::test::awaitTask(second->finish(503.0));
    ASSERT_FALSE(result.failed);
    vl::test::awaitTask(factory.mixDown(settings.file, mixdown));
    EXPECT_FALSE(QFile::exists(partial));
    EXPECT_NEAR(vl::recording::test::probeMovie(mixdown)["format"].toObject()["duration"].toString().toDouble(), 3.0, 0.1);
}

TEST(LibavMovieWriter, MixdownFailuresLeaveNoFile)
{
    QTemporaryDir dir;
    // An audio-only file has no video track.
    ASSERT_EQ(vl::recording::test::runFfmpeg({"-f", "lavfi", "-i", "sine=d=1", dir.filePath("audio.m4a")}), 0);
    LibavMediaSystem media;
    const QString target = dir.filePath("out.mp4");
    try {
        media.mixDown(dir.filePath("audio.m4a"), target, [] { return false; });
        ADD_FAILURE() << "mixed an audio-only file";
    } catch (const vl::platform::MediaError& error) {
        EXPECT_EQ(error.kind(), vl::platform::MediaError::Kind::missingVideoTrack);
    }
    EXPECT_FALSE(QFile::exists(target));
    const auto movie = writeTestMovie(dir.filePath("video-1.mov"), 1.0, {RecordingAudioSource::microphone}, 0.5, 0);
    try {
        media.mixDown(movie.file, target, [] { return true; });
        ADD_FAILURE() << "not cancelled";
    } catch (const vl::platform::MediaError& error) {
        EXPECT_EQ(error.kind(), vl::platform::MediaError::Kind::cancelled);
    }
    EXPECT_FALSE(QFile::exists(target));
}

TEST(LibavMovieWriter, AMovieWithoutFramesIsCancelledAndCancelDeletesTheFile)
{
    QTemporaryDir dir;
    LibavMediaSystem media;
    RecordingMovieWriterSettings settings;
    settings.file = dir.filePath("video-1.mov");
    settings.pixelWidth = 320;
    settings.pixelHeight = 240;
    auto empty = vl::recording::makeMovieWriter(media, settings, [] {});
    const RecordingWriterResult result = vl::test::awaitTask(empty->finish(10));
    EXPECT_EQ(result, (RecordingWriterResult{settings.file, 0, false, std::nullopt, 0}));

    auto cancelled = vl::recording::makeMovieWriter(media, settings, [] {});
    cancelled->appendVideo(CapturedVideoFrame{SimulatedCaptureSystem::generatedDesktop({320, 240}, 0), 1.0});
    vl::test::awaitTask(cancelled->cancel());
    EXPECT_FALSE(QFile::exists(settings.file));

    settings.pixelWidth = 8193;
    try {
        vl::recording::makeMovieWriter(media, settings, [] {});
        ADD_FAILURE() << "made a writer 8193 pixels wide";
    } catch (const vl::platform::RecordingFailureError& error) {
        EXPECT_EQ(error.failure(), vl::platform::RecordingFailure::writerFailed);
    }
}

TEST(LibavMovieWriter, AWriterKilledMidTakeLeavesEveryTrackDecodable)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("video-1.mov");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes in real time until killed.
        LibavMediaSystem media;
        RecordingMovieWriterSettings settings;
        settings.file = file;
        settings.pixelWidth = 640;
        settings.pixelHeight = 360;
        settings.audioSources = {RecordingAudioSource::microphone, RecordingAudioSource::systemAudio};
        auto writer = vl::recording::makeMovieWriter(media, settings, [] {});
        const QImage frame = SimulatedCaptureSystem::generatedDesktop({640, 360}, 0);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0;; ++i) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(i * 10));
            const double t = 100.0 + i * 0.01;
            if (i % 3 == 0)
                writer->appendVideo(CapturedVideoFrame{frame, t});
            writer->appendAudio(CapturedAudio{writerSine(1, i * 480, 480, 0.3), t}, RecordingAudioSource::microphone);
            writer->appendAudio(CapturedAudio{writerSine(2, i * 480, 480, 0.3), t}, RecordingAudioSource::systemAudio);
        }
    }
    // Kill it 3 s after its movie appears.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!QFile::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    const QJsonObject probe = vl::recording::test::probeMovie(file);
    ASSERT_EQ(probe["streams"].toArray().size(), 3);
    for (int stream = 0; stream < 3; ++stream) {
        QString output;
        const QString map = QStringLiteral("0:%1").arg(stream);
        EXPECT_EQ(vl::recording::test::runFfmpeg({"-v", "error", "-i", file, "-map", map, "-f", "null", "-"}, &output), 0)
            << stream << output.toStdString();
    }
    EXPECT_GT(probe["format"].toObject()["duration"].toString().toDouble(), 1.0);
}

} // namespace
