#pragma once

// A window's state as the window-control monitor reads it before and after a click.
#include <QRectF>

#include <optional>

namespace vl::shortcuts {

struct WindowControlState {
    // The window is among its application's windows.
    bool present = false;
    // Unknown (none) when the attribute does not read as a boolean.
    std::optional<bool> minimized;
    std::optional<bool> fullScreen;
    // Global screen points; unknown when position or size cannot be read.
    std::optional<QRectF> frame;

    friend bool operator==(const WindowControlState&, const WindowControlState&) = default;
};

} // namespace vl::shortcuts
