#pragma once

// The audio player of recordings and spoken translations: one entry plays at a time. Toggling the
// active entry pauses or resumes it; toggling another entry stops the current one and plays the
// new file from its start at the player's rate.
//
// Main thread only.
#include "platform/audio/audio_file_player.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vl::speech {

class DictationAudioPlayer final : public QObject {
    Q_OBJECT
public:
    using PlayerFactory = std::function<std::unique_ptr<platform::AudioFilePlayer>()>;

    static QString unplayableMessage() { return QStringLiteral("This recording could not be played."); }

    // `makePlayer` makes the platform player of each new file.
    explicit DictationAudioPlayer(PlayerFactory makePlayer, QObject* parent = nullptr);
    ~DictationAudioPlayer() override;

    bool isPlaying() const { return m_isPlaying; }
    double playbackRate() const { return m_playbackRate; }
    void setPlaybackRate(double rate);
    const std::optional<QString>& lastError() const { return m_lastError; }
    const std::optional<QString>& activeEntry() const { return m_activeEntry; }
    // Seconds into the active entry; 0 without one.
    double progress() const;

    // Pauses or resumes `entry` when it is the active one; else plays `file` as the new active
    // entry. Without a file nothing happens.
    void togglePlayback(const QString& entry, const std::optional<QString>& file);
    // Stops and forgets the player, the active entry, the playing flag and the progress.
    void stop();

Q_SIGNALS:
    void isPlayingChanged(bool playing);
    void lastErrorChanged();
    void activeEntryChanged();

private:
    void setPlaying(bool playing);
    void setLastError(std::optional<QString> error);

    PlayerFactory m_makePlayer;
    std::unique_ptr<platform::AudioFilePlayer> m_player;
    std::optional<QString> m_activeEntry;
    std::optional<QString> m_lastError;
    double m_playbackRate = 1;
    bool m_isPlaying = false;
};

} // namespace vl::speech
