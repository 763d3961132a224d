#pragma once

// What the window-control monitor needs to know of the application that owns a clicked button.
#include <QString>

#include <optional>

namespace vl::shortcuts {

struct RunningApplicationState {
    std::optional<QString> bundleIdentifier;
    // The name people know it by.
    std::optional<QString> name;
    // It is the application in front.
    bool isActive = false;

    friend bool operator==(const RunningApplicationState&, const RunningApplicationState&) = default;
};

} // namespace vl::shortcuts
