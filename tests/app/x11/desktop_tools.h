#pragma once

// What the end-to-end tests of the real executable do on the X server as a user would: keys and
// typing through xdotool (XTest), and which window has the keyboard by the window manager's word.
#include <QString>
#include <QStringList>

#include <optional>

namespace vl::test {

// How long a test waits for the desktop to show what it expects.
constexpr int kTimeoutMs = 20000;

// Runs xdotool with the arguments; its output, trimmed; none when it failed.
std::optional<QString> xdotoolOutput(const QStringList& arguments);

// The window that has the keyboard, and the process that owns it.
std::optional<qulonglong> activeWindow();
std::optional<qint64> activeWindowPid();

} // namespace vl::test
