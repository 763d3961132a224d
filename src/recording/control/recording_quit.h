#pragma once

// The program is quitting (a confirmed Quit, or the session ending it by SIGTERM) while a take is
// under way: the take is finished as Stop finishes it (the footage and its metadata are written,
// never discarded) before the event loop is left for good; a picker or countdown is cancelled.
// Waits for at most `budget`, less than the application's deadline for an unanswered SIGTERM.
#include "recording/control/recording_controller.h"

#include <chrono>

namespace vl::recording {

// True when nothing was left under way: idle already, or finished within the budget.
bool finishTakeForQuit(RecordingController& controller,
                       std::chrono::milliseconds budget = std::chrono::milliseconds(4000));

} // namespace vl::recording
