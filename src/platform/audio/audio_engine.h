#pragma once

// The audio engine module: the microphone and audio files through Qt Multimedia, recordings read
// through libav (on Linux), opened the first time one of them is used (see EngineModules). Qt
// Multimedia's own media backend (FFmpeg) is loaded with it.
#include "platform/audio/audio_capture.h"
#include "platform/audio/audio_file_player.h"
#include "platform/audio/audio_file_reader.h"

#include <memory>

class QObject;

namespace vl::platform {

struct AudioEngine {
    static constexpr const char* moduleName = "audio";
    // The default input.
    std::unique_ptr<AudioCapture> (*makeMicrophone)();
    // A player of audio files.
    AudioFilePlayer* (*makePlayer)(QObject* parent);
    // The reader of every format the engine knows; it lives as long as the process.
    const AudioFileReading* (*fileReader)();
    // The audio inputs the sound system offers (a sound server's count too).
    int (*countInputs)();
};

// Chooses Qt Multimedia's FFmpeg media backend (which honours the playback rate) unless
// QT_MEDIA_BACKEND names one already; call before the first media object is made.
void selectMediaBackend();
// The module's microphone, made on first use; without the module it has no input and does not
// start.
std::unique_ptr<AudioCapture> makeSystemMicrophone();
// A player whose module player is made at its first use; without the module nothing opens.
std::unique_ptr<AudioFilePlayer> makeSystemAudioFilePlayer();
// Makes the process's audio file reader (audioFileReader()) the module's, opened at the first
// read; until then nothing is loaded. Without the module, reads fall back to the WAVE reader.
void installSystemAudioFileReader();
// The inputs the sound system offers; opens the module. 0 without it.
int countSystemAudioInputs();

} // namespace vl::platform
