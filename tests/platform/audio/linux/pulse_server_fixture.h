#pragma once

// A private PulseAudio server for the microphone tests: a null sink, and a pipe source "mic" (the
// default source) whose FIFO stands in for the microphone. Its socket is the process's
// PULSE_SERVER once it runs; the runtime folder and home are its own.
#include "common/test_support.h"
#include "platform/audio/wav_file_writer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <thread>


namespace vl::test {

class PulseServer {
public:
    QTemporaryDir folder;
    QProcess server;
    QString fifo() const { return folder.filePath("mic.fifo"); }
    QString socket() const { return folder.filePath("pulse.sock"); }

    // Whether the server and its control tool are installed (the test packages pulseaudio and
    // pulseaudio-utils): a test asks with VL_REQUIRE_PACKAGE, so that under VL_TEST_PACKAGES a
    // missing one fails instead of skipping.
    static bool installed()
    {
        return !QStandardPaths::findExecutable("pulseaudio").isEmpty() && !QStandardPaths::findExecutable("pactl").isEmpty();
    }

    // Starts the server; whether it runs with its pipe source as the default source. Once
    // installed(), a server that does not start is a failure of the test, never a skip.
    bool start()
    {
        if (!installed())
            return false;
        QDir().mkpath(folder.filePath("runtime"));
        QFile::setPermissions(folder.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString socket = this->socket();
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
        const bool ready = vl::test::waitUntil([&] { return QFile::exists(socket) && QFile::exists(fifo()); }, std::chrono::seconds(20));
        if (!ready)
            return false;
        QProcess pactl;
        pactl.start("pactl", {"set-default-source", "mic"});
        return pactl.waitForFinished(10000) && pactl.exitCode() == 0;
    }
    // Writes the bytes into the pipe on a thread of its own: the pipe blocks its writer while
    // nothing records.
    std::thread feed(QByteArray bytes) const
    {
        return std::thread([path = fifo(), bytes = std::move(bytes)] { writeToPipe(path, bytes); });
    }
    ~PulseServer()
    {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
    }
};

// A fifth of a second of a 440 Hz tone as a WAVE file in `folder`: a recording short enough that
// the sound server is still taking in its end when a player reports it.
inline QString toneFile(const QString& folder)
{
    const vl::platform::AudioFormat format{22050, 1, vl::platform::AudioSampleType::int16};
    const QString path = folder + QStringLiteral("/tone.wav");
    vl::platform::WavFileWriter writer(path, format);
    QByteArray samples;
    for (int i = 0; i < 22050 / 5; ++i) {
        const auto value = qint16(8000 * std::sin(i * 2 * M_PI * 440 / 22050));
        samples.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    writer.append(samples);
    writer.finish();
    return path;
}

} // namespace vl::test
