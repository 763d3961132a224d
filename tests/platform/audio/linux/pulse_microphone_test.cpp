// The microphone end to end against a private PulseAudio server whose pipe source stands in for
// the microphone: what is written to the pipe is recorded into a WAVE file by the capture thread
// and recognised by pocketsphinx.
#include "platform/audio/linux/libav_audio_file_reader.h"
#include "platform/audio/linux/qt_audio_capture.h"
#include "platform/audio/wav_file_writer.h"
#include "platform/speech/linux/pocketsphinx_recognizer.h"

#include "common/test_support.h"
#include "platform/audio/linux/pulse_server_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <thread>
#include <unistd.h>

using namespace vl::platform;
using vl::test::waitUntil;

TEST(PulseMicrophoneTest, ThePipeSourceIsRecordedAndRecognised)
{
    VL_REQUIRE_PACKAGE(vl::test::PulseServer::installed(), "pulseaudio pulseaudio-utils", "PulseAudio, the sound server,");
    vl::test::PulseServer pulse;
    ASSERT_TRUE(pulse.start()) << "the private PulseAudio server did not start";
    QFile raw("/usr/share/pocketsphinx/test/data/goforward.raw");
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray speech = raw.readAll();
    ASSERT_EQ(speech.size(), 89160);

    QtAudioCapture microphone;
    ASSERT_GT(QtAudioCapture::inputCount(), 0);
    const AudioFormat format = microphone.inputFormat();
    ASSERT_EQ(format, (AudioFormat{16000, 1, AudioSampleType::int16})) << "the device's own format";
    QTemporaryDir folder;
    const QString output = folder.filePath("output.wav");
    auto writer = std::make_shared<WavFileWriter>(output, format);
    std::atomic<int> buffers{0};
    std::atomic<int> wrongSizes{0};
    microphone.installTap(1024, format, [writer, &buffers, &wrongSizes](const AudioBuffer& buffer) {
        if (buffer.frameLength() != 1024)
            ++wrongSizes;
        writer->append(buffer.bytes);
        ++buffers;
    });
    microphone.start();
    std::thread feeder = pulse.feed(speech);
    const bool all = waitUntil([&] { return writer->dataBytes() >= 89160 - 2048; }, std::chrono::seconds(30));
    feeder.join();
    // Stopping hands the tap what is left, a last buffer shorter than 1024 frames.
    microphone.stop();
    microphone.removeTap();
    writer->finish();
    EXPECT_TRUE(all);
    EXPECT_LE(wrongSizes.load(), 1) << "1024-frame buffers; the last one may be shorter";
    LibavAudioFileReader reader;
    const auto info = reader.info(output);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->frames * 2, 89160) << "output.wav holds exactly what went into the pipe";

    PocketSphinxRecognizer recognizer("/usr/share/pocketsphinx/model", std::chrono::seconds(300), &reader);
    std::promise<void> done;
    QStringList words;
    QList<RecognizedSegment> segments;
    auto task = recognizer.recognize("en-US", output, [&](std::optional<RecognitionResult> result, std::optional<QString>) {
        if (result && !result->segments.isEmpty())
            segments += result->segments;
        if (!result || result->isFinal)
            done.set_value();
    });
    done.get_future().wait();
    for (const auto& segment : segments)
        words << segment.word;
    EXPECT_EQ(words.join(' '), "go forward ten meters");
    ASSERT_FALSE(segments.isEmpty());
    EXPECT_GT(segments.last().timestamp, segments.first().timestamp);
}
