#include "foundation/atomic_file.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace vl::foundation {

namespace {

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
    if (const int error = fileManager.createExclusively(temporary, 0600, &descriptor); error != 0)
        throw FileError::writeNoPermission(error);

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
    if (const int error = fileManager.createFolderWithIntermediates(parent); error != 0)
        throw FileError::posix(error);
    if (const int error = fileManager.createFolderWithIntermediates(folder, 0700); error != 0)
        throw FileError::posix(error);
}

} // namespace vl::foundation
