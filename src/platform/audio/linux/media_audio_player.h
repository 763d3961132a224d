#pragma once

// The desktop's audio file player over Qt Multimedia's QMediaPlayer. The program picks the FFmpeg
// media backend (see platform::selectMediaBackend), which honours the playback rate.
//
// Main thread only.
#include "platform/audio/audio_file_player.h"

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
    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    bool m_playing = false;
    bool m_wantsToPlay = false;
};

} // namespace vl::platform
