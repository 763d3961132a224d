#include "platform/capture/inert_recording_capture_system.h"

namespace vl::platform {

QCoro::Task<RecordingContent> InertRecordingCaptureSystem::content()
{
    throw RecordingFailureError(RecordingFailure::captureFailed);
    co_return RecordingContent{};
}

std::shared_ptr<RecordingStream> InertRecordingCaptureSystem::makeStream(const RecordingFilterPlan&,
                                                                         const RecordingStreamConfiguration&,
                                                                         const RecordingContent&, RecordingSampleHandler)
{
    throw RecordingFailureError(RecordingFailure::captureFailed);
}

std::shared_ptr<RecordingStream> InertRecordingCaptureSystem::makeAudioStream(const RecordingAudio&,
                                                                              const RecordingContent&,
                                                                              RecordingSampleHandler)
{
    throw RecordingFailureError(RecordingFailure::captureFailed);
}

} // namespace vl::platform
