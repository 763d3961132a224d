#pragma once

// An audio file player that plays nothing: tests drive it. It opens files that exist (unless told
// to refuse), plays until told to finish or fail, and records every call.
#include "platform/audio/audio_file_player.h"

#include <QStringList>

namespace vl::platform {

class SimulatedAudioPlayer final : public AudioFilePlayer {
    Q_OBJECT
public:
    using AudioFilePlayer::AudioFilePlayer;

    bool open(const QString& path) override;
    void setRate(double rate) override { m_rate = rate; }
    bool play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override { return m_playing; }
    double position() const override { return m_position; }
    double duration() const override { return m_duration; }

    // What tests set and read.
    bool refusesToOpen = false;
    bool refusesToPlay = false;
    const QString& openedPath() const { return m_path; }
    double rate() const { return m_rate; }
    const QStringList& calls() const { return m_calls; }
    void setPosition(double seconds) { m_position = seconds; }
    void setDuration(double seconds) { m_duration = seconds; }
    // The file played to its end / broke off.
    void finishPlayback();
    void failPlayback();

private:
    void setPlaying(bool playing);

    QString m_path;
    double m_rate = 1;
    double m_position = 0;
    double m_duration = 0;
    bool m_playing = false;
    QStringList m_calls;
};

} // namespace vl::platform
