#pragma once

// A recording's timed transcript as the agent document reads it: the recording engine's own
// lines of speech or of a gap, in seconds on the recording's clock.
#include "recording/engine/transcript/recording_transcript.h"

namespace vl::agentdocs {

using recording::RecordingTranscript;
using recording::RecordingTranscriptGap;
using recording::RecordingTranscriptLine;

} // namespace vl::agentdocs
