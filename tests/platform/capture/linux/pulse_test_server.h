#pragma once

// A private PulseAudio server for the sound capture tests: its own runtime folder and socket,
// "speakers" (a stereo null sink) as the default sink, and a clocked microphone "mic" made from a
// mono null sink "micsink" (module-remap-source of its monitor) as the default source. Tones
// played into "micsink" are what the microphone hears. PULSE_SERVER points at it while it runs.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vl::test {

class PulseTestServer {
public:
    PulseTestServer() = default;
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    // Starts the server and waits until it answers; false (with the reason in `failure`) when it
    // cannot.
    bool start();
    QString failure() const { return m_failure; }

    // Runs pactl against this server; true on success.
    bool pactl(const QStringList& arguments) const;
    // Plays `seconds` of a sine of `amplitude` (full scale 1) at `frequency` into a sink, from a
    // pacat of its own that reads it from a file; it runs on until the tone has been played or
    // stopTones() ends it.
    void playTone(const QString& sink, int channels, double amplitude, double frequency, double seconds);
    void stopTones();
    // Ends the server, as when it crashes.
    void stop();

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    QString m_failure;
    QByteArray m_previousServer;
    bool m_hadServer = false;
    std::vector<std::unique_ptr<QProcess>> m_tones;
    int m_toneFiles = 0;
};

} // namespace vl::test
