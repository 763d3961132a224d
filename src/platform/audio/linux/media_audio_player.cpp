#include "platform/audio/linux/media_audio_player.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace vl::platform {

MediaAudioPlayer::MediaAudioPlayer(QObject* parent)
    : AudioFilePlayer(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        const bool playing = state == QMediaPlayer::PlayingState;
        if (playing == m_playing)
            return;
        m_playing = playing;
        Q_EMIT playingChanged(playing);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia) {
            m_wantsToPlay = false;
            Q_EMIT finished();
        } else if (status == QMediaPlayer::InvalidMedia) {
            m_wantsToPlay = false;
            Q_EMIT failed();
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError) {
            m_wantsToPlay = false;
            Q_EMIT failed();
        }
    });
}

MediaAudioPlayer::~MediaAudioPlayer() = default;

bool MediaAudioPlayer::open(const QString& path)
{
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return false;
    m_player->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    return m_player->error() == QMediaPlayer::NoError;
}

void MediaAudioPlayer::setRate(double rate)
{
    m_player->setPlaybackRate(rate);
}

bool MediaAudioPlayer::play()
{
    // Qt's FFmpeg player writes into the sound output whether or not it opened, and crashes when
    // there is none (no sound server, or none any more): without an output nothing plays.
    if (m_output->device().isNull())
        m_output->setDevice(QMediaDevices::defaultAudioOutput());
    if (m_output->device().isNull()) {
        m_wantsToPlay = false;
        return false;
    }
    m_player->play();
    // The FFmpeg backend may still be loading the file: playing counts from the request until the
    // end, a pause, a stop or an error, not from when the sound starts.
    m_wantsToPlay = m_player->error() == QMediaPlayer::NoError;
    return m_wantsToPlay;
}

void MediaAudioPlayer::pause()
{
    m_wantsToPlay = false;
    m_player->pause();
}

void MediaAudioPlayer::stop()
{
    m_wantsToPlay = false;
    m_player->stop();
}

bool MediaAudioPlayer::isPlaying() const
{
    return m_wantsToPlay;
}

double MediaAudioPlayer::position() const
{
    return m_player->position() / 1000.0;
}

double MediaAudioPlayer::duration() const
{
    return m_player->duration() / 1000.0;
}

} // namespace vl::platform
