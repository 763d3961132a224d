#pragma once

// The desktop's audio file player over Qt Multimedia's QMediaPlayer. The program picks the FFmpeg
// media backend (see platform::selectMediaBackend), which honours the playback rate.
//
// Main thread only.
#include "platform/audio/audio_file_player.h"
#include "platform/audio/linux/playback_end_clock.h"

#include <QTimer>

class QAudioOutput;
class QMediaPlayer;

namespace vl::platform {

class MediaAudioPlayer final : public AudioFilePlayer {
    Q_OBJECT
public:
    explicit MediaAudioPlayer(QObject* parent = nullptr);
    ~MediaAudioPlayer() override;

    bool open(const QString& path) override;
    void setRate(double rate) override;
    bool play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    double position() const override;
    double duration() const override;

private:
    // The end clock follows what is playing: started on play and on a new rate, stopped otherwise.
    void followEnd();
    void endOverdue();

    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    bool m_playing = false;
    bool m_wantsToPlay = false;
    PlaybackEndClock m_endClock;
    QTimer m_endTimer;
};

} // namespace vl::platform
