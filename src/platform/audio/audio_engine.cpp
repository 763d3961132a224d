#include "platform/audio/audio_engine.h"

#include "platform/engines/engine_modules.h"
#include "platform/engines/on_first_use.h"

#include <mutex>

namespace vl::platform {

namespace {

const AudioEngine* engine()
{
    return EngineModules::get<AudioEngine>();
}

class ModuleMicrophone final : public AudioCapture {
public:
    AudioFormat inputFormat() override
    {
        AudioCapture* capture = m_capture.get();
        return capture ? capture->inputFormat() : AudioFormat{};
    }
    void installTap(int frames, AudioFormat format, Tap tap) override
    {
        if (AudioCapture* capture = m_capture.get())
            capture->installTap(frames, format, std::move(tap));
    }
    void removeTap() override
    {
        if (m_capture.wasAskedFor())
            if (AudioCapture* capture = m_capture.get())
                capture->removeTap();
    }
    void start() override
    {
        AudioCapture* capture = m_capture.get();
        if (!capture)
            throw AudioCaptureError("the audio engine could not be loaded");
        capture->start();
    }
    void stop() override
    {
        if (m_capture.wasAskedFor())
            if (AudioCapture* capture = m_capture.get())
                capture->stop();
    }
    bool isRunning() const override
    {
        if (!m_capture.wasAskedFor())
            return false;
        AudioCapture* capture = m_capture.get();
        return capture && capture->isRunning();
    }

private:
    OnFirstUse<AudioCapture> m_capture{[]() -> std::unique_ptr<AudioCapture> {
        const AudioEngine* audio = engine();
        return audio ? audio->makeMicrophone() : nullptr;
    }};
};

// Main thread only, as players are.
class ModuleAudioFilePlayer final : public AudioFilePlayer {
public:
    using AudioFilePlayer::AudioFilePlayer;
    ~ModuleAudioFilePlayer() override { delete m_player; }

    bool open(const QString& path) override
    {
        AudioFilePlayer* made = player();
        return made && made->open(path);
    }
    void setRate(double rate) override
    {
        if (AudioFilePlayer* made = player())
            made->setRate(rate);
    }
    bool play() override
    {
        AudioFilePlayer* made = player();
        return made && made->play();
    }
    void pause() override
    {
        if (m_player)
            m_player->pause();
    }
    void stop() override
    {
        if (m_player)
            m_player->stop();
    }
    bool isPlaying() const override { return m_player && m_player->isPlaying(); }
    double position() const override { return m_player ? m_player->position() : 0; }
    double duration() const override { return m_player ? m_player->duration() : 0; }

private:
    AudioFilePlayer* player()
    {
        if (!m_tried) {
            m_tried = true;
            const AudioEngine* audio = engine();
            m_player = audio ? audio->makePlayer(nullptr) : nullptr;
            if (m_player) {
                connect(m_player, &AudioFilePlayer::playingChanged, this, &AudioFilePlayer::playingChanged);
                connect(m_player, &AudioFilePlayer::finished, this, &AudioFilePlayer::finished);
                connect(m_player, &AudioFilePlayer::failed, this, &AudioFilePlayer::failed);
            }
        }
        return m_player;
    }

    bool m_tried = false;
    AudioFilePlayer* m_player = nullptr;
};

class ModuleAudioFileReader final : public AudioFileReading {
public:
    std::optional<AudioFileInfo> info(const QString& path) const override { return reader().info(path); }
    std::vector<float> summedMonoSamples(const QString& path, int sampleRate) const override
    {
        return reader().summedMonoSamples(path, sampleRate);
    }
    std::optional<std::vector<std::vector<float>>> firstChannelWindows(const QString& path,
                                                                       const std::vector<qint64>& starts,
                                                                       int count) const override
    {
        return reader().firstChannelWindows(path, starts, count);
    }

private:
    const AudioFileReading& reader() const
    {
        std::call_once(m_once, [this] {
            const AudioEngine* audio = engine();
            m_reader = audio ? audio->fileReader() : nullptr;
        });
        return m_reader ? *m_reader : m_wav;
    }

    mutable std::once_flag m_once;
    mutable const AudioFileReading* m_reader = nullptr;
    WavAudioFileReader m_wav;
};

} // namespace

void selectMediaBackend()
{
    // Debian's GStreamer backend of Qt 6.4 ignores the playback rate; the FFmpeg one honours it.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}

std::unique_ptr<AudioCapture> makeSystemMicrophone()
{
    return std::make_unique<ModuleMicrophone>();
}

std::unique_ptr<AudioFilePlayer> makeSystemAudioFilePlayer()
{
    return std::make_unique<ModuleAudioFilePlayer>();
}

void installSystemAudioFileReader()
{
    static const ModuleAudioFileReader reader;
    setAudioFileReader(&reader);
}

int countSystemAudioInputs()
{
    const AudioEngine* audio = engine();
    return audio ? audio->countInputs() : 0;
}

} // namespace vl::platform
