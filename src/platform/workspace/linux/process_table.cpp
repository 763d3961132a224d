#include "platform/workspace/linux/process_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

namespace vl::platform {

namespace {

std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Files under /proc report size 0; read until the end.
    return file.readAll();
}

QStringList splitNulSeparated(const QByteArray& bytes)
{
    QStringList parts;
    for (const QByteArray& part : bytes.split('\0')) {
        if (!part.isEmpty())
            parts.append(QString::fromLocal8Bit(part));
    }
    return parts;
}

QString fileNameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

// The parent pid from /proc/<pid>/stat: "pid (comm) state ppid ...", where comm may itself
// contain spaces and parentheses, so the fields start after the last ')'.
ProcessId parentFromStat(const QByteArray& stat)
{
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = stat.mid(close + 1).trimmed().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const ProcessId parent = fields[1].toLongLong(&ok);
    return ok ? parent : 0;
}

QString unifiedCgroupPath(const QByteArray& cgroup)
{
    for (const QByteArray& line : cgroup.split('\n')) {
        if (line.startsWith("0::"))
            return QString::fromUtf8(line.mid(3)).trimmed();
    }
    return {};
}

} // namespace

QString ProcessDetails::executableName() const
{
    if (!executablePath.isEmpty())
        return fileNameOf(executablePath);
    if (!arguments.isEmpty() && !arguments.first().isEmpty())
        return fileNameOf(arguments.first());
    return commandName;
}

ProcessTable::ProcessTable(QString procRoot)
    : m_root(std::move(procRoot))
{
}

std::optional<ProcessDetails> ProcessTable::read(ProcessId pid) const
{
    if (pid <= 0)
        return std::nullopt;
    const QString folder = m_root + u'/' + QString::number(pid);
    const auto stat = readSmallFile(folder + QStringLiteral("/stat"));
    if (!stat)
        return std::nullopt;

    ProcessDetails details;
    details.pid = pid;
    details.parentPid = parentFromStat(*stat);

    QString exe = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
    if (exe.endsWith(QStringLiteral(" (deleted)")))
        exe.chop(10);
    details.executablePath = exe;
    if (const auto comm = readSmallFile(folder + QStringLiteral("/comm")))
        details.commandName = QString::fromLocal8Bit(comm->trimmed());
    if (const auto cmdline = readSmallFile(folder + QStringLiteral("/cmdline")))
        details.arguments = splitNulSeparated(*cmdline);

    if (const auto environ = readSmallFile(folder + QStringLiteral("/environ"))) {
        QString desktopFile;
        QString launchedPid;
        for (const QByteArray& entry : environ->split('\0')) {
            if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE="))
                desktopFile = QString::fromLocal8Bit(entry.mid(26));
            else if (entry.startsWith("GIO_LAUNCHED_DESKTOP_FILE_PID="))
                launchedPid = QString::fromLatin1(entry.mid(30));
        }
        if (launchedPid == QString::number(pid))
            details.launchedDesktopFileId = desktopFileIdFromPath(desktopFile);
    }

    if (const auto cgroup = readSmallFile(folder + QStringLiteral("/cgroup"))) {
        details.cgroupPath = unifiedCgroupPath(*cgroup);
        details.cgroupApplicationId = applicationIdFromCgroupPath(details.cgroupPath);
    }
    return details;
}

QList<ProcessId> ProcessTable::processesOfCurrentUser() const
{
    QList<ProcessId> pids;
    const uint me = ::getuid();
    const QStringList names = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const ProcessId pid = name.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        if (QFileInfo(m_root + u'/' + name).ownerId() == me)
            pids.append(pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool ProcessTable::leadsApplicationScope(const ProcessDetails& details) const
{
    if (details.cgroupApplicationId.isEmpty())
        return false;
    const auto parent = read(details.parentPid);
    return !parent || parent->cgroupPath != details.cgroupPath;
}

QString applicationIdFromCgroupPath(QStringView path)
{
    QStringView unit = path.mid(path.lastIndexOf(u'/') + 1);
    if (!unit.startsWith(u"app-"))
        return {};
    bool scope = false;
    if (unit.endsWith(u".scope")) {
        scope = true;
        unit.chop(6);
    } else if (unit.endsWith(u".service")) {
        unit.chop(8);
        if (const qsizetype at = unit.indexOf(u'@'); at >= 0)
            unit = unit.left(at);
    } else {
        return {};
    }
    const QList<QStringView> parts = unit.split(u'-');
    // app, [launcher], id, and for a scope the random part at the end.
    const qsizetype withoutRandom = scope ? parts.size() - 1 : parts.size();
    QStringView id;
    if (withoutRandom == 2)
        id = parts[1];
    else if (withoutRandom == 3)
        id = parts[2];
    else
        return {};
    if (id.isEmpty() || (scope && parts.last().isEmpty()))
        return {};
    return id.toString().replace(QStringLiteral("\\x2d"), QStringLiteral("-"));
}

QString desktopFileIdFromPath(QStringView path)
{
    QStringView name = path.mid(path.lastIndexOf(u'/') + 1);
    if (!name.endsWith(u".desktop") || name.size() == 8)
        return {};
    name.chop(8);
    return name.toString();
}

} // namespace vl::platform
