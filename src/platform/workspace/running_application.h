#pragma once

// One running application as the rest of the program sees it: who it is (process, desktop-file
// id, executable) and which kind of window it shows in front (its window class), which is what
// the paste target, the conflicting-application check and the text paster decide by.
#include <QHashFunctions>
#include <QString>

namespace vl::platform {

// A process identifier; 0 when a window does not say which process owns it.
using ProcessId = qint64;

struct RunningApplication {
    ProcessId pid = 0;
    // The name people know it by: the desktop entry's Name, else the window class, else the
    // executable name.
    QString name;
    // The desktop-file id without ".desktop" ("org.gnome.Terminal"): the Linux counterpart of a
    // bundle identifier. Empty when the application cannot be tied to a desktop entry.
    QString bundleIdentifier;
    // The executable's file name ("gnome-terminal-server") and full path; the path is empty when
    // the process's executable cannot be read (another user's process).
    QString executableName;
    QString executablePath;
    // WM_CLASS of its front-most window: class ("XTerm") and instance ("xterm"). Empty for an
    // application without windows.
    QString windowClass;
    QString windowInstance;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

size_t qHash(const RunningApplication& application, size_t seed = 0);

} // namespace vl::platform
