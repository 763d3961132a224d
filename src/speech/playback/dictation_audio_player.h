#pragma once

// The audio player of recordings and spoken translations: one entry plays at a time. Toggling the
// active entry pauses or resumes it; toggling another entry stops the current one and plays the
// new file from its start at the player's rate. While a file plays, its position is sampled every
// 0.1 seconds into `progress` (a fraction of its length); the end of the file unloads it at the
// next sample. Observed values notify only when they change.
//
// Main thread only.
#include "platform/audio/audio_file_player.h"
#include "support/scheduler.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vl::speech {

class DictationAudioPlayer final : public QObject {
    Q_OBJECT
public:
    using PlayerFactory = std::function<std::unique_ptr<platform::AudioFilePlayer>()>;

    static QString unplayableMessage() { return QStringLiteral("This recording could not be played."); }
    // The only rates a playback takes, as the transport's menu offers them.
    static constexpr std::array<float, 6> allowedRates{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f};
    static constexpr std::chrono::milliseconds progressInterval{100};

    // `makePlayer` makes the platform player of each new file; `scheduler` samples the position
    // (none: Qt's timers).
    explicit DictationAudioPlayer(PlayerFactory makePlayer, QObject* parent = nullptr,
                                  support::Scheduler* scheduler = nullptr);
    ~DictationAudioPlayer() override;

    bool isPlaying() const { return m_isPlaying; }
    float playbackRate() const { return m_playbackRate; }
    // Takes one of the allowed rates, for this playback and the next; ignores any other.
    void setPlaybackRate(float rate);
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::optional<QString>& activeEntry() const { return m_activeEntry; }
    // The played fraction 0...1 of the active entry; 0 without one.
    double progress() const { return m_progress; }
    // `progress` for the active entry, 0 for any other.
    double entryProgress(const QString& entry) const;
    bool hasProgressTimer() const { return m_progressTimer.isPending(); }

    // Pauses or resumes `entry` when it is the active one; else plays `file` as the new active
    // entry. Without a file nothing happens.
    void togglePlayback(const QString& entry, const std::optional<QString>& file);
    // Unloads the file: nothing active, not playing, progress 0; the rate and the last error stay.
    void stop();

Q_SIGNALS:
    void isPlayingChanged(bool playing);
    void lastErrorChanged();
    void activeEntryChanged();
    void progressChanged();
    void playbackRateChanged();

private:
    void pause();
    void resume();
    void startProgressTimer();
    void stopProgressTimer();
    void updateProgress();
    void setPlaying(bool playing);
    void setProgress(double progress);
    void setLastError(std::optional<QString> error);

    PlayerFactory m_makePlayer;
    std::unique_ptr<support::Scheduler> m_ownScheduler;
    support::Scheduler* m_scheduler = nullptr;
    std::unique_ptr<platform::AudioFilePlayer> m_player;
    support::ScheduledCall m_progressTimer;
    std::optional<QString> m_activeEntry;
    std::optional<QString> m_lastError;
    float m_playbackRate = 1;
    double m_progress = 0;
    bool m_isPlaying = false;
};

} // namespace vl::speech
