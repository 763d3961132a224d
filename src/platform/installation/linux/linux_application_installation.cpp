#include "platform/installation/linux/linux_application_installation.h"

#include "platform/bundle_info.h"
#include "platform/installation/local_installation_files.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace vl::platform {

namespace files = installation_files;

LinuxApplicationInstallation::LinuxApplicationInstallation()
{
    m_timer.start();
}

QString LinuxApplicationInstallation::homeFolder() const
{
    return QDir::homePath();
}

QString LinuxApplicationInstallation::systemApplicationsFolder() const
{
    return QStringLiteral("/Applications");
}

QString LinuxApplicationInstallation::runningBundlePath() const
{
    return QCoreApplication::applicationDirPath();
}

QString LinuxApplicationInstallation::bundleIdentifier() const
{
    return BundleInfo::main().bundleIdentifier().value_or(QStringLiteral("app.vellumet"));
}

qint64 LinuxApplicationInstallation::processIdentifier() const
{
    return QCoreApplication::applicationPid();
}

uint LinuxApplicationInstallation::userIdentifier() const
{
    return ::getuid();
}

std::optional<QVariant> LinuxApplicationInstallation::bundleInformation(const QString& bundlePath) const
{
    QFile file(QDir(bundlePath).filePath(QStringLiteral("share/vellumet/Info.json")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document.toVariant();
}

std::optional<QString> LinuxApplicationInstallation::volumeOf(const QString& path) const
{
    const QStorageInfo storage(path);
    if (!storage.isValid())
        return std::nullopt;
    return storage.rootPath();
}

QString LinuxApplicationInstallation::openTool() const
{
    return QStringLiteral("/usr/bin/xdg-open");
}

bool LinuxApplicationInstallation::itemExists(const QString& path) const
{
    return files::itemExists(path);
}

bool LinuxApplicationInstallation::isWritable(const QString& path) const
{
    return files::isWritable(path);
}

bool LinuxApplicationInstallation::makeFolder(const QString& path)
{
    return files::makeFolder(path);
}

std::optional<QString> LinuxApplicationInstallation::makeItemReplacementFolder(const QString& destination)
{
    // Beside the destination, so that the final rename stays on one file system.
    const QString parent = QFileInfo(destination).absolutePath();
    QTemporaryDir folder(QDir(parent).filePath(QStringLiteral(".vellumet-replacement-XXXXXX")));
    if (!folder.isValid())
        return std::nullopt;
    folder.setAutoRemove(false);
    return folder.path();
}

bool LinuxApplicationInstallation::copyItem(const QString& from, const QString& to)
{
    return files::copyItem(from, to);
}

bool LinuxApplicationInstallation::moveItem(const QString& from, const QString& to)
{
    return files::moveItem(from, to);
}

bool LinuxApplicationInstallation::removeItem(const QString& path)
{
    return files::removeItem(path);
}

bool LinuxApplicationInstallation::removeEmptyFolder(const QString& path)
{
    return files::removeEmptyFolder(path);
}

void LinuxApplicationInstallation::removeQuarantine(const QString& path)
{
    // Linux has no download quarantine; a copy carried over from a Mac may hold the attribute.
    files::removeAttributeDeep(path, "user.com.apple.quarantine");
}

bool LinuxApplicationInstallation::moveToTrash(const QString& path)
{
    return QFile::moveToTrash(path);
}

void LinuxApplicationInstallation::requestTermination(qint64 processIdentifier)
{
    if (processIdentifier > 0)
        ::kill(pid_t(processIdentifier), SIGTERM);
}

bool LinuxApplicationInstallation::isRunning(qint64 processIdentifier) const
{
    return processIdentifier > 0 && ::kill(pid_t(processIdentifier), 0) == 0;
}

ApplicationInstallation::ProcessResult LinuxApplicationInstallation::run(const QString& program,
                                                                         const QStringList& arguments)
{
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    process.waitForFinished(-1);
    ProcessResult result;
    result.launched = true;
    result.exitStatus = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.standardOutput = process.readAllStandardOutput();
    return result;
}

bool LinuxApplicationInstallation::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

std::chrono::milliseconds LinuxApplicationInstallation::elapsed() const
{
    return std::chrono::milliseconds(m_timer.elapsed());
}

void LinuxApplicationInstallation::pumpEvents(std::chrono::milliseconds slice)
{
    QEventLoop loop;
    QTimer::singleShot(slice, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace vl::platform
