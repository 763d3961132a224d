#include "platform/audio/simulated_audio_player.h"

#include <QFileInfo>

namespace vl::platform {

bool SimulatedAudioPlayer::open(const QString& path)
{
    m_calls.push_back(QStringLiteral("open"));
    if (refusesToOpen || !QFileInfo(path).isFile())
        return false;
    m_path = path;
    m_position = 0;
    return true;
}

bool SimulatedAudioPlayer::play()
{
    m_calls.push_back(QStringLiteral("play"));
    if (refusesToPlay || m_path.isEmpty())
        return false;
    setPlaying(true);
    return true;
}

void SimulatedAudioPlayer::pause()
{
    m_calls.push_back(QStringLiteral("pause"));
    setPlaying(false);
}

void SimulatedAudioPlayer::stop()
{
    m_calls.push_back(QStringLiteral("stop"));
    m_position = 0;
    setPlaying(false);
}

void SimulatedAudioPlayer::finishPlayback()
{
    setPlaying(false);
    Q_EMIT finished();
}

void SimulatedAudioPlayer::failPlayback()
{
    setPlaying(false);
    Q_EMIT failed();
}

void SimulatedAudioPlayer::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged(playing);
}

} // namespace vl::platform
