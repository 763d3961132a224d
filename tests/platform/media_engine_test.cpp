// The media and capture fronts over their modules: making a front opens nothing; the first call
// that encodes or decodes opens the media module, and a movie written through it is read back
// through it (description, first frame, frame reader, audio tracks). The capture front picks the
// session's capture system without opening its module where the session records nothing.
#include "platform/capture/capture_engine.h"
#include "platform/capture/inert_recording_capture_system.h"
#include "platform/capture/simulated_capture_system.h"
#include "platform/engines/engine_modules.h"
#include "platform/media/media_engine.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>

namespace {

using namespace vl::platform;

// `seconds` of 48 kHz mono float PCM, a 440 Hz sine.
AudioBuffer mediaEngineTestTone(double seconds)
{
    AudioBuffer buffer;
    buffer.format = AudioFormat{48000, 1, AudioSampleType::float32};
    const int frames = int(48000 * seconds);
    buffer.bytes.resize(frames * int(sizeof(float)));
    auto* samples = reinterpret_cast<float*>(buffer.bytes.data());
    for (int i = 0; i < frames; ++i)
        samples[i] = float(0.3 * std::sin(2 * M_PI * 440 * i / 48000.0));
    return buffer;
}

TEST(MediaEngineTest, AMovieWrittenThroughTheModuleReadsBackThroughIt)
{
    const auto media = systemMediaSystem();
    const auto transcoder = systemEditTranscoder();
    EXPECT_TRUE(mediaEngineIsPresent());
    EXPECT_FALSE(EngineModules::isOpen(MediaEngine::moduleName)) << "fronts open nothing until used";

    QTemporaryDir dir;
    MovieSinkSettings settings;
    settings.file = dir.filePath(QStringLiteral("movie.mov"));
    settings.width = 320;
    settings.height = 240;
    settings.framesPerSecond = 10;
    settings.audioTracks = {MovieAudioTrackSettings{1, 128000}};
    auto sink = media->makeMovieSink(settings);
    ASSERT_TRUE(sink);
    EXPECT_TRUE(EngineModules::isOpen(MediaEngine::moduleName));
    sink->startSession(0);
    for (int i = 0; i < 20; ++i) {
        QImage frame(320, 240, QImage::Format_RGB32);
        frame.fill(i < 10 ? Qt::red : Qt::blue);
        // The sink's queue drains on its own thread; one small frame's encoding takes milliseconds.
        ASSERT_TRUE(vl::test::waitUntil([&] { return sink->isVideoReady(); }, std::chrono::seconds(30)))
            << "frame " << i << " never had room";
        ASSERT_TRUE(sink->appendVideo(frame, i / 10.0, 0.1));
    }
    ASSERT_TRUE(sink->appendAudio(0, mediaEngineTestTone(2), 0));
    ASSERT_TRUE(sink->finish());

    const MovieDescription description = transcoder->describe(settings.file);
    EXPECT_EQ(description.size, QSize(320, 240));
    EXPECT_NEAR(description.duration, 2.0, 0.2);
    EXPECT_EQ(description.audioChannels, QList<int>{1});
    EXPECT_EQ(media->audioTrackCount(settings.file), 1);

    const QImage first = transcoder->firstFrame(settings.file, QSize(160, 160));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(160, 120));
    EXPECT_GT(qRed(first.pixel(80, 60)), 200);

    auto reader = media->openFrameReader(settings.file);
    ASSERT_TRUE(reader);
    const auto late = reader->frameAt(1.5);
    ASSERT_TRUE(late);
    EXPECT_GT(qBlue(late->pixel(160, 120)), 200);

    auto track = media->openAudioTrack(settings.file, 0);
    ASSERT_TRUE(track);
    EXPECT_FALSE(track->nextBlock().empty());

    // Failures keep their interfaces' forms through the module.
    EXPECT_THROW(media->openFrameReader(dir.filePath(QStringLiteral("missing.mov"))), MediaError);
    EXPECT_TRUE(transcoder->firstFrame(dir.filePath(QStringLiteral("missing.mov")), QSize(64, 64)).isNull());
}

TEST(MediaEngineTest, TheCaptureFrontOpensItsModuleOnlyForAnX11Session)
{
    const bool openBefore = EngineModules::isOpen(CaptureEngine::moduleName);
    const auto wayland = makeSystemRecordingCapture(DesktopSession::wayland, {});
    EXPECT_TRUE(dynamic_cast<InertRecordingCaptureSystem*>(wayland.get()));
    const auto none = makeSystemRecordingCapture(DesktopSession::none, {});
    EXPECT_TRUE(dynamic_cast<SimulatedCaptureSystem*>(none.get()));
    EXPECT_EQ(EngineModules::isOpen(CaptureEngine::moduleName), openBefore);
    // A click for a capture system the module did not make is nothing.
    addSystemCaptureClick(*wayland, QPoint(10, 10));
    EXPECT_TRUE(captureEngineIsPresent());
}

} // namespace
