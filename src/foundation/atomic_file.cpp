#include "foundation/atomic_file.h"

#include "support/coding.h"
#include "support/log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>

namespace vl::foundation {

namespace {

const support::Log& fileLog()
{
    static const support::Log log(QStringLiteral("atomic-file"));
    return log;
}

QString temporaryPath(const QString& destination)
{
    const QFileInfo info(destination);
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1Char('.') + uuid + QStringLiteral(".tmp"));
}

} // namespace

void writeFileAtomically(const QByteArray& bytes, const QString& destination, FileManager& fileManager)
{
    const QString folder = QFileInfo(destination).path();
    if (const int error = fileManager.createFolderWithIntermediates(folder); error != 0)
        throw FileError::posix(error);

    const QString temporary = temporaryPath(destination);
    int descriptor = -1;
    if (const int error = fileManager.createExclusively(temporary, 0600, &descriptor); error != 0) {
        // Only a refusal is "no permission"; a full disk or a read-only file system says so.
        if (error == EACCES || error == EPERM)
            throw FileError::writeNoPermission(error);
        throw FileError::posix(error);
    }

    int error = fileManager.writeAll(descriptor, bytes);
    if (error == 0)
        error = fileManager.synchronise(descriptor);
    // The descriptor is released whatever happened before; a failing close still counts as a
    // failed write, since it can report a lost write-back.
    const int closed = fileManager.close(descriptor);
    if (error == 0)
        error = closed;
    if (error != 0) {
        fileManager.removeItem(temporary);
        throw FileError::posix(error);
    }

    if (const int renamed = fileManager.rename(temporary, destination); renamed != 0) {
        fileManager.removeItem(temporary);
        throw FileError::writeUnknown(renamed);
    }
    fileManager.synchroniseFolder(folder);
}

void createPrivateFolder(const QString& folder, FileManager& fileManager)
{
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(QFileInfo(folder).absoluteFilePath()).path();
    int error = fileManager.createFolderWithIntermediates(parent);
    if (error == 0)
        error = fileManager.createFolderWithIntermediates(folder, 0700);
    if (error == 0)
        return;
    if (error == EEXIST || error == ENOTDIR)
        fileLog().error(QStringLiteral("data folder blocked by a file code=%1").arg(error));
    throw FileError::posix(error);
}

namespace {

// ".<file name>.<UUID>.tmp", the name of a save's temporary file.
bool isStaleTemporaryName(QStringView name)
{
    constexpr qsizetype uuidLength = 36;
    const QStringView suffix = u".tmp";
    if (!name.startsWith(u'.') || !name.endsWith(suffix))
        return false;
    const QStringView rest = name.chopped(suffix.size());
    // At least one character of the file name between the leading '.' and the one before the UUID.
    if (rest.size() < 1 + 1 + 1 + uuidLength || rest[rest.size() - uuidLength - 1] != u'.')
        return false;
    return support::isUuidText(rest.last(uuidLength));
}

} // namespace

int removeStaleTemporaryFiles(const QString& folder, FileManager& fileManager)
{
    QStringList names;
    if (fileManager.contentsOfFolder(folder, &names) != 0)
        return 0;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QDir dir(folder);
    int removed = 0;
    for (const QString& name : std::as_const(names)) {
        if (!isStaleTemporaryName(name))
            continue;
        const QString path = dir.filePath(name);
        struct stat status {};
        if (fileManager.status(path, &status) != 0 || !S_ISREG(status.st_mode)
            || now - qint64(status.st_mtim.tv_sec) < staleTemporaryAgeSeconds)
            continue;
        if (fileManager.removeItem(path) == 0)
            ++removed;
    }
    if (removed > 0)
        fileLog().notice(QStringLiteral("stale temporary files removed count=%1").arg(removed));
    return removed;
}

} // namespace vl::foundation
