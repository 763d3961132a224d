#pragma once

// The desktop of a run without a display, and of tests: one object that holds every simulated
// backend, so that the applications, windows, accessibility trees, pasteboard, key and pointer
// events and the focus state a test sets up all belong to the same pretend desktop.
#include "platform/accessibility/simulated_accessibility.h"
#include "platform/input/secure_input_state.h"
#include "platform/input/simulated_input.h"
#include "platform/pasteboard/simulated_pasteboard.h"
#include "platform/vision/simulated_text_recognizer.h"
#include "platform/workspace/simulated_workspace.h"
#include "support/clock.h"

namespace vl::platform {

class SimulatedDesktop {
public:
    // The clock times the input events; it must outlive the desktop.
    explicit SimulatedDesktop(const support::Clock& clock)
        : input(clock, &secureInput)
    {
    }
    SimulatedDesktop(const SimulatedDesktop&) = delete;
    SimulatedDesktop& operator=(const SimulatedDesktop&) = delete;

    SecureInputState secureInput;
    SimulatedWorkspace workspace;
    SimulatedAccessibility accessibility;
    SimulatedPasteboard pasteboard;
    SimulatedTextRecognizer textRecognizer;
    SimulatedInput input;
};

} // namespace vl::platform
