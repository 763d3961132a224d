#pragma once

// What /proc tells about a process, for naming and identifying applications: the executable
// (exe, else argv[0], else comm), the parent, the desktop entry GIO says it launched, and the
// application id of the systemd scope or service the desktop put it in. The root folder can be
// replaced so that tests run against a made-up /proc.
#include "platform/workspace/running_application.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>


#include <optional>

namespace vl::platform {

struct ProcessDetails {
    ProcessId pid = 0;
    ProcessId parentPid = 0;
    // The target of /proc/<pid>/exe without a " (deleted)" suffix; empty when unreadable.
    QString executablePath;
    QString commandName;   // /proc/<pid>/comm
    QStringList arguments; // /proc/<pid>/cmdline
    // The desktop-file id of GIO_LAUNCHED_DESKTOP_FILE, only when GIO_LAUNCHED_DESKTOP_FILE_PID
    // names this very process: children inherit the variable and must not claim the entry.
    QString launchedDesktopFileId;
    // The raw cgroup path of the unified hierarchy, and the application id it names.
    QString cgroupPath;
    QString cgroupApplicationId;

    // The executable's file name: of the exe link, else of argv[0], else comm.
    QString executableName() const;

    friend bool operator==(const ProcessDetails&, const ProcessDetails&) = default;
};

class ProcessTable {
public:
    explicit ProcessTable(QString procRoot = QStringLiteral("/proc"));

    // None when the process does not exist (or vanished while it was read).
    std::optional<ProcessDetails> read(ProcessId pid) const;
    // The processes owned by the current user, ascending.
    QList<ProcessId> processesOfCurrentUser() const;
    // Whether the process heads its desktop application scope: it has an application id and
    // its parent is outside that cgroup (a shell or helper started inside it is not the
    // application).
    bool leadsApplicationScope(const ProcessDetails& details) const;

private:
    QString m_root;
};

// The application id named by a cgroup path whose last element follows the desktop convention
// for application units: "app[-<launcher>]-<id>-<random>.scope" or
// "app[-<launcher>]-<id>[@<random>].service", with "-" inside the id escaped as "\x2d".
// Empty for any other path.
QString applicationIdFromCgroupPath(QStringView path);

// "org.gnome.Terminal" for ".../org.gnome.Terminal.desktop"; empty when not a desktop file.
QString desktopFileIdFromPath(QStringView path);

} // namespace vl::platform
