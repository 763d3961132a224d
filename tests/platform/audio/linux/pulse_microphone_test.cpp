// The microphone end to end against a private PulseAudio server whose pipe source stands in for
// the microphone: what is written to the pipe is recorded into a WAVE file by the capture thread
// and recognised by pocketsphinx.
#include "platform/audio/linux/libav_audio_file_reader.h"
#include "platform/audio/linux/qt_audio_capture.h"
#include "platform/audio/wav_file_writer.h"
#include "platform/speech/linux/pocketsphinx_recognizer.h"

#include "common/test_support.h"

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

namespace {

class PulseServer {
public:
    QTemporaryDir folder;
    QProcess server;
    QString fifo() const { return folder.filePath("mic.fifo"); }

    bool start()
    {
        if (QStandardPaths::findExecutable("pulseaudio").isEmpty())
            return false;
        QDir().mkpath(folder.filePath("runtime"));
        QFile::setPermissions(folder.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString socket = folder.filePath("pulse.sock");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", folder.filePath("runtime"));
        environment.insert("HOME", folder.path());
        server.setProcessEnvironment(environment);
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start("pulseaudio", {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
                                    "--system=no", "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                                    "-L", "module-null-sink", "-L",
                                    "module-pipe-source source_name=mic file=" + fifo() + " format=s16le rate=16000 channels=1"});
        if (!server.waitForStarted(10000))
            return false;
        qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
        const bool ready = waitUntil([&] { return QFile::exists(socket) && QFile::exists(fifo()); }, std::chrono::seconds(20));
        if (!ready)
            return false;
        QProcess pactl;
        pactl.start("pactl", {"set-default-source", "mic"});
        return pactl.waitForFinished(10000) && pactl.exitCode() == 0;
    }
    ~PulseServer()
    {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
    }
};

} // namespace

TEST(PulseMicrophoneTest, ThePipeSourceIsRecordedAndRecognised)
{
    PulseServer pulse;
    if (!pulse.start())
        GTEST_SKIP() << "pulseaudio could not start here";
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
    // The pipe blocks its writer when nothing reads: write on a thread, with a time limit.
    std::thread feeder([&] {
        const int descriptor = ::open(QFile::encodeName(pulse.fifo()).constData(), O_WRONLY | O_CLOEXEC);
        if (descriptor < 0)
            return;
        qsizetype at = 0;
        while (at < speech.size()) {
            const ssize_t written = ::write(descriptor, speech.constData() + at, size_t(speech.size() - at));
            if (written <= 0)
                break;
            at += written;
        }
        ::close(descriptor);
    });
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
