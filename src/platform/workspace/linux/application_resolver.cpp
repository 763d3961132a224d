#include "platform/workspace/linux/application_resolver.h"

#include <QFile>
#include <QStandardPaths>

namespace vl::platform {

DesktopEntries::DesktopEntries(QStringList applicationFolders)
    : m_folders(std::move(applicationFolders))
{
}

QStringList DesktopEntries::defaultFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

std::optional<QString> DesktopEntries::pathOf(const QString& id) const
{
    // An id is a file name; anything that could leave the folder is no id.
    if (id.isEmpty() || id.contains(u'/') || id.startsWith(u'.'))
        return std::nullopt;
    for (const QString& folder : m_folders) {
        const QString path = folder + u'/' + id + QStringLiteral(".desktop");
        if (QFile::exists(path))
            return path;
    }
    return std::nullopt;
}

QString DesktopEntries::nameOf(const QString& id) const
{
    const auto path = pathOf(id);
    if (!path)
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals > 0 && line.left(equals).trimmed() == "Name")
            return QString::fromUtf8(line.mid(equals + 1).trimmed());
    }
    return {};
}

ApplicationResolver::ApplicationResolver(ProcessTable processes, DesktopEntries entries)
    : m_processes(std::move(processes))
    , m_entries(std::move(entries))
{
}

RunningApplication ApplicationResolver::describe(ProcessId pid, const WindowHints& hints) const
{
    return describe(pid > 0 ? m_processes.read(pid) : std::nullopt, hints);
}

RunningApplication ApplicationResolver::describe(const std::optional<ProcessDetails>& process,
                                                 const WindowHints& hints) const
{
    RunningApplication application;
    application.windowClass = hints.windowClass;
    application.windowInstance = hints.windowInstance;
    if (process) {
        application.pid = process->pid;
        application.executablePath = process->executablePath;
        application.executableName = process->executableName();
    }

    QString id = hints.gtkApplicationId;
    if (id.isEmpty())
        id = desktopFileIdFromPath(hints.kdeDesktopFile);
    if (id.isEmpty() && !hints.kdeDesktopFile.isEmpty() && !hints.kdeDesktopFile.contains(u'/'))
        id = hints.kdeDesktopFile; // KDE also writes the bare id
    if (id.isEmpty() && process)
        id = process->launchedDesktopFileId;
    if (id.isEmpty() && process && m_processes.leadsApplicationScope(*process))
        id = process->cgroupApplicationId;
    if (id.isEmpty()) {
        for (const QString& candidate : {hints.windowInstance, hints.windowClass, hints.windowInstance.toLower(),
                                         hints.windowClass.toLower()}) {
            if (m_entries.pathOf(candidate)) {
                id = candidate;
                break;
            }
        }
    }
    application.bundleIdentifier = id;

    application.name = m_entries.nameOf(id);
    if (application.name.isEmpty())
        application.name = hints.windowClass;
    if (application.name.isEmpty())
        application.name = application.executableName;
    return application;
}

QList<RunningApplication> ApplicationResolver::launchedApplications(const QSet<ProcessId>& known) const
{
    QList<RunningApplication> found;
    for (const ProcessId pid : m_processes.processesOfCurrentUser()) {
        if (known.contains(pid))
            continue;
        const auto process = m_processes.read(pid);
        if (!process)
            continue;
        if (process->launchedDesktopFileId.isEmpty() && !m_processes.leadsApplicationScope(*process))
            continue;
        found.append(describe(process, WindowHints{}));
    }
    return found;
}

} // namespace vl::platform
