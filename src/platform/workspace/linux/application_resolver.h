#pragma once

// Turns a process (and, when it has one, its window) into a RunningApplication: which desktop
// entry it belongs to, what it is called, which executable it runs.
//
// The desktop-file id comes from the first source that names one:
//  1. the window's own declaration (_GTK_APPLICATION_ID, _KDE_NET_WM_DESKTOP_FILE);
//  2. GIO's record of the launch (only for the launched process itself);
//  3. the desktop's application scope, when the process heads it;
//  4. a desktop entry named like the window's class or instance (as is, then lower-case).
// The name is the entry's Name, else the window class, else the executable name.
#include "platform/workspace/linux/process_table.h"
#include "platform/workspace/running_application.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vl::platform {

struct WindowHints {
    QString windowClass;
    QString windowInstance;
    QString gtkApplicationId;
    QString kdeDesktopFile;
};

// The desktop entries in the applications folders of the XDG data folders.
class DesktopEntries {
public:
    explicit DesktopEntries(QStringList applicationFolders = defaultFolders());
    static QStringList defaultFolders();

    // The file of the entry with that id, from the first folder that has one.
    std::optional<QString> pathOf(const QString& id) const;
    // The untranslated Name of its [Desktop Entry] group; empty when there is no such entry.
    QString nameOf(const QString& id) const;

private:
    QStringList m_folders;
};

class ApplicationResolver {
public:
    ApplicationResolver(ProcessTable processes = ProcessTable(), DesktopEntries entries = DesktopEntries());

    // pid 0 (a window that does not name its process) gives what the window alone tells.
    RunningApplication describe(ProcessId pid, const WindowHints& hints) const;
    // Applications without windows that the desktop launched: processes of the current user
    // that GIO launched or that head an application scope, other than those in `known`.
    QList<RunningApplication> launchedApplications(const QSet<ProcessId>& known) const;

private:
    RunningApplication describe(const std::optional<ProcessDetails>& process, const WindowHints& hints) const;

    ProcessTable m_processes;
    DesktopEntries m_entries;
};

} // namespace vl::platform
