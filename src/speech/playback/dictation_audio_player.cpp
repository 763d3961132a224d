#include "speech/playback/dictation_audio_player.h"

#include "support/qt_scheduler.h"

#include <algorithm>

namespace vl::speech {

DictationAudioPlayer::DictationAudioPlayer(PlayerFactory makePlayer, QObject* parent, support::Scheduler* scheduler)
    : QObject(parent), m_makePlayer(std::move(makePlayer)), m_scheduler(scheduler)
{
    if (!m_scheduler) {
        m_ownScheduler = std::make_unique<support::QtScheduler>();
        m_scheduler = m_ownScheduler.get();
    }
}

DictationAudioPlayer::~DictationAudioPlayer()
{
    m_progressTimer.cancel();
}

void DictationAudioPlayer::setPlaybackRate(float rate)
{
    if (std::find(allowedRates.begin(), allowedRates.end(), rate) == allowedRates.end())
        return;
    if (m_playbackRate != rate) {
        m_playbackRate = rate;
        Q_EMIT playbackRateChanged();
    }
    if (m_player)
        m_player->setRate(rate);
}

double DictationAudioPlayer::entryProgress(const QString& entry) const
{
    return m_activeEntry == entry ? m_progress : 0;
}

void DictationAudioPlayer::togglePlayback(const QString& entry, const std::optional<QString>& file)
{
    if (!file)
        return;
    if (m_activeEntry == entry && m_player) {
        if (m_player->isPlaying())
            pause();
        else
            resume();
        return;
    }
    stop();
    std::unique_ptr<platform::AudioFilePlayer> player = m_makePlayer ? m_makePlayer() : nullptr;
    if (!player || !player->open(*file)) {
        setLastError(unplayableMessage());
        return;
    }
    player->setRate(m_playbackRate);
    if (!player->play()) {
        setLastError(unplayableMessage());
        return;
    }
    platform::AudioFilePlayer* raw = player.get();
    connect(raw, &platform::AudioFilePlayer::finished, this, [this, raw] {
        if (m_player.get() == raw)
            stop();
    });
    connect(raw, &platform::AudioFilePlayer::failed, this, [this, raw] {
        if (m_player.get() != raw)
            return;
        setLastError(unplayableMessage());
        stop();
    });
    m_player = std::move(player);
    m_player->setRate(m_playbackRate);
    if (m_activeEntry != entry) {
        m_activeEntry = entry;
        Q_EMIT activeEntryChanged();
    }
    setPlaying(true);
    setLastError(std::nullopt);
    startProgressTimer();
}

void DictationAudioPlayer::pause()
{
    m_player->pause();
    setPlaying(false);
    stopProgressTimer();
}

void DictationAudioPlayer::resume()
{
    if (!m_player->play())
        return;
    setPlaying(true);
    startProgressTimer();
}

void DictationAudioPlayer::stop()
{
    if (m_player) {
        m_player->disconnect(this);
        m_player->stop();
        // The end of a file comes as the platform player's own report, and this runs inside it:
        // the media backend goes on using itself after the report, so the player goes once
        // control is back in the event loop, never from under it.
        m_player.release()->deleteLater();
    }
    if (m_activeEntry) {
        m_activeEntry.reset();
        Q_EMIT activeEntryChanged();
    }
    setPlaying(false);
    setProgress(0);
    stopProgressTimer();
}

void DictationAudioPlayer::startProgressTimer()
{
    stopProgressTimer();
    QPointer<DictationAudioPlayer> self(this);
    m_progressTimer = m_scheduler->schedule(progressInterval, [self] {
        if (!self)
            return;
        self->updateProgress();
        // Still playing after the sample: sample again.
        if (self && self->m_isPlaying && self->m_player)
            self->startProgressTimer();
    });
}

void DictationAudioPlayer::stopProgressTimer()
{
    m_progressTimer.cancel();
    m_progressTimer = {};
}

void DictationAudioPlayer::updateProgress()
{
    if (!m_player)
        return;
    const double duration = m_player->duration();
    setProgress(duration > 0 ? std::min(m_player->position() / duration, 1.0) : 0);
    // The file reached its end.
    if (m_isPlaying && !m_player->isPlaying())
        stop();
}

void DictationAudioPlayer::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged(playing);
}

void DictationAudioPlayer::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void DictationAudioPlayer::setLastError(std::optional<QString> error)
{
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

} // namespace vl::speech
