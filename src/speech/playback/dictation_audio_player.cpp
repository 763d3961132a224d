#include "speech/playback/dictation_audio_player.h"

namespace vl::speech {

DictationAudioPlayer::DictationAudioPlayer(PlayerFactory makePlayer, QObject* parent)
    : QObject(parent), m_makePlayer(std::move(makePlayer))
{
}

DictationAudioPlayer::~DictationAudioPlayer() = default;

void DictationAudioPlayer::setPlaybackRate(double rate)
{
    m_playbackRate = rate;
    if (m_player)
        m_player->setRate(rate);
}

double DictationAudioPlayer::progress() const
{
    return m_player ? m_player->position() : 0;
}

void DictationAudioPlayer::togglePlayback(const QString& entry, const std::optional<QString>& file)
{
    if (m_activeEntry == entry && m_player) {
        if (m_player->isPlaying()) {
            m_player->pause();
            setPlaying(false);
        } else {
            setPlaying(m_player->play());
        }
        return;
    }
    if (!file)
        return;
    stop();
    std::unique_ptr<platform::AudioFilePlayer> player = m_makePlayer ? m_makePlayer() : nullptr;
    if (!player || !player->open(*file)) {
        setLastError(unplayableMessage());
        return;
    }
    player->setRate(m_playbackRate);
    platform::AudioFilePlayer* raw = player.get();
    connect(raw, &platform::AudioFilePlayer::playingChanged, this, [this, raw](bool playing) {
        if (m_player.get() == raw)
            setPlaying(playing);
    });
    connect(raw, &platform::AudioFilePlayer::finished, this, [this, raw] {
        if (m_player.get() == raw)
            setPlaying(false);
    });
    connect(raw, &platform::AudioFilePlayer::failed, this, [this, raw] {
        if (m_player.get() != raw)
            return;
        setLastError(unplayableMessage());
        setPlaying(false);
    });
    m_player = std::move(player);
    if (!m_player->play()) {
        m_player.reset();
        setLastError(unplayableMessage());
        setPlaying(false);
        return;
    }
    m_activeEntry = entry;
    setLastError(std::nullopt);
    Q_EMIT activeEntryChanged();
    setPlaying(true);
}

void DictationAudioPlayer::stop()
{
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
        m_player.reset();
    }
    if (m_activeEntry) {
        m_activeEntry.reset();
        Q_EMIT activeEntryChanged();
    }
    setPlaying(false);
}

void DictationAudioPlayer::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged(playing);
}

void DictationAudioPlayer::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

} // namespace vl::speech
