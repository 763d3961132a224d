#include "foundation/file_manager.h"

#include "foundation/exclusive_rename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vl::foundation {

namespace {

int lastError(int returned)
{
    return returned == 0 ? 0 : errno;
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

int removeTree(const QByteArray& path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return lastError(::unlink(path.constData()));
    DIR* folder = ::opendir(path.constData());
    if (!folder)
        return errno;
    int result = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const int removed = removeTree(path + '/' + name);
        if (removed != 0 && result == 0)
            result = removed;
    }
    ::closedir(folder);
    if (result != 0)
        return result;
    return lastError(::rmdir(path.constData()));
}

} // namespace

FileManager& FileManager::standard()
{
    static FileManager manager;
    return manager;
}

int FileManager::status(const QString& path, struct stat* result)
{
    return lastError(::lstat(encoded(path).constData(), result));
}

int FileManager::makeFolder(const QString& path, mode_t mode)
{
    const QByteArray name = encoded(path);
    if (::mkdir(name.constData(), mode) != 0)
        return errno;
    if (mode != defaultFolderMode)
        return lastError(::chmod(name.constData(), mode));
    return 0;
}

int FileManager::createExclusively(const QString& path, mode_t mode, int* descriptor)
{
    const int opened = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (opened < 0)
        return errno;
    *descriptor = opened;
    // The umask could have narrowed the mode; these files are private whatever it says.
    if (::fchmod(opened, mode) != 0) {
        const int error = errno;
        ::close(opened);
        return error;
    }
    return 0;
}

int FileManager::writeAll(int descriptor, const QByteArray& bytes)
{
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        next += written;
        left -= written;
    }
    return 0;
}

int FileManager::synchronise(int descriptor)
{
    return lastError(::fsync(descriptor));
}

int FileManager::close(int descriptor)
{
    return lastError(::close(descriptor));
}

int FileManager::rename(const QString& from, const QString& to)
{
    return lastError(::rename(encoded(from).constData(), encoded(to).constData()));
}

int FileManager::renameExclusively(const QString& from, const QString& to)
{
    return vl::foundation::renameExclusively(from, to);
}

int FileManager::removeItem(const QString& path)
{
    return removeTree(encoded(path));
}

int FileManager::setPermissions(const QString& path, mode_t mode)
{
    return lastError(::fchmodat(AT_FDCWD, encoded(path).constData(), mode, AT_SYMLINK_NOFOLLOW));
}

int FileManager::contentsOfFolder(const QString& path, QStringList* names)
{
    DIR* folder = ::opendir(encoded(path).constData());
    if (!folder)
        return errno;
    names->clear();
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->append(QFile::decodeName(name));
    }
    ::closedir(folder);
    return 0;
}

int FileManager::readFile(const QString& path, QByteArray* bytes)
{
    return readRegularFile(path, maximumDataFileSize, bytes);
}

int readRegularFile(const QString& path, qint64 maximumSize, QByteArray* bytes)
{
    // Non-blocking, so that a pipe without a writer cannot hold the caller in open() or read();
    // only a regular file is read at all.
    const int descriptor = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return errno;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        return error;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
    }
    if (qint64(status.st_size) > maximumSize) {
        ::close(descriptor);
        return EFBIG;
    }
    QByteArray contents;
    if (status.st_size > 0)
        contents.reserve(qsizetype(status.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(descriptor);
            return error;
        }
        if (count == 0)
            break;
        // The file may grow while it is read.
        if (qint64(contents.size()) + count > maximumSize) {
            ::close(descriptor);
            return EFBIG;
        }
        contents.append(buffer, qsizetype(count));
    }
    ::close(descriptor);
    *bytes = std::move(contents);
    return 0;
}

void FileManager::synchroniseFolder(const QString& path)
{
    const int descriptor = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

int FileManager::createFolderWithIntermediates(const QString& path, mode_t mode)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    struct stat existing {};
    const int examined = status(clean, &existing);
    if (examined == 0) {
        const bool isFolder = S_ISDIR(existing.st_mode) || (S_ISLNK(existing.st_mode) && QFileInfo(clean).isDir());
        return isFolder ? 0 : EEXIST;
    }
    if (examined != ENOENT)
        return examined;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean) {
        struct stat above {};
        const int parentState = status(parent, &above);
        if (parentState == ENOENT) {
            if (const int made = createFolderWithIntermediates(parent); made != 0)
                return made == EEXIST ? ENOTDIR : made;
        } else if (parentState != 0) {
            return parentState;
        } else if (!S_ISDIR(above.st_mode)) {
            // A link to a folder is as good as the folder.
            if (!QFileInfo(parent).isDir())
                return ENOTDIR;
        }
    }
    const int made = makeFolder(clean, mode);
    // Another writer may have made it in the meantime.
    if (made == EEXIST && QFileInfo(clean).isDir())
        return 0;
    return made;
}

} // namespace vl::foundation
