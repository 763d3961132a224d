#include "pulse_test_server.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cmath>
#include <vector>

namespace vl::test {

PulseTestServer::~PulseTestServer()
{
    stopTones();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_previousServer);
    else
        qunsetenv("PULSE_SERVER");
}

bool PulseTestServer::start()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
        m_failure = QStringLiteral("pulseaudio or pactl is missing (Debian packages pulseaudio, pulseaudio-utils)");
        return false;
    }
    const QString runtime = m_folder.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString socket = m_folder.filePath(QStringLiteral("pulse.sock"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("HOME"), m_folder.path());
    environment.remove(QStringLiteral("PULSE_SERVER"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_server.setStandardOutputFile(QProcess::nullDevice());
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--disallow-exit"), QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                    QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"),
                    QStringLiteral("-L"), QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket),
                    QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=speakers rate=48000 channels=2"),
                    QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=micsink rate=48000 channels=1"),
                    QStringLiteral("-L"), QStringLiteral("module-remap-source source_name=mic master=micsink.monitor")});
    if (!m_server.waitForStarted(10000)) {
        m_failure = QStringLiteral("pulseaudio did not start");
        return false;
    }
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socket));
    if (!waitUntil([&] { return QFile::exists(socket) && pactl({QStringLiteral("info")}); }, std::chrono::seconds(30))) {
        m_failure = QStringLiteral("pulseaudio never answered");
        return false;
    }
    if (!pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")})
        || !pactl({QStringLiteral("set-default-source"), QStringLiteral("mic")})) {
        m_failure = QStringLiteral("the default sink and source could not be set");
        return false;
    }
    return true;
}

bool PulseTestServer::pactl(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("pactl"), arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void PulseTestServer::playTone(const QString& sink, int channels, double amplitude, double frequency, double seconds)
{
    // The tone is a file that pacat reads at its own pace. Fed through a pipe by this process, it
    // depended on the test's event loop turning: a loaded machine starved the player, and the sound
    // server then held the stream silent for seconds until its buffer filled again.
    const auto frames = static_cast<size_t>(seconds * 48000);
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / 48000.0));
        for (int c = 0; c < channels; ++c)
            samples[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] = value;
    }
    const QString file = m_folder.filePath(QStringLiteral("tone-%1.raw").arg(++m_toneFiles));
    QFile out(file);
    const auto bytes = static_cast<qint64>(samples.size() * sizeof(float));
    if (!out.open(QIODevice::WriteOnly) || out.write(reinterpret_cast<const char*>(samples.data()), bytes) != bytes)
        return;
    out.close();
    auto player = std::make_unique<QProcess>();
    player->setStandardOutputFile(QProcess::nullDevice());
    player->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player->start(QStringLiteral("pacat"),
                  {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                   QStringLiteral("--rate=48000"), QStringLiteral("--channels=%1").arg(channels),
                   QStringLiteral("--device=%1").arg(sink), file});
    if (!player->waitForStarted(10000))
        return;
    m_tones.push_back(std::move(player));
}

void PulseTestServer::stop()
{
    stopTones();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

void PulseTestServer::stopTones()
{
    for (auto& tone : m_tones) {
        if (tone->state() != QProcess::NotRunning) {
            tone->kill();
            tone->waitForFinished(5000);
        }
    }
    m_tones.clear();
}

} // namespace vl::test
