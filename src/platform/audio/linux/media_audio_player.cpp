#include "platform/audio/linux/media_audio_player.h"

#include "support/log.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

#include <limits>

namespace vl::platform {

MediaAudioPlayer::MediaAudioPlayer(QObject* parent)
    : AudioFilePlayer(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    m_endTimer.setSingleShot(true);
    connect(&m_endTimer, &QTimer::timeout, this, &MediaAudioPlayer::endOverdue);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 milliseconds) {
        m_endClock.setDuration(milliseconds / 1000.0);
        followEnd();
    });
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
            followEnd();
            Q_EMIT finished();
        } else if (status == QMediaPlayer::InvalidMedia) {
            m_wantsToPlay = false;
            followEnd();
            Q_EMIT failed();
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError) {
            m_wantsToPlay = false;
            followEnd();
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
    // The rest of the file now takes its time at the new rate.
    if (m_wantsToPlay)
        m_endClock.start(position(), duration(), m_player->playbackRate());
    followEnd();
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
    if (m_wantsToPlay)
        m_endClock.start(position(), duration(), m_player->playbackRate());
    followEnd();
    return m_wantsToPlay;
}

void MediaAudioPlayer::pause()
{
    m_wantsToPlay = false;
    followEnd();
    m_player->pause();
}

void MediaAudioPlayer::stop()
{
    m_wantsToPlay = false;
    followEnd();
    m_player->stop();
}

void MediaAudioPlayer::followEnd()
{
    if (!m_wantsToPlay)
        m_endClock.stop();
    const auto left = m_endClock.untilOverdue();
    if (!left) {
        m_endTimer.stop();
        return;
    }
    m_endTimer.start(int(std::min<qint64>(left->count(), std::numeric_limits<int>::max())));
}

void MediaAudioPlayer::endOverdue()
{
    if (!m_wantsToPlay || !m_endClock.isOverdue()) {
        followEnd();
        return;
    }
    support::Log(QStringLiteral("audio"))
        .error(QStringLiteral("playback end not reported position-ms=%1 duration-ms=%2")
                   .arg(m_player->position())
                   .arg(m_player->duration()));
    // The sound output took no more of the file: it is played out as far as it ever will be.
    m_wantsToPlay = false;
    m_endClock.stop();
    m_player->stop();
    Q_EMIT finished();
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
