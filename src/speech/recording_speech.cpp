#include "speech/recording_speech.h"

namespace vl::speech {

QCoro::Task<std::shared_ptr<RecordingSpeechSession>> InertRecordingSpeech::openSession()
{
    throw RecordingTranscriptFailure::speechModelMissing();
    co_return std::shared_ptr<RecordingSpeechSession>();
}

} // namespace vl::speech
