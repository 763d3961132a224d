// The audio module's entry (see EngineModules): Qt Multimedia's microphone and player, libav's
// reader.
#include "platform/audio/audio_engine.h"
#include "platform/audio/linux/libav_audio_file_reader.h"
#include "platform/audio/linux/media_audio_player.h"
#include "platform/audio/linux/qt_audio_capture.h"

extern "C" __attribute__((visibility("default"))) const void* vl_engine_audio()
{
    using namespace vl::platform;
    static const AudioEngine engine{
        []() -> std::unique_ptr<AudioCapture> { return std::make_unique<QtAudioCapture>(); },
        [](QObject* parent) -> AudioFilePlayer* { return new MediaAudioPlayer(parent); },
        []() -> const AudioFileReading* {
            static const LibavAudioFileReader reader;
            return &reader;
        },
        [] { return QtAudioCapture::inputCount(); },
    };
    return &engine;
}
