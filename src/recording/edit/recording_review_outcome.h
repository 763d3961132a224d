#pragma once
// How a review of a take ended, as the recordings library hears it.
#include "recording/engine/model/recording_take.h"

namespace vl::recording {

struct RecordingReviewOutcome {
    enum class Kind { saved, copied, discarded, saveFailed, closed, movedToTrash };
    Kind kind = Kind::closed;
    // The reviewed take.
    RecordingCapture capture;
};

} // namespace vl::recording
