#include "maintenance/user_installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cstdio>
#include <unistd.h>

namespace vl::maintenance {

namespace {

QJsonObject readState(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

bool writeState(const QString& path, const QJsonObject& state)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
    return file.commit();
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
QString UserInstallation::stateFile() const { return root() + QStringLiteral("/launch-state.json"); }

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

bool UserInstallation::activate(const QString& version)
{
    if (!isPlainVersionName(version))
        return false;
    const QString partial = partialFolder(version);
    const QString folder = versionFolder(version);
    if (!QFileInfo(partial).isDir())
        return false;
    if (QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink())
        QDir(folder).removeRecursively();
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(folder).constData()) != 0)
        return false;
    const auto old = currentVersion();
    if (old && *old != version && !pointLink(root() + QStringLiteral("/previous"), *old))
        return false;
    if (!pointLink(root() + QStringLiteral("/current"), version))
        return false;
    if (!QDir().mkpath(QFileInfo(launcherLink()).absolutePath()))
        return false;
    if (!pointLink(launcherLink(), currentExecutable()))
        return false;
    QJsonObject state;
    state.insert(QStringLiteral("pending"), version);
    state.insert(QStringLiteral("failedStarts"), 0);
    return writeState(stateFile(), state);
}

std::optional<QString> UserInstallation::noteStart(const QString& runningVersion)
{
    QJsonObject state = readState(stateFile());
    if (state.value(QStringLiteral("pending")).toString() != runningVersion)
        return std::nullopt;
    const int starts = state.value(QStringLiteral("failedStarts")).toInt();
    const auto previous = previousVersion();
    if (starts >= allowedFailedStarts && previous && QFileInfo(versionFolder(*previous)).isDir()) {
        if (!pointLink(root() + QStringLiteral("/current"), *previous))
            return std::nullopt;
        QFile::remove(root() + QStringLiteral("/previous"));
        QFile::remove(stateFile());
        return currentExecutable();
    }
    state.insert(QStringLiteral("failedStarts"), starts + 1);
    writeState(stateFile(), state);
    return std::nullopt;
}

void UserInstallation::confirmReady(const QString& runningVersion)
{
    const QJsonObject state = readState(stateFile());
    if (state.value(QStringLiteral("pending")).toString() == runningVersion)
        QFile::remove(stateFile());
}

} // namespace vl::maintenance
