#pragma once

// The address of the page in a browser's focused window, read through the accessibility
// interface under a strict budget: 1 second in all, each message at most 0.2 seconds (the time
// left when less), at most 400 elements and 10 levels below the window. A browser that never
// answers costs the budget and no more.
//
// Blocking: run it off the main thread.
#include "platform/accessibility/accessibility_interface.h"

#include <QString>

#include <chrono>
#include <optional>

namespace vl::recording {

class RecordingPageAddress {
public:
    static constexpr std::chrono::milliseconds kBudget{1000};
    static constexpr std::chrono::milliseconds kMessageLimit{200};
    static constexpr int kElementLimit = 400;
    static constexpr int kDepthLimit = 10;

    // The window's "AXDocument" when it names one, else the "AXURL" of the first "AXWebArea"
    // found breadth-first below it; none when nothing answers in time.
    static std::optional<QString> read(platform::AccessibilityInterface& accessibility, qint32 pid,
                                       std::chrono::milliseconds budget = kBudget);
};

} // namespace vl::recording
