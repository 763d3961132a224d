#pragma once

// The desktop-wide accessibility switch (org.a11y.Status.IsEnabled on the session bus's
// org.a11y.Bus). Toolkits publish their widgets over AT-SPI only while it is on: GTK 3 always
// does, Qt only when the switch was on when the program started. Turning it on lasts beyond this
// program (the accessibility bus keeps it) and affects every desktop program.
namespace vl::platform {

// False when the switch is off or the bus cannot be asked.
bool isDesktopAccessibilityEnabled();
// Turns the switch on; true when the bus took it.
bool enableDesktopAccessibility();

} // namespace vl::platform
