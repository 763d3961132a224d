#include "platform/capture/system_audio_recording.h"

#include <atomic>

namespace vl::platform {

namespace {
std::atomic<int> systemAudioRecordingHolds{0};
} // namespace

bool SystemAudioRecording::isActive()
{
    return systemAudioRecordingHolds.load() > 0;
}

SystemAudioRecording::Hold::Hold()
{
    ++systemAudioRecordingHolds;
}

SystemAudioRecording::Hold::~Hold()
{
    --systemAudioRecordingHolds;
}

} // namespace vl::platform
