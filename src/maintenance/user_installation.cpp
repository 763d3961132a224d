#include "maintenance/user_installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <unistd.h>

namespace vl::maintenance {

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return {};
    return QString::fromUtf8(file.readAll());
}

bool writeText(const QString& path, const QByteArray& text, QFileDevice::Permissions permissions = {})
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    if (permissions && !file.setPermissions(permissions))
        return false;
    return file.commit();
}

bool appendLine(const QString& path, const QString& line)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    return file.write(line.toUtf8() + '\n') > 0;
}

bool isPlainVersionName(const QString& version)
{
    if (version.isEmpty() || version.size() > 64 || version.startsWith(QLatin1Char('.')))
        return false;
    for (const QChar c : version) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('+') && c != QLatin1Char('_'))
            return false;
    }
    return true;
}

// A text as one single-quoted shell word.
QByteArray shellQuoted(const QString& text)
{
    QByteArray quoted = text.toUtf8();
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

} // namespace

UserInstallation::UserInstallation(QString home)
    : m_home(std::move(home))
{
}

QString UserInstallation::root() const { return m_home + QStringLiteral("/.local/opt/vellumet"); }
QString UserInstallation::versionFolder(const QString& version) const { return root() + QLatin1Char('/') + version; }
QString UserInstallation::partialFolder(const QString& version) const { return versionFolder(version) + QStringLiteral(".partial"); }
QString UserInstallation::launcherLink() const { return m_home + QStringLiteral("/.local/bin/vellumet"); }
QString UserInstallation::currentExecutable() const { return root() + QStringLiteral("/current/vellumet"); }
QString UserInstallation::launcherScript() const { return root() + QStringLiteral("/launch"); }
QString UserInstallation::pendingFile() const { return root() + QStringLiteral("/pending"); }
QString UserInstallation::startsFile() const { return root() + QStringLiteral("/starts"); }
QString UserInstallation::rolledBackFile() const { return root() + QStringLiteral("/rolled-back"); }

std::optional<QString> UserInstallation::linkTarget(const QString& linkPath) const
{
    const QFileInfo info(linkPath);
    if (!info.isSymLink())
        return std::nullopt;
    const QString target = info.symLinkTarget();
    return QFileInfo(target).fileName();
}

std::optional<QString> UserInstallation::currentVersion() const { return linkTarget(root() + QStringLiteral("/current")); }
std::optional<QString> UserInstallation::previousVersion() const { return linkTarget(root() + QStringLiteral("/previous")); }

bool UserInstallation::contains(const QString& executable) const
{
    const QString resolved = QFileInfo(executable).canonicalFilePath();
    const QString base = QFileInfo(root()).canonicalFilePath();
    return !resolved.isEmpty() && !base.isEmpty() && resolved.startsWith(base + QLatin1Char('/'));
}

bool UserInstallation::pointLink(const QString& linkPath, const QString& target) const
{
    // A fresh link renamed over the old one: the name always points somewhere whole.
    const QString fresh = linkPath + QStringLiteral(".new");
    QFile::remove(fresh);
    if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(fresh).constData()) != 0)
        return false;
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(linkPath).constData()) != 0) {
        QFile::remove(fresh);
        return false;
    }
    return true;
}

std::optional<QString> UserInstallation::preparePartial(const QString& version) const
{
    if (!isPlainVersionName(version))
        return std::nullopt;
    const QString partial = partialFolder(version);
    QDir(partial).removeRecursively();
    if (!QDir().mkpath(partial))
        return std::nullopt;
    return partial;
}

std::optional<QString> UserInstallation::pendingVersion() const
{
    const QString pending = readText(pendingFile()).trimmed();
    return pending.isEmpty() ? std::nullopt : std::optional<QString>(pending);
}

QStringList UserInstallation::rolledBackVersions() const
{
    QStringList versions;
    for (const QString& line : readText(rolledBackFile()).split(QLatin1Char('\n'))) {
        const QString version = line.trimmed();
        if (!version.isEmpty() && !versions.contains(version))
            versions.append(version);
    }
    return versions;
}

bool UserInstallation::writeLauncher() const
{
    // The same rules as noteStart(), in the shell, so that they hold before any code of the
    // version they count has run.
    QByteArray script = R"sh(#!/bin/sh
# Starts the current version of Vellumet. A version not yet confirmed ready is counted here, and
# after two starts that never reached ready it is swapped back for the previous one.
root=@ROOT@
pending=$(cat "$root/pending" 2>/dev/null)
if [ -n "$pending" ] && [ "$pending" = "$(readlink "$root/current")" ]; then
    starts=$(cat "$root/starts" 2>/dev/null | wc -l)
    previous=$(readlink "$root/previous")
    if [ "$starts" -ge @ALLOWED@ ] && [ -n "$previous" ] && [ -d "$root/$previous" ]; then
        ln -sfn "$previous" "$root/current.new" && mv -Tf "$root/current.new" "$root/current" &&
            echo "$pending" >>"$root/rolled-back" && rm -f "$root/pending" "$root/starts" "$root/previous"
    else
        echo start >>"$root/starts"
    fi
fi
@VARIABLE@=1 exec "$root/current/vellumet" "$@"
)sh";
    script.replace("@ROOT@", shellQuoted(root()));
    script.replace("@ALLOWED@", QByteArray::number(allowedFailedStarts));
    script.replace("@VARIABLE@", countedStartVariable);
    return writeText(launcherScript(), script,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                         | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

bool UserInstallation::activate(const QString& version, const std::optional<QString>& runningVersion)
{
    if (!isPlainVersionName(version))
        return false;
    const auto old = currentVersion();
    const auto previous = previousVersion();
    // Folders in use: what "current" names (it may be waiting for a restart), the running
    // version's and the one a rollback returns to. A version already there is not installed again.
    if (version == old || version == runningVersion || version == previous)
        return false;
    const QString partial = partialFolder(version);
    const QString folder = versionFolder(version);
    if (!QFileInfo(partial).isDir())
        return false;
    const QFileInfo existing(folder);
    if (existing.exists() || existing.isSymLink()) {
        // Left by an earlier attempt and used by nothing: moved aside in one step, then removed.
        const QString aside = folder + QStringLiteral(".stale");
        QDir(aside).removeRecursively();
        QFile::remove(aside);
        if (std::rename(QFile::encodeName(folder).constData(), QFile::encodeName(aside).constData()) != 0)
            return false;
        if (QFileInfo(aside).isSymLink())
            QFile::remove(aside);
        else
            QDir(aside).removeRecursively();
    }
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(folder).constData()) != 0)
        return false;
    // A current version that never reached ready is no place to go back to: the one before stays.
    const bool oldUnconfirmed = old && pendingVersion() == old;
    if (old && !oldUnconfirmed && !pointLink(root() + QStringLiteral("/previous"), *old))
        return false;
    if (!writeText(pendingFile(), version.toUtf8() + '\n'))
        return false;
    QFile::remove(startsFile());
    if (!pointLink(root() + QStringLiteral("/current"), version))
        return false;
    if (!writeLauncher() || !QDir().mkpath(QFileInfo(launcherLink()).absolutePath()))
        return false;
    return pointLink(launcherLink(), launcherScript());
}

void UserInstallation::rollBack(const QString& failed, const QString& previous)
{
    if (!pointLink(root() + QStringLiteral("/current"), previous))
        return;
    appendLine(rolledBackFile(), failed);
    QFile::remove(pendingFile());
    QFile::remove(startsFile());
    QFile::remove(root() + QStringLiteral("/previous"));
}

std::optional<QString> UserInstallation::noteStart(const QString& runningVersion)
{
    const auto pending = pendingVersion();
    if (!pending || *pending != runningVersion || currentVersion() != runningVersion)
        return std::nullopt;
    const int starts = int(readText(startsFile()).count(QLatin1Char('\n')));
    const auto previous = previousVersion();
    if (starts >= allowedFailedStarts && previous && QFileInfo(versionFolder(*previous)).isDir()) {
        rollBack(runningVersion, *previous);
        if (currentVersion() != previous)
            return std::nullopt;
        return currentExecutable();
    }
    appendLine(startsFile(), QStringLiteral("start"));
    return std::nullopt;
}

void UserInstallation::confirmReady(const QString& runningVersion)
{
    if (pendingVersion() == runningVersion) {
        QFile::remove(pendingFile());
        QFile::remove(startsFile());
    }
}

} // namespace vl::maintenance
